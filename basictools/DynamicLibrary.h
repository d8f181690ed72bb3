#pragma once
// A shared library loaded by path; keeps the system's error text when the
// load fails and frees the library when destroyed.

#include <string>

namespace Orvanta
{

class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at path (a Windows library name is mapped to its
    // Linux file). The flag has no effect. True when the library is loaded.
    bool LoadLib(const std::string& path, bool flag = false);

    void* GetHandle() const { return mModuleHandle; }
    const std::string& GetErrorText() const { return mErrorText; }

    // Address of an exported symbol, null when absent or nothing is loaded.
    void* GetSymbol(const char* name) const;

private:
    void* mModuleHandle = nullptr;
    std::string mErrorText;
};

} // namespace Orvanta
