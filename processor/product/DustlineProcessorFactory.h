#pragma once
// The product's processor factory and the library's one export.

#include "processorsdk/DsplibProcessor.h"
#include "processorsdk/IProcessorFactory.h"
#include "product/DustlineProcessor.h"

#include <cstdint>

namespace Orvanta::Processor
{

using DustlineDsplibProcessor = DsplibProcessor<DustlineProcessor, 1>;

class DustlineProcessorFactory final : public IProcessorFactory
{
public:
    DustlineProcessorFactory();
    ~DustlineProcessorFactory() = default;

    uint32_t GetInterfaceVersion() override;
    IProcessor* CreateProcessor() override;
    void DeletingDestructor(uint32_t flags) override;
};

} // namespace Orvanta::Processor

extern "C" __attribute__((visibility("default"))) Orvanta::Processor::IProcessorFactory* GetProcessorFactory();
