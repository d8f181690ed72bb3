#include "basictools/PathTools.h"

#include "platform/win32/ModulePath.h"

#include <algorithm>
#include <cstdio>

namespace Orvanta
{

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Position of the last slash or backslash, or npos.
size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

// Position of the last dot when it lies in the last component, or npos.
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return std::string::npos;
    const size_t separator = LastSeparator(path);
    if (separator != std::string::npos && separator > dot)
        return std::string::npos;
    return dot;
}

} // namespace

std::string GetParentFolder(const std::string& path)
{
    std::string folder = path;
    while (!folder.empty() && IsSeparator(folder.back()))
        folder.pop_back();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const size_t separator = folder.find_last_of('/');
    if (separator == std::string::npos)
        return {};
    return folder.substr(0, separator);
}

std::string GetFileName(const std::string& path)
{
    const size_t separator = LastSeparator(path);
    if (separator == std::string::npos)
        return path;
    return path.substr(separator + 1);
}

std::string RemoveExtension(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    if (dot == std::string::npos)
        return path;
    return path.substr(0, dot);
}

std::string GetExtension(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    if (dot == std::string::npos)
        return path;
    return path.substr(dot);
}

bool GetKnownFolderPath(Platform::KnownFolder folder, std::string& out)
{
    auto path = Platform::GetKnownFolder(folder);
    if (!path || path->empty())
        return false;
    out = *path;
    return true;
}

std::string GetPathSeparator()
{
    return "/";
}

void UppercaseDriveLetter(std::string&)
{
    // Paths carry no drive letter here.
}

bool GetDataParentFolder(const std::string& path, std::string& outFolder)
{
    const std::string folder = GetParentFolder(path);
    std::string trimmed = folder;
    while (!trimmed.empty() && IsSeparator(trimmed.back()))
        trimmed.pop_back();
    if (GetFileName(trimmed) == "data")
    {
        outFolder = GetParentFolder(folder);
        return true;
    }
    outFolder = folder;
    return false;
}

std::string GetModuleFullPath()
{
    std::string path;
    int errorCode = 0;
    if (!Platform::GetModuleFileOfAddress(reinterpret_cast<const void*>(&GetModuleFullPath), path, errorCode))
    {
        // The logger may not exist yet: report on the error stream.
        std::fprintf(stderr, "GetModuleHandle returned %d\n", errorCode);
        if (!Platform::GetExecutableFile(path, errorCode))
        {
            std::fprintf(stderr, "GetModuleFileNameA returned %d\n", errorCode);
            return {};
        }
    }
    UppercaseDriveLetter(path);
    return path;
}

std::string GetHostFullPath()
{
    std::string path;
    int errorCode = 0;
    if (!Platform::GetExecutableFile(path, errorCode))
    {
        std::fprintf(stderr, "GetHostFullPath failed\n");
        return {};
    }
    return path;
}

} // namespace Orvanta
