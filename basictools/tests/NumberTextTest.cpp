#include "basictools/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace Orvanta;

namespace
{

template <typename Value>
std::string AppendedText(std::string& (*append)(std::string&, Value), Value value)
{
    std::string text;
    append(text, value);
    return text;
}

} // namespace

TEST(NumberText, SignedValuesAtEdgesAndLimits)
{
    const struct
    {
        int32_t mValue;
        const char* mText;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {255, "255"},
        {256, "256"},
        {1000, "1000"},
        {-1, "-1"},
        {-255, "-255"},
        {-256, "-256"},
        {std::numeric_limits<int32_t>::max(), "2147483647"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mText, AppendedText(&AppendInt, c.mValue)) << c.mValue;
}

TEST(NumberText, UnsignedValuesAtEdgesAndLimits)
{
    const struct
    {
        uint64_t mValue;
        const char* mText;
    } cases[] = {
        {0, "0"},
        {255, "255"},
        {256, "256"},
        {4294967295u, "4294967295"},
        {4294967296u, "4294967296"},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.mText, AppendedText(&AppendUnsigned64, c.mValue)) << c.mValue;
        if (c.mValue <= std::numeric_limits<uint32_t>::max())
        {
            EXPECT_EQ(c.mText, AppendedText(&AppendUnsigned, static_cast<uint32_t>(c.mValue))) << c.mValue;
        }
    }
}

TEST(NumberText, MatchesStandardConversionAcrossTableBoundary)
{
    for (int32_t value = -1100; value <= 1100; ++value)
    {
        EXPECT_EQ(std::to_string(value), AppendedText(&AppendInt, value));
        if (value >= 0)
        {
            EXPECT_EQ(std::to_string(value), AppendedText(&AppendUnsigned, static_cast<uint32_t>(value)));
            EXPECT_EQ(std::to_string(value), AppendedText(&AppendUnsigned64, static_cast<uint64_t>(value)));
        }
    }
}

TEST(NumberText, AppendsAfterExistingTextAndChains)
{
    std::string text = "Note ";
    AppendInt(text, -12).append(" of ");
    AppendUnsigned(text, 300).append(", id ");
    AppendUnsigned64(text, 7);
    EXPECT_EQ("Note -12 of 300, id 7", text);

    std::string other = "x";
    EXPECT_EQ(&other, &AppendUnsigned64(other, 1));
}
