#pragma once
// Characters that name fields accept in file names, and those they refuse.

#include <string_view>

namespace Orvanta
{

inline constexpr std::string_view kFileNameAllowedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

inline constexpr std::string_view kFileNameForbiddenCharacters = "+,;:!?=<>#/\\\"";

} // namespace Orvanta
