#include "product/DustlineProcessorFactory.h"

#include <cstdio>
#include <new>

namespace Orvanta::Processor
{

DustlineProcessorFactory::DustlineProcessorFactory()
{
    std::snprintf(mVersion, sizeof(mVersion), "%s", "1.0.1.6372");
    std::snprintf(mVendor, sizeof(mVendor), "%s", "Orvanta");
    std::snprintf(mProduct, sizeof(mProduct), "%s", "Dustline");
}

uint32_t DustlineProcessorFactory::GetInterfaceVersion()
{
    return kProcessorInterfaceVersion;
}

IProcessor* DustlineProcessorFactory::CreateProcessor()
{
    return DustlineDsplibProcessor::Create();
}

void DustlineProcessorFactory::DeletingDestructor(uint32_t flags)
{
    void* memory = this;
    this->~DustlineProcessorFactory();
    if (flags & 1u)
        ::operator delete(memory);
}

} // namespace Orvanta::Processor

// Null when the memory cannot be obtained: no exception crosses the export.
Orvanta::Processor::IProcessorFactory* GetProcessorFactory()
{
    try
    {
        return new Orvanta::Processor::DustlineProcessorFactory();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
