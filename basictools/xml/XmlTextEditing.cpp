#include "XmlTextEditing.h"

#include "AtomicFileWriter.h"
#include "XMLReader.h"
#include "XmlPrinter.h"
#include "XmlTools.h"

#include "basictools/LogStatements.h"

#include <algorithm>
#include <optional>

namespace Orvanta
{

namespace
{

struct Span
{
    size_t mBegin;
    size_t mEnd; // just after the element's last ">"
};

std::string AttributeValue(const rapidxml::xml_node<>* element, std::string_view name)
{
    const rapidxml::xml_attribute<>* attribute = FindAttributeWithFallback(name, element, nullptr);
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// Finds an element by its unique title, and its end through its last child.
std::optional<Span> LocateElement(const std::string& text, const rapidxml::xml_node<>* element, size_t start)
{
    if (element->type() != rapidxml::node_element || !FindAttributeWithFallback("title", element, nullptr))
        return std::nullopt;
    const std::string key = "title=\"" + AttributeValue(element, "title") + "\"";
    const size_t keyPosition = text.find(key, start);
    if (keyPosition == std::string::npos || text.find(key) != keyPosition ||
        text.find(key, keyPosition + 1) != std::string::npos)
        return std::nullopt;
    const size_t begin = text.rfind('<', keyPosition);
    if (begin == std::string::npos)
        return std::nullopt;

    size_t end = std::string::npos;
    // rapidxml's last_node() must not be asked of a childless node.
    if (element->first_node())
    {
        const std::optional<Span> child = LocateElement(text, element->last_node(), begin + 1);
        if (!child)
            return std::nullopt;
        end = text.find('>', child->mEnd);
        if (end != std::string::npos)
            end += 1;
    }
    else
    {
        end = text.find("/>", begin);
        if (end != std::string::npos)
            end += 2;
    }
    if (end == std::string::npos)
        return std::nullopt;
    return Span{begin, end};
}

} // namespace

std::string GetStyleKey(const rapidxml::xml_node<>* element)
{
    if (!element)
        return {};
    if (std::string_view(element->name(), element->name_size()) == "predefined-style")
        return AttributeValue(element, "title");
    return AttributeValue(element, "predefined-style");
}

size_t FindAttributeAssignment(std::string_view text, std::string_view name)
{
    for (const std::string_view assignment : kAttributeAssignments)
    {
        std::string pattern(name);
        pattern += assignment;
        const size_t position = text.find(pattern);
        if (position != std::string_view::npos)
            return position;
    }
    return std::string_view::npos;
}

std::string GetAttributeValueFromText(std::string_view text, std::string_view name, bool stopAtColon)
{
    if (text.empty() || name.empty())
        return {};
    const size_t assignment = FindAttributeAssignment(text, name);
    if (assignment == std::string_view::npos)
        return {};
    const size_t begin = text.find(kDoubleQuote, assignment) + 1;
    size_t end = text.find(kDoubleQuote, begin);
    if (end == std::string_view::npos)
        end = text.size();
    if (stopAtColon)
        end = std::min(end, text.find(':', begin));
    return std::string(text.substr(begin, end - begin));
}

bool SaveNodeInPlace(const std::string& path, const rapidxml::xml_node<>* element)
{
    if (!element)
        return false;
    std::string text = ReadWholeFile(path);
    if (text.empty())
        return false;
    const std::optional<Span> span = LocateElement(text, element, 0);
    if (!span)
    {
        ORV_LOG("gui", CLog::kError, "Element to save not found by a unique title in: ", path);
        return false;
    }
    text.replace(span->mBegin, span->mEnd - span->mBegin + 1, XmlPrinter::PrintToString(element));
    return WriteFileAtomically(path, text);
}

} // namespace Orvanta
