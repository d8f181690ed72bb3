#include "basictools/CTiming.h"

#include "ResourcesTestSupport.h"
#include "basictools/CLog.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Orvanta::CTiming;

// A timer whose start and stop are set by the test.
class FixedTiming : public CTiming
{
public:
    FixedTiming(int32_t level, int64_t start, int64_t stop, bool milliseconds) : CTiming("load preset", level, "timing")
    {
        mStart = start;
        mStop = stop;
        mMilliseconds = milliseconds;
    }
};

class StopProbe : public CTiming
{
public:
    StopProbe() : CTiming("probe", CLog::kInfo, "timing") { mMilliseconds = false; }
    int64_t Stop() const { return mStop; }
};

class TimingLog : public CLog::Output
{
public:
    explicit TimingLog(const ResourcesTest::ScopedHome& home) : mSavedCout(std::cout.rdbuf(mConsole.rdbuf()))
    {
        const auto configuration = home.Root() / "log.conf";
        ResourcesTest::WriteFile(configuration, "LogInRelease 1\nLogOutputColors 0\ntiming info\n");
        CLog::DestroyInstance();
        CLog* log = CLog::GetInstance();
        {
            std::lock_guard<std::mutex> lock(log->GetLock());
            log->InitLog(configuration.string(), "", false);
        }
        log->SetOutput(this);
    }

    ~TimingLog() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        std::cout.rdbuf(mSavedCout);
    }

    void OutputLine(const std::string& line) override
    {
        // The text follows the fourth " | " of a plain line.
        size_t position = 0;
        for (int i = 0; i < 4 && position != std::string::npos; ++i)
        {
            position = line.find(" | ", position);
            if (position != std::string::npos)
                position += 3;
        }
        mTexts.push_back(line.substr(position, line.size() - position - 1));
    }

    std::vector<std::string> mTexts;

private:
    std::ostringstream mConsole;
    std::streambuf* mSavedCout;
};

struct TimingCase
{
    const char* mName;
    int32_t mLevel;
    bool mMilliseconds;
    std::vector<std::string> mExpected;
};

void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.mName;
}

class CTimingTest : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P(CTimingTest, LogsLabelElapsedAndUnitWhenItEnds)
{
    ResourcesTest::ScopedHome home;
    TimingLog log(home);
    {
        // 2.7 ms
        FixedTiming timing(GetParam().mLevel, 1000000, 3700000, GetParam().mMilliseconds);
    }
    EXPECT_EQ(GetParam().mExpected, log.mTexts);
}

INSTANTIATE_TEST_SUITE_P(Units, CTimingTest,
                         ::testing::Values(TimingCase{"WholeMilliseconds", CLog::kInfo, true, {"load preset : 2 ms"}},
                                           TimingCase{"WholeMicroseconds", CLog::kNotice, false,
                                                      {"load preset : 2700 micros"}},
                                           TimingCase{"BelowTheCategoryLevel", CLog::kDebug, true, {}}),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST(CTiming, FirstReadFixesTheStopTime)
{
    StopProbe timing;
    EXPECT_EQ(0, timing.Stop());
    const int64_t first = timing.GetElapsed();
    const int64_t stop = timing.Stop();
    EXPECT_NE(0, stop);
    EXPECT_EQ(first, timing.GetElapsed());
    EXPECT_EQ(stop, timing.Stop());
    EXPECT_EQ("micros", timing.GetUnit());
}

} // namespace
