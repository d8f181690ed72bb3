#pragma once
// Building, copying, parsing and saving rapidxml documents. Every name and
// value given is copied into the document's pool.

#include "XmlDocumentHolder.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Orvanta::XmlDocument
{

// Parses the text (source name "<string>"); fullMode keeps comments,
// declarations, document types and processing instructions.
std::unique_ptr<XmlDocumentHolder> ParseString(std::string text, bool fullMode);

// Appends the declaration (version "1.0", encoding "utf-8") and an element
// "rootnode"; returns that element, or null for a null document.
rapidxml::xml_node<>* CreateWithDeclaration(rapidxml::xml_document<>* document);

// A new element, appended as the parent's last child when a parent is given.
rapidxml::xml_node<>* AllocateNode(rapidxml::xml_document<>& document, std::string_view name,
                                   rapidxml::xml_node<>* parent);

void AppendAttribute(rapidxml::xml_document<>& document, rapidxml::xml_node<>* element, std::string_view name,
                     std::string_view value);

// Copies the attributes and the element children of source, recursively,
// under a new element of the given name; texts are not copied.
rapidxml::xml_node<>* CopyNode(rapidxml::xml_document<>& document, std::string_view name,
                               rapidxml::xml_node<>* parent, const rapidxml::xml_node<>* source);

// Prints the document with indentation and replaces the file with it; false
// for a null document or when the file cannot be written. The old file stays
// whole when printing or writing fails.
bool SaveToFile(const std::string& path, const rapidxml::xml_document<>* document);

} // namespace Orvanta::XmlDocument
