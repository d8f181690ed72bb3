#pragma once
// The factory the library's one export returns. The caller reads the three
// texts directly from the object and frees it through slot 2.

#include "processorsdk/IProcessor.h"

#include <cstddef>
#include <cstdint>

namespace Orvanta::Processor
{

// Table in slot order: GetInterfaceVersion, CreateProcessor, deleting
// destructor (explicit slot, see IProcessor.h).
class IProcessorFactory
{
public:
    static constexpr size_t kTextSize = 256;

    virtual uint32_t GetInterfaceVersion() = 0;
    // A processor owned by the caller, or null when it cannot be allocated.
    virtual IProcessor* CreateProcessor() = 0;
    virtual void DeletingDestructor(uint32_t flags) = 0;

    char mVersion[kTextSize] = {};
    char mVendor[kTextSize] = {};
    char mProduct[kTextSize] = {};

protected:
    IProcessorFactory() = default;
    ~IProcessorFactory() = default;
};

// The export's signature; the library exports "GetProcessorFactory".
using GetProcessorFactoryFunction = IProcessorFactory* (*)();

} // namespace Orvanta::Processor
