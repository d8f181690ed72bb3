#include "NumberText.h"

#include <array>

namespace Orvanta
{
namespace
{

struct SmallNumberText
{
    char mText[3];
    uint8_t mLength;
};

constexpr std::array<SmallNumberText, 256> MakeSmallNumberTexts()
{
    std::array<SmallNumberText, 256> table{};
    for (int value = 0; value < 256; ++value)
    {
        SmallNumberText& entry = table[value];
        if (value >= 100)
        {
            entry.mText[entry.mLength++] = static_cast<char>('0' + value / 100);
            entry.mText[entry.mLength++] = static_cast<char>('0' + value / 10 % 10);
        }
        else if (value >= 10)
        {
            entry.mText[entry.mLength++] = static_cast<char>('0' + value / 10);
        }
        entry.mText[entry.mLength++] = static_cast<char>('0' + value % 10);
    }
    return table;
}

constexpr std::array<SmallNumberText, 256> kSmallNumberTexts = MakeSmallNumberTexts();

// Digits are written backwards from the end of a buffer of MaxDigits.
template <size_t MaxDigits, typename Unsigned>
std::string& AppendMagnitude(std::string& text, Unsigned value)
{
    if (value <= 255)
    {
        const SmallNumberText& entry = kSmallNumberTexts[value];
        return text.append(entry.mText, entry.mLength);
    }
    char buffer[MaxDigits];
    char* first = buffer + MaxDigits;
    Unsigned quotient = value;
    while (quotient >= 10)
    {
        *--first = static_cast<char>('0' + quotient % 10);
        quotient /= 10;
    }
    *--first = static_cast<char>('0' + quotient);
    return text.append(first, buffer + MaxDigits);
}

} // namespace

std::string& AppendInt(std::string& text, int32_t value)
{
    if (value < 0)
    {
        text.push_back('-');
        // Negating in unsigned arithmetic keeps the smallest value's magnitude.
        return AppendMagnitude<10>(text, 0u - static_cast<uint32_t>(value));
    }
    return AppendMagnitude<10>(text, static_cast<uint32_t>(value));
}

std::string& AppendUnsigned(std::string& text, uint32_t value)
{
    return AppendMagnitude<10>(text, value);
}

std::string& AppendUnsigned64(std::string& text, uint64_t value)
{
    return AppendMagnitude<20>(text, value);
}

} // namespace Orvanta
