#include "UtfConversion.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace Orvanta
{
namespace
{

[[noreturn]] void ThrowBadConversion()
{
    throw std::range_error("bad conversion");
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::u16string Utf8ToWide(std::string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t codePoint = 0;
        size_t length = 0;
        char32_t minimum = 0;
        if (lead < 0x80)
        {
            codePoint = lead;
            length = 1;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            codePoint = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            codePoint = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            codePoint = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        }
        else
        {
            ThrowBadConversion();
        }
        if (length > text.size() - i)
            ThrowBadConversion();
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char byte = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(byte))
                ThrowBadConversion();
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        // Overlong forms, surrogates and values beyond the last code point.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            ThrowBadConversion();
        i += length;

        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
        else
        {
            result.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return result;
}

std::string WideToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF)
        {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                ThrowBadConversion();
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
        {
            ThrowBadConversion();
        }

        if (codePoint < 0x80)
        {
            result.push_back(static_cast<char>(codePoint));
        }
        else if (codePoint < 0x800)
        {
            result.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            result.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else if (codePoint < 0x10000)
        {
            result.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            result.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else
        {
            result.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            result.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
    return result;
}

std::string WideToUtf8(const char16_t* text)
{
    return text ? WideToUtf8(std::u16string_view(text)) : std::string();
}

std::string WidePathToUtf8Generic(const std::filesystem::path& path)
{
    // Paths are held as UTF-8 here; the round trip keeps the malformed-input rule.
    std::u16string wide = Utf8ToWide(path.native());
    std::replace(wide.begin(), wide.end(), u'\\', u'/');
    return WideToUtf8(wide);
}

} // namespace Orvanta
