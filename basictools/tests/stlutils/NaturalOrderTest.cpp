#include "basictools/stlutils/NaturalOrder.h"

#include "basictools/LogStatements.h"
#include "basictools/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Orvanta;

TEST(NaturalOrder, OrdersPairsAsNamesAreRead)
{
    const struct
    {
        const char* mA;
        const char* mB;
    } lessPairs[] = {
        {"Track2", "track10"},
        {"abc", "ABCD"},
        {"a01", "a1"},
        {"", "a"},
        {"Apple", "banana"},
        {"Track12", "Track100"},
        {"v1.9", "v1.10"},
        {"x9y", "x10a"},
        {"a-1", "a1"},
    };
    for (const auto& pair : lessPairs)
    {
        EXPECT_TRUE(NaturalLessNoCase(pair.mA, pair.mB)) << pair.mA << " < " << pair.mB;
        EXPECT_FALSE(NaturalLessNoCase(pair.mB, pair.mA)) << pair.mB << " < " << pair.mA;
    }
    EXPECT_FALSE(NaturalLessNoCase("", ""));
    EXPECT_FALSE(NaturalLessNoCase("Same", "sAME"));
    EXPECT_FALSE(NaturalLessNoCase("sAME", "Same"));
}

TEST(NaturalOrder, SortsAListOfNames)
{
    std::vector<std::string> names = {"Pad 10", "pad 2", "Bass", "Pad 1", "pad 100", "bass 3"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NaturalLessNoCase(a, b);
    });
    EXPECT_EQ((std::vector<std::string>{"Bass", "bass 3", "Pad 1", "pad 2", "Pad 10", "pad 100"}), names);
}

using NaturalOrderLog = LogTest::LoggerTest;

TEST_F(NaturalOrderLog, NumberBeyondSixtyFourBitsCountsAsLargest)
{
    InitWith("LogInRelease 1\nLogOutputColors 0\ncommon debug\n");
    LogTest::CapturingOutput sink;
    CLog::GetInstance()->SetOutput(&sink);

    const std::string huge = "n" + std::string(30, '9');
    EXPECT_TRUE(NaturalLessNoCase("n9223372036854775806", huge));
    EXPECT_FALSE(NaturalLessNoCase(huge, "n9223372036854775806"));
    // Both runs saturate: the characters decide.
    EXPECT_TRUE(NaturalLessNoCase("n" + std::string(30, '8'), huge));

    const auto lines = sink.Lines();
    ASSERT_FALSE(lines.empty());
    const auto parsed = LogTest::ParsePlainLine(lines.front());
    ASSERT_TRUE(parsed);
    EXPECT_EQ("common", parsed->mCategory);
    EXPECT_EQ("error", parsed->mLevel);
    EXPECT_EQ("Conversion from string to Long Long Int reached out of range.", parsed->mText);
    CLog::GetInstance()->SetOutput(nullptr);
}
