#include "StringTools.h"

#include "basictools/NumberText.h"

#include <algorithm>
#include <locale>
#include <random>
#include <sstream>

namespace Orvanta
{

std::vector<std::string> SplitString(std::string_view text, std::string_view separators, bool wholeSeparator)
{
    std::vector<std::string> pieces;
    if (!wholeSeparator)
    {
        std::vector<std::string_view> views;
        SplitStringToViews(text, separators, views);
        pieces.assign(views.begin(), views.end());
        return pieces;
    }

    // An empty separator would match everywhere: the text stays whole.
    if (separators.empty())
    {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = text.starts_with(separators) ? separators.size() : 0;
    for (;;)
    {
        const size_t found = text.find(separators, start);
        if (found == std::string_view::npos)
        {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, found - start));
        start = found + separators.size();
    }
}

void SplitStringToViews(std::string_view text, std::string_view separators, std::vector<std::string_view>& pieces)
{
    pieces.clear();
    size_t start = text.find_first_not_of(separators);
    while (start != std::string_view::npos)
    {
        const size_t end = text.find_first_of(separators, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = text.find_first_not_of(separators, end);
    }
}

bool ReplaceAll(std::string& text, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return false;
    bool replaced = false;
    size_t position = 0;
    while ((position = text.find(search, position)) != std::string::npos)
    {
        text.replace(position, search.size(), replacement);
        position += replacement.size();
        replaced = true;
    }
    return replaced;
}

std::string ReplaceAllCopy(std::string text, std::string_view search, std::string_view replacement)
{
    ReplaceAll(text, search, replacement);
    return text;
}

std::string ReplaceNamesByNumbers(std::string text, const std::map<std::string, int32_t>& names,
                                  const std::vector<std::string>& excludedNames)
{
    std::string number;
    for (const auto& [name, value] : names)
    {
        if (std::find(excludedNames.begin(), excludedNames.end(), name) != excludedNames.end())
            continue;
        number.clear();
        ReplaceAll(text, name, AppendInt(number, value));
    }
    return text;
}

namespace
{

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string HexToBytes(std::string_view text)
{
    std::string bytes;
    if (text.size() % 2 != 0)
        return bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
    {
        // Reading stops at the first character that is not a hexadecimal digit.
        int value = 0;
        const int high = HexDigitValue(text[i]);
        if (high >= 0)
        {
            value = high;
            const int low = HexDigitValue(text[i + 1]);
            if (low >= 0)
                value = value * 16 + low;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::string MakeRandomHexId(std::string idTemplate)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::mt19937 generator(device());
    for (char& c : idTemplate)
        if (c == '%')
            c = kDigits[generator() & 0xF];
    return idTemplate;
}

bool IsNumber(const std::string& text)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    stream >> std::noskipws >> value;
    return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

} // namespace Orvanta
