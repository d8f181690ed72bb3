#pragma once
// Case-insensitive order in which digit runs compare by their number
// ("Track2" before "track10").

#include <string_view>

namespace Orvanta
{

bool NaturalLessNoCase(std::string_view a, std::string_view b);

} // namespace Orvanta
