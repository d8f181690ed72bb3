#pragma once
// The DSP library loaded by path, and the factory its GetProcessorFactory
// export returns. Processors made by the factory must be destroyed before it.

#include "basictools/DynamicLibrary.h"
#include "processorsdk/IProcessorFactory.h"

#include <filesystem>
#include <string>

namespace Orvanta::RenderHost
{

class ProcessorLibrary
{
public:
    // Throws HostError when the library cannot be loaded, lacks the export or
    // gives no factory.
    explicit ProcessorLibrary(const std::filesystem::path& path);
    ~ProcessorLibrary();

    ProcessorLibrary(const ProcessorLibrary&) = delete;
    ProcessorLibrary& operator=(const ProcessorLibrary&) = delete;

    // The factory's texts.
    std::string GetVersion() const;
    std::string GetVendor() const;
    std::string GetProduct() const;

    // A new processor owned by the caller; throws HostError when the factory
    // gives none or its construction fails.
    Processor::IProcessor* CreateProcessor();

private:
    DynamicLibrary mLibrary;
    Processor::IProcessorFactory* mFactory = nullptr;
};

} // namespace Orvanta::RenderHost
