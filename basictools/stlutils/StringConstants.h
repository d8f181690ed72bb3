#pragma once
// Substitution of named constants written as ${NAME} in description texts.

#include <functional>
#include <map>
#include <string>

namespace Orvanta
{

// Name to text, in byte-wise name order; looked up with borrowed names.
using StringConstantTable = std::map<std::string, std::string, std::less<>>;

// Replaces every ${NAME}; throws CException on an unknown name or a missing "}".
std::string ReplaceStringConstants(const std::string& text, const StringConstantTable& constants);

namespace stlutils
{

// As ReplaceStringConstants, but an unknown reference stays as written.
std::string ExpandVariables(const std::string& text, const StringConstantTable& constants);

} // namespace stlutils

} // namespace Orvanta
