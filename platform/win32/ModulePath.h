#pragma once
// Stands in for GetModuleHandleExA/GetModuleFileNameA: the file of the module
// that holds an address (dladdr) and the host executable (/proc/self/exe).

#include <string>

namespace Orvanta::Platform
{

// Absolute path of the shared object or executable that contains address.
// False (with errorCode set) when the address lies in no loaded module.
bool GetModuleFileOfAddress(const void* address, std::string& path, int& errorCode);

// Absolute path of the running executable; false (with errorCode) on failure.
bool GetExecutableFile(std::string& path, int& errorCode);

} // namespace Orvanta::Platform
