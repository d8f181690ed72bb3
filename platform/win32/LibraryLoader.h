#pragma once
// Stands in for LoadLibraryW/GetProcAddress/FreeLibrary: dlopen, dlsym and
// dlclose, with the Windows library names mapped to their Linux files.

#include <string>
#include <vector>

namespace Orvanta::Platform
{

using LibraryHandle = void*;

// The Linux files (or sonames, looked up on the system path) that stand for a
// library given by its Windows path, in the order they are tried. Known
// libraries follow their own rule; any other folder/X.dll gives folder/libX.so
// then folder/X.so; other names are used as given. A library in the current
// folder ("./X.dll") gives nothing: nothing is loaded from there.
std::vector<std::string> LinuxLibraryCandidates(const std::string& windowsPath);

// True when one of the candidates is there: a file for a path, a library the
// system loader finds for a soname.
bool LibraryExists(const std::string& windowsPath);

// Loads the first candidate that opens (RTLD_NOW | RTLD_LOCAL). On failure the
// result is null and errorText holds dlerror()'s text.
LibraryHandle LoadLibraryByWindowsPath(const std::string& windowsPath, std::string& errorText);

void* GetLibrarySymbol(LibraryHandle library, const char* name);
void FreeLibraryHandle(LibraryHandle library);

} // namespace Orvanta::Platform
