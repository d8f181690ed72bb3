#pragma once
// Appends the decimal text of an integer to a string without a temporary
// string per number; each returns the string so appends can be chained.

#include <cstdint>
#include <string>

namespace Orvanta
{

std::string& AppendInt(std::string& text, int32_t value);
std::string& AppendUnsigned(std::string& text, uint32_t value);
std::string& AppendUnsigned64(std::string& text, uint64_t value);

} // namespace Orvanta
