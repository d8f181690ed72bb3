#include "dsp/FixedStringBuilder.h"

#include <gtest/gtest.h>

#include <string>

using Orvanta::dsp::FixedStringBuilder;

TEST(FixedStringBuilder, TextOfExactlyCapacityMinusOneFitsAndOneMoreIsCut)
{
    char buffer[8];
    FixedStringBuilder fits(buffer, sizeof(buffer), 1);
    fits.Append("abcdefg");
    EXPECT_EQ("abcdefg", std::string(buffer));
    EXPECT_EQ(8u, fits.GetWanted());

    FixedStringBuilder cut(buffer, sizeof(buffer), 1);
    cut.Append("abcd");
    cut.AppendSeparator();
    cut.Append("efgh");
    EXPECT_EQ("abcd_ef", std::string(buffer));
    EXPECT_EQ(7u, cut.GetLength());
    EXPECT_EQ(10u, cut.GetWanted());
    EXPECT_GT(cut.GetWanted(), cut.GetCapacity());
}

TEST(FixedStringBuilder, LongComposedNameKeepsCapacityMinusOneAndCountsFullLength)
{
    char buffer[256];
    FixedStringBuilder builder(buffer, sizeof(buffer), 1);
    for (int part = 0; part < 3; ++part)
        builder.Append(std::string(100, static_cast<char>('a' + part)));
    EXPECT_EQ(255u, std::string(buffer).size());
    EXPECT_EQ(301u, builder.GetWanted());
    EXPECT_EQ('\0', buffer[255]);
}

TEST(FixedStringBuilder, AppendsNumbersWithoutSignOrLeadingZeros)
{
    struct Case
    {
        uint64_t value;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{7, "7"}, Case{134, "134"}, Case{255, "255"}, Case{256, "256"},
                          Case{13880, "13880"}, Case{18446744073709551615ull, "18446744073709551615"}})
    {
        char buffer[32];
        FixedStringBuilder builder(buffer, sizeof(buffer));
        builder.AppendUnsigned(c.value);
        EXPECT_EQ(c.text, std::string(buffer));
        EXPECT_EQ(std::string(c.text).size(), builder.GetWanted());
    }
}

TEST(FixedStringBuilder, NumberCutByTheCapacityStillCountsAllDigits)
{
    char buffer[6];
    FixedStringBuilder builder(buffer, sizeof(buffer));
    builder.Append("abc");
    builder.AppendUnsigned(1000);
    EXPECT_EQ("abc10", std::string(buffer));
    EXPECT_EQ(7u, builder.GetWanted());

    builder.AppendUnsigned(5);
    EXPECT_EQ("abc10", std::string(buffer));
    EXPECT_EQ(8u, builder.GetWanted());
}

TEST(FixedStringBuilder, BufferWithoutRoomIsNeverWritten)
{
    FixedStringBuilder none(nullptr, 16, 1);
    none.Append("abc");
    EXPECT_EQ(4u, none.GetWanted());
    EXPECT_EQ(0u, none.GetLength());

    char one = 'x';
    FixedStringBuilder terminatorOnly(&one, 1);
    terminatorOnly.Append("abc");
    EXPECT_EQ('\0', one);
    EXPECT_EQ(0u, terminatorOnly.GetLength());
}
