#include "basictools/stlutils/VersionString.h"

#include "basictools/LogStatements.h"
#include "basictools/tests/LogTestSupport.h"

#include <gtest/gtest.h>

using namespace Orvanta;

namespace
{

class VersionString : public LogTest::LoggerTest
{
protected:
    void SetUp() override
    {
        LogTest::LoggerTest::SetUp();
        InitWith("LogInRelease 1\nLogOutputColors 0\ncommon debug\n");
        CLog::GetInstance()->SetOutput(&mSink);
    }

    void TearDown() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        LogTest::LoggerTest::TearDown();
    }

    // Texts of the lines logged so far, as "category level text".
    std::vector<std::string> Logged()
    {
        std::vector<std::string> texts;
        for (const std::string& line : mSink.Lines())
        {
            const auto parsed = LogTest::ParsePlainLine(line);
            texts.push_back(parsed ? parsed->mCategory + " " + parsed->mLevel + " " + parsed->mText : line);
        }
        return texts;
    }

    LogTest::CapturingOutput mSink;
};

} // namespace

TEST_F(VersionString, ParsesUpToThreeNumbers)
{
    const struct
    {
        const char* mText;
        VersionTriple mVersion;
    } cases[] = {
        {"1.2.3", {1, 2, 3}},
        {"2", {2, 0, 0}},
        {"1..2", {1, 2, 0}},
        {"1.2.3.4", {1, 2, 3}},
        {" 4.-5.+6", {4, -5, 6}},
        {"7b.x.9", {7, 0, 9}},
        {"99999999999.-99999999999", {2147483647, -2147483647 - 1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mVersion, ParseVersion(c.mText)) << c.mText;
}

TEST_F(VersionString, LogsEmptyAndOverlongVersions)
{
    EXPECT_EQ((VersionTriple{0, 0, 0}), ParseVersion(""));
    ParseVersion("1.2.3.4");
    ParseVersion("1.2.3");
    EXPECT_EQ((std::vector<std::string>{"common notice Empty version",
                                        "common notice Version provided with more than 3 numbers. Be careful, "
                                        "comparison is only performed on the 3 first numbers"}),
              Logged());
}

TEST_F(VersionString, ComparesMajorThenMinorThenPatch)
{
    EXPECT_TRUE(IsVersionAtMost({1, 2, 3}, "1.2.3"));
    EXPECT_TRUE(IsVersionAtMost({1, 2, 3}, "1.10"));
    EXPECT_FALSE(IsVersionAtMost({1, 2, 3}, "1.2.2"));
    EXPECT_TRUE(VersionLessOrEqual({0, 9, 9}, {1, 0, 0}));
    EXPECT_FALSE(VersionLessOrEqual({2, 0, 0}, {1, 9, 9}));
    EXPECT_TRUE(VersionLessOrEqual({1, 2, 9}, {1, 3, 0}));
}
