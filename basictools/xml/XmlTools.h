#pragma once
// Typed attribute access on rapidxml trees, with fixed error texts.

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace Orvanta
{

namespace XmlTools
{

// 0 "item", 1 "path", 2 "id", 3 "name".
std::string GetAttributeName(int32_t kind);

// "0"/"false" and "1"/"true" exactly; anything else throws naming node and attribute.
bool GetBoolAttribute(std::string_view value, std::string_view nodeName, std::string_view attributeName);

bool GetRequiredAttribute(const rapidxml::xml_attribute<>* attribute, std::string_view nodeName);

// Value of the element's first attribute with exactly that name (an empty name: its first attribute).
std::string GetAttributeOrThrow(const rapidxml::xml_node<>* element, std::string_view name);

// Reads "major.minor.patch" from the attribute "version".
bool GetVersionAttribute(const rapidxml::xml_node<>* element, int32_t& major, int32_t& minor, int32_t& patch);

// Throws the CException that names the file, the parser's message and the text at the error.
[[noreturn]] void ThrowParseError(const rapidxml::parse_error& error, std::string_view text,
                                  std::string_view fileName);

} // namespace XmlTools

// The number rounded to the nearest integer, in decimal.
std::string FormatRoundedInteger(double value);

// Value in text of a constant reference "${NAME}" that names a table entry, the
// number rounded to the nearest integer; the value itself otherwise.
template <typename ConstantTable>
std::string SubstituteRoundedConstant(std::string_view value, const ConstantTable& constants)
{
    if (value.size() < 3 || value.substr(0, 2) != "${" || value.back() != '}')
        return std::string(value);
    const auto found = constants.find(std::string(value.substr(2, value.size() - 3)));
    if (found == constants.end())
        return std::string(value);
    return FormatRoundedInteger(found->second);
}

[[noreturn]] void ThrowEmptyAttribute(std::string_view nodeName);

// Boolean attribute whose value may be a named constant "${NAME}".
template <typename ConstantTable>
bool GetXmlAttribute(const rapidxml::xml_attribute<>* attribute, std::string_view nodeName,
                     const ConstantTable& constants)
{
    if (!attribute)
        ThrowEmptyAttribute(nodeName);
    const std::string value =
        SubstituteRoundedConstant(std::string_view(attribute->value(), attribute->value_size()), constants);
    return XmlTools::GetBoolAttribute(value, nodeName, std::string_view(attribute->name(), attribute->name_size()));
}

// The element's attribute of that name, else the fallback's; an empty name takes
// the fallback's first attribute.
rapidxml::xml_attribute<>* FindAttributeWithFallback(std::string_view name, const rapidxml::xml_node<>* element,
                                                     const rapidxml::xml_node<>* fallback);

// Integer attribute written as an arithmetic expression; the default when absent.
int32_t GetBoundedIntAttribute(std::string_view name, const rapidxml::xml_node<>* element,
                               const rapidxml::xml_node<>* fallback, int32_t defaultValue, int32_t maximum);

// Walks the children of one element that carry one name (all children for an empty name).
class NamedChildIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = rapidxml::xml_node<>;
    using difference_type = std::ptrdiff_t;
    using pointer = rapidxml::xml_node<>*;
    using reference = rapidxml::xml_node<>&;

    NamedChildIterator() = default;
    NamedChildIterator(rapidxml::xml_node<>* node, std::string name);

    rapidxml::xml_node<>& operator*() const { return *mNode; }
    rapidxml::xml_node<>* operator->() const { return mNode; }
    rapidxml::xml_node<>* GetNode() const { return mNode; }

    NamedChildIterator& operator++();
    NamedChildIterator operator++(int);
    bool operator==(const NamedChildIterator& other) const { return mNode == other.mNode; }

private:
    rapidxml::xml_node<>* mNode = nullptr;
    std::string mName;
};

// First child named exactly so, or the end position (a default iterator).
NamedChildIterator FirstChildNamed(const rapidxml::xml_node<>* element, std::string_view name);

} // namespace Orvanta
