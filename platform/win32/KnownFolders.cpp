#include "platform/win32/KnownFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Orvanta::Platform
{

namespace
{

std::optional<std::string> HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::string(entry->pw_dir);
    return std::nullopt;
}

std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// $variable when set and absolute, else the home folder followed by fallback.
std::optional<std::string> XdgFolder(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return StripTrailingSlashes(value);
    auto home = HomeFolder();
    if (!home)
        return std::nullopt;
    return StripTrailingSlashes(*home + "/" + fallback);
}

} // namespace

std::optional<std::string> GetKnownFolder(KnownFolder folder)
{
    switch (folder)
    {
    case KnownFolder::ProgramData:
    case KnownFolder::LocalAppData:
        return XdgFolder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::RoamingAppData:
        return XdgFolder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::Documents:
        return XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Desktop:
        return XdgFolder("XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::Public:
        return XdgFolder("XDG_PUBLICSHARE_DIR", "Public");
    case KnownFolder::Profile:
        if (auto home = HomeFolder())
            return StripTrailingSlashes(*home);
        return std::nullopt;
    case KnownFolder::ProgramFilesCommon:
        return std::string("/usr/local/lib");
    }
    return std::nullopt;
}

} // namespace Orvanta::Platform
