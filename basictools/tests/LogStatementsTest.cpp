#include "LogTestSupport.h"

#include "basictools/LogStatements.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Orvanta::WrapperLib
{

// Stands for a controller method whose traces name only "initialize".
struct BaseController
{
    int mInLine = 0;
    int mOutLine = 0;

    void initialize()
    {
        mInLine = __LINE__ + 1;
        ORV_TRACE_IN("init", CLog::kInfo);
        mOutLine = __LINE__ + 1;
        ORV_TRACE_OUT("init", CLog::kInfo);
    }
};

} // namespace Orvanta::WrapperLib

namespace
{

// Counts how often it is formatted.
struct Counted
{
    int* mCount;
};

std::ostream& operator<<(std::ostream& stream, const Counted& counted)
{
    ++*counted.mCount;
    return stream << "counted";
}

class LogStatements : public LogTest::LoggerTest
{
protected:
    void SetUp() override
    {
        LoggerTest::SetUp();
        CLog::GetInstance()->SetOutput(&mSink);
    }

    void TearDown() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        LoggerTest::TearDown();
    }

    void LoggingOn(const std::string& categories = "")
    {
        InitWith("LogInRelease 1\nLogOutputColors 0\n" + categories);
        CLog::GetInstance()->SetOutput(&mSink);
    }

    // The only line written so far, parsed.
    LogTest::PlainLine OnlyLine()
    {
        const auto lines = mSink.Lines();
        EXPECT_EQ(1u, lines.size());
        if (lines.empty())
            return {};
        const auto line = LogTest::ParsePlainLine(lines.back());
        EXPECT_TRUE(line) << lines.back();
        return line.value_or(LogTest::PlainLine{});
    }

    LogTest::CapturingOutput mSink;
};

TEST_F(LogStatements, PartsUseDefaultStreamFormatting)
{
    LoggingOn();
    const char* none = nullptr;
    ORV_LOG("gui", CLog::kWarning, "i=", -5, " u=", 7u, " d=", 3.14159265, " big=", 1e20, " b=", true, false,
            " c=", 'x', " s=", std::string("str"), " v=", std::string_view("view"), " n=", none, "|");
    const auto line = OnlyLine();
    EXPECT_EQ("gui", line.mCategory);
    EXPECT_EQ("warning", line.mLevel);
    EXPECT_EQ("i=-5 u=7 d=3.14159 big=1e+20 b=10 c=x s=str v=view n=|", line.mText);
}

TEST_F(LogStatements, DisabledStatementFormatsNothing)
{
    int count = 0;
    ORV_LOG("gui", CLog::kError, Counted{&count});
    EXPECT_EQ(0, count);

    LoggingOn("gui notice\n");
    ORV_LOG("gui", CLog::kInfo, Counted{&count});
    ORV_LOG_VARS("gui", CLog::kInfo, "m", ORV_VAR(count));
    EXPECT_EQ(0, count);
    ORV_LOG("gui", CLog::kNotice, Counted{&count});
    EXPECT_EQ(1, count);
    EXPECT_EQ("counted", OnlyLine().mText);
}

TEST_F(LogStatements, TracesNameFileLineAndShortFunction)
{
    LoggingOn();
    CLog::GetInstance()->SetCategoryLevel("init", CLog::kInfo);
    Orvanta::WrapperLib::BaseController controller;
    controller.initialize();
    const auto lines = mSink.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("In : LogStatementsTest.cpp:" + std::to_string(controller.mInLine) + " [initialize] ",
              LogTest::ParsePlainLine(lines[0])->mText);
    EXPECT_EQ("Out : LogStatementsTest.cpp:" + std::to_string(controller.mOutLine) + " [initialize] ",
              LogTest::ParsePlainLine(lines[1])->mText);
    EXPECT_EQ("info", LogTest::ParsePlainLine(lines[1])->mLevel);
}

TEST_F(LogStatements, LocatedStatementWithAndWithoutParts)
{
    LoggingOn("gui debug\n");
    const int bare = __LINE__ + 1;
    ORV_LOG_LOC("gui", CLog::kDebug);
    const int withParts = __LINE__ + 1;
    ORV_LOG_LOC("gui", CLog::kDebug, "value ", 3);
    const auto lines = mSink.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("LogStatementsTest.cpp:" + std::to_string(bare) + " [TestBody] ", LogTest::ParsePlainLine(lines[0])->mText);
    EXPECT_EQ("LogStatementsTest.cpp:" + std::to_string(withParts) + " [TestBody] value 3",
              LogTest::ParsePlainLine(lines[1])->mText);
}

TEST_F(LogStatements, VariableDumpAppendsOneEntryPerVariable)
{
    LoggingOn();
    const bool paraminterface = false;
    const int a = 2;
    ORV_LOG_VARS("gui", CLog::kError, "paraminterface is null ", ORV_VAR(paraminterface), ORV_VAR(a + 1.5));
    EXPECT_EQ("paraminterface is null \n[LOG] ## paraminterface = 0\n[LOG] ## a + 1.5 = 3.5", OnlyLine().mText);
}

TEST_F(LogStatements, FailedCheckLogsInCallersCategoryAndNeverThrows)
{
    LoggingOn();
    const int value = 2;
    EXPECT_TRUE(ORV_CHECK(value == 2, "gui", "never"));
    EXPECT_TRUE(mSink.Lines().empty());

    const int line = __LINE__ + 1;
    const bool result = ORV_CHECK(value > 3, "gui", "needs more", ORV_VAR(value));
    EXPECT_FALSE(result);
    const auto written = OnlyLine();
    EXPECT_EQ("gui", written.mCategory);
    EXPECT_EQ("error", written.mLevel);
    EXPECT_EQ("Condition failed  => value > 3\nin file : LogStatementsTest.cpp:" + std::to_string(line) +
                  "\nneeds more\n[LOG] ## value = 2",
              written.mText);
}

TEST_F(LogStatements, FailedCheckWithoutLoggingWritesNothing)
{
    EXPECT_FALSE(ORV_CHECK(1 > 2, "gui", "quiet"));
    EXPECT_TRUE(mSink.Lines().empty());
    EXPECT_EQ("", TakeCaptured());
}

struct AssertCase
{
    const char* mName;
    bool mLoggingOn;
    const char* mInternal; // configuration line for "internal", or empty
    bool mWrites;
    bool mThrows;
};

void PrintTo(const AssertCase& c, std::ostream* os)
{
    *os << c.mName;
}


class FailedAssertion : public LogStatements, public ::testing::WithParamInterface<AssertCase>
{
};

TEST_P(FailedAssertion, WritesAndThrowsByThreshold)
{
    const AssertCase& c = GetParam();
    if (c.mLoggingOn)
        LoggingOn(c.mInternal);

    const int count = 1;
    int line = 0;
    std::optional<std::string> thrown;
    bool result = true;
    try
    {
        line = __LINE__ + 1;
        result = ORV_ASSERT(count == 2, "wrong count");
    }
    catch (const std::logic_error& error)
    {
        thrown = error.what();
    }

    EXPECT_EQ(c.mThrows, thrown.has_value());
    if (thrown)
        EXPECT_EQ("count == 2", *thrown);
    else
        EXPECT_FALSE(result);

    const auto lines = mSink.Lines();
    ASSERT_EQ(c.mWrites ? 1u : 0u, lines.size());
    if (c.mWrites)
    {
        const auto written = LogTest::ParsePlainLine(lines[0]);
        EXPECT_EQ("internal", written->mCategory);
        EXPECT_EQ("error", written->mLevel);
        EXPECT_EQ("assert fail  => count == 2\nat file : LogStatementsTest.cpp:" + std::to_string(line) +
                      "\nwrong count",
                  written->mText);
    }
}

INSTANTIATE_TEST_SUITE_P(CLog, FailedAssertion,
                         ::testing::Values(AssertCase{"LoggingOff", false, "", false, false},
                                           AssertCase{"InternalUnconfigured", true, "", true, true},
                                           AssertCase{"InternalAtError", true, "internal error\n", true, true},
                                           AssertCase{"InternalAtExcept", true, "internal except\n", false, true},
                                           AssertCase{"InternalAtAssert", true, "internal assert\n", false, false}),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(LogStatements, AssertTextTurnsCaughtExceptionIntoLogicError)
{
    LoggingOn();
    try
    {
        try
        {
            throw std::runtime_error("disk full");
        }
        catch (const std::exception& caught)
        {
            ORV_ASSERT_TEXT(caught.what(), "while saving");
        }
        FAIL() << "no logic error";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("disk full", error.what());
    }
    const auto written = OnlyLine();
    EXPECT_TRUE(written.mText.starts_with("assert fail  => disk full\nat file : LogStatementsTest.cpp:"))
        << written.mText;
    EXPECT_TRUE(written.mText.ends_with("\nwhile saving")) << written.mText;

    const std::string text = "held in a string";
    EXPECT_THROW(ORV_ASSERT_TEXT(text), std::logic_error);
}

} // namespace
