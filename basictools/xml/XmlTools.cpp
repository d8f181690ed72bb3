#include "XmlTools.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace Orvanta
{

namespace
{

std::string_view NameOf(const rapidxml::xml_base<>* item)
{
    return std::string_view(item->name(), item->name_size());
}

std::string_view ValueOf(const rapidxml::xml_base<>* item)
{
    return std::string_view(item->value(), item->value_size());
}

rapidxml::xml_attribute<>* FindAttribute(const rapidxml::xml_node<>* element, std::string_view name)
{
    if (!element)
        return nullptr;
    for (rapidxml::xml_attribute<>* attribute = element->first_attribute(); attribute;
         attribute = attribute->next_attribute())
        if (NameOf(attribute) == name)
            return attribute;
    return nullptr;
}

// A whole number read as the standard string-to-int conversion reads it, with
// its error texts.
int32_t ReadIntegerPrefix(std::string_view text)
{
    size_t position = 0;
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    const size_t digitsBegin = position;
    int64_t magnitude = 0;
    bool outOfRange = false;
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])); ++position)
    {
        magnitude = magnitude * 10 + (text[position] - '0');
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1)
        {
            outOfRange = true;
            magnitude = int64_t(std::numeric_limits<int32_t>::max()) + 1;
        }
    }
    if (position == digitsBegin)
        throw std::invalid_argument("invalid stoi argument");
    const int64_t value = negative ? -magnitude : magnitude;
    if (outOfRange || value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

} // namespace

namespace XmlTools
{

std::string GetAttributeName(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return "item";
    case 1:
        return "path";
    case 2:
        return "id";
    case 3:
        return "name";
    default:
        ORV_THROW("Attribute name not defined for id " + std::to_string(kind));
    }
}

bool GetBoolAttribute(std::string_view value, std::string_view nodeName, std::string_view attributeName)
{
    if (value == "0" || value == "false")
        return false;
    if (value == "1" || value == "true")
        return true;
    ORV_THROW("Invalid argument for attribute " + std::string(attributeName) + " in node " + std::string(nodeName) +
              ": required one of 0, false, 1, true instead of : " + std::string(value));
}

bool GetRequiredAttribute(const rapidxml::xml_attribute<>* attribute, std::string_view nodeName)
{
    if (!attribute)
        ThrowEmptyAttribute(nodeName);
    return GetBoolAttribute(ValueOf(attribute), nodeName, NameOf(attribute));
}

std::string GetAttributeOrThrow(const rapidxml::xml_node<>* element, std::string_view name)
{
    const rapidxml::xml_attribute<>* attribute =
        name.empty() ? (element ? element->first_attribute() : nullptr) : FindAttribute(element, name);
    if (!attribute)
        ORV_THROW("Attribute (" + std::string(name) + ") required not defined");
    return std::string(ValueOf(attribute));
}

bool GetVersionAttribute(const rapidxml::xml_node<>* element, int32_t& major, int32_t& minor, int32_t& patch)
{
    const std::string value = GetAttributeOrThrow(element, "version");
    const size_t firstDot = value.find('.');
    if (firstDot == std::string::npos)
        ORV_THROW("Version without . : " + value);
    const size_t secondDot = value.find('.', firstDot + 1);
    if (secondDot == std::string::npos)
        ORV_THROW("Version without 2 . : " + value);
    const std::string_view text(value);
    major = ReadIntegerPrefix(text);
    minor = ReadIntegerPrefix(text.substr(firstDot + 1));
    patch = ReadIntegerPrefix(text.substr(secondDot + 1));
    return true;
}

void ThrowParseError(const rapidxml::parse_error& error, std::string_view text, std::string_view fileName)
{
    constexpr size_t kMaxContext = 100;
    const char* where = error.where<char>();
    size_t position = text.size();
    if (where && where >= text.data() && where <= text.data() + text.size())
        position = static_cast<size_t>(where - text.data());

    std::string context;
    for (size_t i = position; i < text.size() && context.size() < kMaxContext; ++i)
    {
        const char c = text[i];
        if (c == '\0' || c == '\n')
            break;
        context += c;
        if (c == '>')
            break;
    }
    ORV_THROW("Failed to parse file: " + std::string(fileName) + "\nwith message: \"" + error.what() +
              "\"\nat location: " + context);
}

} // namespace XmlTools

std::string FormatRoundedInteger(double value)
{
    const double rounded = std::round(value);
    if (std::fabs(rounded) < 9.0e18)
        return std::to_string(static_cast<long long>(rounded));
    char text[400];
    std::snprintf(text, sizeof(text), "%.0f", rounded);
    return text;
}

void ThrowEmptyAttribute(std::string_view nodeName)
{
    ORV_THROW("Attribute empty for node " + std::string(nodeName));
}

rapidxml::xml_attribute<>* FindAttributeWithFallback(std::string_view name, const rapidxml::xml_node<>* element,
                                                     const rapidxml::xml_node<>* fallback)
{
    if (rapidxml::xml_attribute<>* attribute = FindAttribute(element, name))
        return attribute;
    if (name.empty())
        return fallback ? fallback->first_attribute() : nullptr;
    return FindAttribute(fallback, name);
}

int32_t GetBoundedIntAttribute(std::string_view name, const rapidxml::xml_node<>* element,
                               const rapidxml::xml_node<>* fallback, int32_t defaultValue, int32_t maximum)
{
    const rapidxml::xml_attribute<>* attribute = FindAttributeWithFallback(name, element, fallback);
    if (!attribute)
        return defaultValue;
    const double result = std::trunc(EvaluateArithmeticExpression(ValueOf(attribute), ExpressionConstants{}));
    if (result > maximum)
        ORV_THROW("attribute " + std::string(name) + " too big: " + FormatRoundedInteger(result) + " (max " +
                  std::to_string(maximum) + ")");
    // Below the integer range, or not a number at all (0 / 0), has no value to give.
    if (!(result >= std::numeric_limits<int32_t>::min()))
        ORV_THROW("attribute " + std::string(name) + " out of range: " + std::string(ValueOf(attribute)));
    return static_cast<int32_t>(result);
}

NamedChildIterator::NamedChildIterator(rapidxml::xml_node<>* node, std::string name)
    : mNode(node)
    , mName(std::move(name))
{
}

NamedChildIterator& NamedChildIterator::operator++()
{
    if (!mNode)
        return *this;
    do
        mNode = mNode->next_sibling();
    while (mNode && !mName.empty() && NameOf(mNode) != mName);
    return *this;
}

NamedChildIterator NamedChildIterator::operator++(int)
{
    NamedChildIterator previous = *this;
    ++*this;
    return previous;
}

NamedChildIterator FirstChildNamed(const rapidxml::xml_node<>* element, std::string_view name)
{
    if (!element)
        return {};
    rapidxml::xml_node<>* child = element->first_node();
    while (child && !name.empty() && NameOf(child) != name)
        child = child->next_sibling();
    if (!child)
        return {};
    return NamedChildIterator(child, std::string(name));
}

} // namespace Orvanta
