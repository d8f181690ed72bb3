#include "dsp/FixedStringBuilder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Orvanta::dsp
{

namespace
{

struct NumberText
{
    char mDigits[4];
    uint8_t mLength;
};

// The texts of 0 to 255, so that most numbers in names need no conversion.
constexpr std::array<NumberText, 256> MakeSmallNumberTable()
{
    std::array<NumberText, 256> table{};
    for (unsigned value = 0; value < 256; ++value)
    {
        NumberText& entry = table[value];
        if (value >= 100)
        {
            entry.mDigits[0] = static_cast<char>('0' + value / 100);
            entry.mDigits[1] = static_cast<char>('0' + value / 10 % 10);
            entry.mDigits[2] = static_cast<char>('0' + value % 10);
            entry.mLength = 3;
        }
        else if (value >= 10)
        {
            entry.mDigits[0] = static_cast<char>('0' + value / 10);
            entry.mDigits[1] = static_cast<char>('0' + value % 10);
            entry.mLength = 2;
        }
        else
        {
            entry.mDigits[0] = static_cast<char>('0' + value);
            entry.mLength = 1;
        }
    }
    return table;
}

constexpr std::array<NumberText, 256> kSmallNumbers = MakeSmallNumberTable();

} // namespace

FixedStringBuilder::FixedStringBuilder(char* buffer, uint64_t capacity, uint64_t wanted)
    : mCapacity(buffer ? capacity : 0)
    , mBuffer(buffer)
    , mWanted(wanted)
{
    if (mCapacity > 0)
        mBuffer[0] = '\0';
}

void FixedStringBuilder::Append(const char* text, uint64_t count)
{
    mWanted += count;
    if (mCapacity == 0 || !text)
        return;
    const uint64_t room = mCapacity - 1 - std::min(mLength, mCapacity - 1);
    const uint64_t copied = std::min(count, room);
    if (copied > 0)
        std::memcpy(mBuffer + mLength, text, copied);
    mLength += copied;
    mBuffer[mLength] = '\0';
}

void FixedStringBuilder::AppendUnsigned(uint64_t value)
{
    if (value < kSmallNumbers.size())
    {
        const NumberText& entry = kSmallNumbers[value];
        Append(entry.mDigits, entry.mLength);
        return;
    }
    char digits[20];
    size_t first = sizeof(digits);
    while (value > 0)
    {
        digits[--first] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    Append(digits + first, sizeof(digits) - first);
}

} // namespace Orvanta::dsp
