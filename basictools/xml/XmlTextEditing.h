#pragma once
// Edits on the raw text of XML files: reading an attribute value without
// parsing, and re-printing one element in place in its file.

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace Orvanta
{

// The ways an attribute assignment is written, searched in this order.
inline constexpr std::array<std::string_view, 4> kAttributeAssignments = {"=\"", "= \"", " =\"", " = \""};
inline constexpr std::string_view kDoubleQuote = "\"";

// "title" of a "predefined-style" element, else the element's "predefined-style";
// empty when missing.
std::string GetStyleKey(const rapidxml::xml_node<>* element);

// Position of name followed by the first assignment spelling that occurs at
// all; npos when none does.
size_t FindAttributeAssignment(std::string_view text, std::string_view name);

// The quoted value assigned to name in raw text, cut at a colon when asked;
// empty when not found.
std::string GetAttributeValueFromText(std::string_view text, std::string_view name, bool stopAtColon);

// Replaces the element's span in the file by its re-printed form. The element
// and, recursively, its last child are found by their "title", which must occur
// once in the file; false (file untouched) when they cannot be found or the
// file cannot be read or written.
bool SaveNodeInPlace(const std::string& path, const rapidxml::xml_node<>* element);

} // namespace Orvanta
