#pragma once
// Narrow (UTF-8 byte) paths to and from the path type. Both '/' and '\' are
// read as separators so that instruments written on Windows still resolve.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace sfz
{

inline std::filesystem::path pathFromNarrow(std::string_view narrow)
{
    std::string text(narrow);
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(std::move(text));
}

inline const std::string& narrowFromPath(const std::filesystem::path& path)
{
    return path.native();
}

} // namespace sfz
