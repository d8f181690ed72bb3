#include "XmlDocument.h"

#include "AtomicFileWriter.h"
#include "XmlPrinter.h"

#include <cstring>

namespace Orvanta::XmlDocument
{

namespace
{

// A terminated pool copy of text.
char* PoolCopy(rapidxml::xml_document<>& document, std::string_view text)
{
    char* copy = document.allocate_string(nullptr, text.size() + 1);
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

} // namespace

std::unique_ptr<XmlDocumentHolder> ParseString(std::string text, bool fullMode)
{
    return std::make_unique<XmlDocumentHolder>(std::move(text), fullMode, "<string>");
}

rapidxml::xml_node<>* CreateWithDeclaration(rapidxml::xml_document<>* document)
{
    if (!document)
        return nullptr;
    rapidxml::xml_node<>* declaration = document->allocate_node(rapidxml::node_declaration);
    document->append_node(declaration);
    AppendAttribute(*document, declaration, "version", "1.0");
    AppendAttribute(*document, declaration, "encoding", "utf-8");
    return AllocateNode(*document, "rootnode", document);
}

rapidxml::xml_node<>* AllocateNode(rapidxml::xml_document<>& document, std::string_view name,
                                   rapidxml::xml_node<>* parent)
{
    rapidxml::xml_node<>* element =
        document.allocate_node(rapidxml::node_element, PoolCopy(document, name), nullptr, name.size());
    if (parent)
        parent->append_node(element);
    return element;
}

void AppendAttribute(rapidxml::xml_document<>& document, rapidxml::xml_node<>* element, std::string_view name,
                     std::string_view value)
{
    element->append_attribute(document.allocate_attribute(PoolCopy(document, name), PoolCopy(document, value),
                                                          name.size(), value.size()));
}

rapidxml::xml_node<>* CopyNode(rapidxml::xml_document<>& document, std::string_view name,
                               rapidxml::xml_node<>* parent, const rapidxml::xml_node<>* source)
{
    rapidxml::xml_node<>* copy = AllocateNode(document, name, parent);
    for (const rapidxml::xml_attribute<>* attribute = source->first_attribute(); attribute;
         attribute = attribute->next_attribute())
        AppendAttribute(document, copy, std::string_view(attribute->name(), attribute->name_size()),
                        std::string_view(attribute->value(), attribute->value_size()));
    for (const rapidxml::xml_node<>* child = source->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            CopyNode(document, std::string_view(child->name(), child->name_size()), copy, child);
    return copy;
}

bool SaveToFile(const std::string& path, const rapidxml::xml_document<>* document)
{
    if (!document)
        return false;
    return WriteFileAtomically(path, XmlPrinter::PrintToString(document));
}

} // namespace Orvanta::XmlDocument
