#pragma once
// The hosting side's callback object, passed to IProcessor::Init. The
// processor keeps the pointer for its whole life and never destroys it.

#include <cstdint>

namespace Orvanta::Processor
{

// Table in slot order: Log, DumpData, deleting destructor (an explicit slot,
// see Info.h for why no C++ virtual destructor is declared).
class IProcessorHandler
{
public:
    // The type the processor gives its warnings (an over-long parameter name).
    static constexpr uint32_t kWarningType = 2;

    // Writes a zero-terminated text to the plug-in's log.
    virtual void Log(const char* text, uint32_t type) = 0;
    virtual void DumpData(const void* data, uint32_t size) = 0;
    virtual void DeletingDestructor(uint32_t flags) = 0;

protected:
    ~IProcessorHandler() = default;
};

} // namespace Orvanta::Processor
