#pragma once
// A module's parameter names in id order, kept as constant text: entry i names
// parameter i (or own parameter i of a container), spelt exactly as stored.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::dsp
{

using ParameterNameTable = std::span<const std::string_view>;

// The names as the module bases take them, one string per entry. Allocates:
// for constructors only.
std::vector<std::string> ToNameList(ParameterNameTable table);

} // namespace Orvanta::dsp
