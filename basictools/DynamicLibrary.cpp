#include "basictools/DynamicLibrary.h"

#include "platform/win32/LibraryLoader.h"

namespace Orvanta
{

DynamicLibrary::~DynamicLibrary()
{
    if (mModuleHandle)
    {
        Platform::FreeLibraryHandle(mModuleHandle);
        mModuleHandle = nullptr;
    }
}

bool DynamicLibrary::LoadLib(const std::string& path, bool)
{
    // A library loaded earlier would otherwise never be freed.
    if (mModuleHandle)
    {
        Platform::FreeLibraryHandle(mModuleHandle);
        mModuleHandle = nullptr;
    }
    std::string errorText;
    mModuleHandle = Platform::LoadLibraryByWindowsPath(path, errorText);
    if (!mModuleHandle)
        mErrorText = errorText;
    return mModuleHandle != nullptr;
}

void* DynamicLibrary::GetSymbol(const char* name) const
{
    return Platform::GetLibrarySymbol(mModuleHandle, name);
}

} // namespace Orvanta
