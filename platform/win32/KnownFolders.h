#pragma once
// Stands in for the shell's known-folder lookup (SHGetKnownFolderPath):
// Windows known folders map to their XDG counterparts.

#include <optional>
#include <string>

namespace Orvanta::Platform
{

enum class KnownFolder
{
    ProgramData,
    LocalAppData,
    RoamingAppData,
    Documents,
    Desktop,
    Public,
    Profile,
    ProgramFilesCommon,
};

// The folder's path without a trailing slash, or nothing when it cannot be had
// (no home folder). The folder need not exist.
std::optional<std::string> GetKnownFolder(KnownFolder folder);

} // namespace Orvanta::Platform
