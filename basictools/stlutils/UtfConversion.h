#pragma once
// Conversions between UTF-8 and UTF-16 text; malformed input throws
// std::range_error.

#include <filesystem>
#include <string>
#include <string_view>

namespace Orvanta
{

std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
std::string WideToUtf8(const char16_t* text);

// The path's text with every backslash turned into a slash.
std::string WidePathToUtf8Generic(const std::filesystem::path& path);

} // namespace Orvanta
