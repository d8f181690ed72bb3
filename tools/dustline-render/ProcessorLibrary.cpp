#include "ProcessorLibrary.h"

#include "HostError.h"

#include <cstring>
#include <exception>

namespace Orvanta::RenderHost
{

namespace
{

std::string FactoryText(const char (&field)[Processor::IProcessorFactory::kTextSize])
{
    return std::string(field, strnlen(field, sizeof(field)));
}

} // namespace

ProcessorLibrary::ProcessorLibrary(const std::filesystem::path& path)
{
    // The loader refuses names in the current folder; an absolute path is plain.
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    if (!std::filesystem::exists(absolute))
        throw HostError("DSP library not found: " + absolute);
    if (!mLibrary.LoadLib(absolute))
        throw HostError("cannot load the DSP library " + absolute + ": " + mLibrary.GetErrorText());
    auto* getFactory =
        reinterpret_cast<Processor::GetProcessorFactoryFunction>(mLibrary.GetSymbol("GetProcessorFactory"));
    if (getFactory == nullptr)
        throw HostError("the library " + absolute + " does not export GetProcessorFactory");
    mFactory = getFactory();
    if (mFactory == nullptr)
        throw HostError("GetProcessorFactory of " + absolute + " returned no factory");
}

ProcessorLibrary::~ProcessorLibrary()
{
    if (mFactory)
        mFactory->DeletingDestructor(1);
}

std::string ProcessorLibrary::GetVersion() const
{
    return FactoryText(mFactory->mVersion);
}

std::string ProcessorLibrary::GetVendor() const
{
    return FactoryText(mFactory->mVendor);
}

std::string ProcessorLibrary::GetProduct() const
{
    return FactoryText(mFactory->mProduct);
}

Processor::IProcessor* ProcessorLibrary::CreateProcessor()
{
    Processor::IProcessor* processor = nullptr;
    try
    {
        processor = mFactory->CreateProcessor();
    }
    catch (const std::exception& failure)
    {
        throw HostError(std::string("the processor could not be constructed: ") + failure.what());
    }
    if (processor == nullptr)
        throw HostError("the factory could not allocate a processor");
    return processor;
}

} // namespace Orvanta::RenderHost
