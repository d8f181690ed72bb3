#pragma once
// Prints rapidxml trees in rapidxml's layout, with line feeds and non-ASCII
// characters written as numeric character references.

#include <rapidxml/rapidxml.hpp>

#include <ostream>
#include <string>

namespace Orvanta::XmlPrinter
{

// The node printed with tab indentation from depth 0; empty for null.
// Malformed UTF-8 in a value throws utf8-cpp's exception.
std::string PrintToString(const rapidxml::xml_node<>* node);

std::string& PrintNode(std::string& output, const rapidxml::xml_node<>* node, bool noIndent, int depth);
std::ostream& PrintNode(std::ostream& output, const rapidxml::xml_node<>* node, bool noIndent, int depth);

} // namespace Orvanta::XmlPrinter
