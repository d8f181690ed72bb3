#pragma once
// In-place parsing of XML text in one of the two modes the readers use.

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <string_view>

namespace Orvanta
{

// Elements, attributes, data and CDATA, references translated.
constexpr int kXmlParseDefault = rapidxml::parse_default;

// Also comments, declarations, document types and processing instructions.
constexpr int kXmlParseFull = rapidxml::parse_default | rapidxml::parse_comment_nodes |
                              rapidxml::parse_declaration_node | rapidxml::parse_doctype_node |
                              rapidxml::parse_pi_nodes;

// Deepest element nesting accepted (a top-level element is at level 1):
// rapidxml recurses once per level, so a deeper text would exhaust the stack.
constexpr int kMaxXmlNesting = 256;

// Deepest element nesting rapidxml reaches in the zero-terminated text before
// it ends or fails, counted up to limit + 1; firstTooDeep (when given) gets the
// element that passed the limit, or null.
int MeasureXmlNesting(const char* text, bool fullMode, int limit, const char** firstTooDeep);

// Parses text in place into document; a parse failure (or nesting deeper than
// kMaxXmlNesting) throws the CException of XmlTools::ThrowParseError.
void ParseXmlInPlace(rapidxml::xml_document<>& document, std::string& text, bool fullMode,
                     std::string_view sourceName);

} // namespace Orvanta
