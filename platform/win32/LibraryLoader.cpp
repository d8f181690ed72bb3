#include "platform/win32/LibraryLoader.h"

#include "platform/win32/ModulePath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace Orvanta::Platform
{

namespace
{

std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWithDll(const std::string& name)
{
    return name.size() > 4 && ToLower(name.substr(name.size() - 4)) == ".dll";
}

std::string ModuleFolder()
{
    std::string path;
    int error = 0;
    if (!GetModuleFileOfAddress(reinterpret_cast<const void*>(&LinuxLibraryCandidates), path, error))
        return {};
    return path.substr(0, path.find_last_of('/'));
}

bool IsFile(const std::string& path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool SystemLoaderFinds(const std::string& soname)
{
    void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
    {
        dlerror();
        return false;
    }
    dlclose(handle);
    return true;
}

} // namespace

std::vector<std::string> LinuxLibraryCandidates(const std::string& windowsPath)
{
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');

    const size_t slash = path.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool isDll = EndsWithDll(fileName);
    const std::string baseName = isDll ? fileName.substr(0, fileName.size() - 4) : fileName;
    const std::string knownName = ToLower(baseName);

    if (isDll && knownName == "libsndfile-2")
        return {"libsndfile.so.1"};
    if (isDll && (knownName == "sqlite" || knownName == "sqlite3"))
        return {"libsqlite3.so.0"};
    if (isDll && knownName == "libmts")
    {
        std::vector<std::string> candidates;
        if (const char* configured = std::getenv("MTS_ESP_LIBRARY"); configured && *configured)
            candidates.emplace_back(configured);
        candidates.emplace_back("/usr/local/lib/libMTS.so");
        candidates.emplace_back("libMTS.so");
        return candidates;
    }
    if (isDll && knownName == "midiwisp")
    {
        std::vector<std::string> candidates;
        if (const std::string folder = ModuleFolder(); !folder.empty())
            candidates.push_back(folder + "/libmidiwisp.so");
        candidates.emplace_back("libmidiwisp.so");
        return candidates;
    }

    std::string folder = prefix;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder == "." || fileName.empty())
        return {};
    if (!isDll)
        return {path};
    return {prefix + "lib" + baseName + ".so", prefix + baseName + ".so"};
}

bool LibraryExists(const std::string& windowsPath)
{
    for (const std::string& candidate : LinuxLibraryCandidates(windowsPath))
    {
        const bool found = candidate.find('/') == std::string::npos ? SystemLoaderFinds(candidate) : IsFile(candidate);
        if (found)
            return true;
    }
    return false;
}

LibraryHandle LoadLibraryByWindowsPath(const std::string& windowsPath, std::string& errorText)
{
    const std::vector<std::string> candidates = LinuxLibraryCandidates(windowsPath);
    if (candidates.empty())
    {
        errorText = windowsPath + ": libraries are not loaded from the current folder";
        return nullptr;
    }

    std::string firstError;
    std::string errorOfPresentFile;
    for (const std::string& candidate : candidates)
    {
        errno = 0;
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        const char* text = dlerror();
        const std::string error = text ? std::string(text) : std::to_string(errno);
        if (firstError.empty())
            firstError = error;
        // A file that is there but does not load says more than a missing one.
        if (errorOfPresentFile.empty() && candidate.find('/') != std::string::npos && IsFile(candidate))
            errorOfPresentFile = error;
    }
    errorText = errorOfPresentFile.empty() ? firstError : errorOfPresentFile;
    return nullptr;
}

void* GetLibrarySymbol(LibraryHandle library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void FreeLibraryHandle(LibraryHandle library)
{
    if (library)
        dlclose(library);
}

} // namespace Orvanta::Platform
