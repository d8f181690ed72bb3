#include "basictools/PerfLogger.h"

#include "ResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Orvanta
{

struct PerfLoggerTestAccess
{
    static void SetReportPeriod(PerfLogger& logger, int64_t milliseconds) { logger.mReportPeriod = milliseconds; }
    static void RunReportCycle(PerfLogger& logger) { logger.ReportCycle(); }
    static bool HasReportingThread(PerfLogger& logger)
    {
        std::lock_guard<std::mutex> lock(logger.mLock);
        return logger.mReportingThread.joinable();
    }
    // Ends the thread's wait for the period at once.
    static void RequestReport(PerfLogger& logger)
    {
        {
            std::lock_guard<std::mutex> lock(logger.mWakeLock);
            logger.mWakeRequested = true;
        }
        logger.mWakeCondition.notify_all();
    }
    // The reporting thread prints under this lock.
    static std::mutex& ReportLock(PerfLogger& logger) { return logger.mLock; }
};

} // namespace Orvanta

namespace
{

namespace fs = std::filesystem;
using Orvanta::PerfLogger;
using Orvanta::PerfLoggerTestAccess;
using Orvanta::PerfMeasure;
using LoggerRef = CRefCountedSingleton<PerfLogger>::Ref;

const char* const kPerfKeys[] = {"PERF_LOGGER",        "PERF_LOGGER_COLOR",  "PERF_HISTO",     "PERF_HISTO_HEIGHT",
                                 "PERF_HISTO_NB_BARS", "PERF_HISTO_CHARSET", "PERF_HISTO_MIN", "PERF_HISTO_MAX"};

bool ThreadNamed(const std::string& name)
{
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (std::getline(comm, taskName) && taskName == name)
            return true;
    }
    return false;
}

// Waits for a condition; the deadline only turns a fault into a failure
// instead of a hang.
template <typename Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class PerfLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* key : kPerfKeys)
            mHome.Unset(key);
        mSavedCout = std::cout.rdbuf(mCaptured.rdbuf());
    }

    void TearDown() override { std::cout.rdbuf(mSavedCout); }

    void Set(const std::string& key, const std::string& value) { mHome.Set(key, value); }

    // An enabled logger without a reporting thread: the test runs the reports.
    void StartManualLogger()
    {
        Set("PERF_LOGGER", "1");
        mLogger = std::make_unique<LoggerRef>();
        PerfLoggerTestAccess::SetReportPeriod(**mLogger, 0);
    }

    std::string Report()
    {
        TakeCaptured();
        PerfLoggerTestAccess::RunReportCycle(**mLogger);
        return TakeCaptured();
    }

    std::string TakeCaptured()
    {
        std::string text = mCaptured.str();
        mCaptured.str({});
        return text;
    }

    ResourcesTest::ScopedHome mHome;
    std::ostringstream mCaptured;
    std::streambuf* mSavedCout = nullptr;
    std::unique_ptr<LoggerRef> mLogger;
};

TEST_F(PerfLoggerTest, DisabledLoggerStartsNoThreadAndOnlyClearsTheStage)
{
    auto measure = PerfLogger::CreateMeasure({"process"});
    LoggerRef logger;
    EXPECT_FALSE(PerfLoggerTestAccess::HasReportingThread(*logger));

    measure->GetStage(0).mStartTick = 123;
    measure->GetStage(0).mAccumulated = 456;
    measure->Record(0, 5000);
    EXPECT_EQ(0, measure->GetStage(0).mStartTick);
    EXPECT_EQ(0, measure->GetStage(0).mAccumulated);

    PerfLoggerTestAccess::RunReportCycle(*logger);
    EXPECT_EQ("", TakeCaptured());
    EXPECT_FALSE(ThreadNamed("PerfLogger"));
}

TEST_F(PerfLoggerTest, DurationLinesAlignNamesAcrossMeasuresAndCoverOnePeriod)
{
    StartManualLogger();
    auto host = PerfLogger::CreateMeasure({"process", "slot0"});
    auto engine = PerfLogger::CreateMeasure({"FullProcess"});
    for (int64_t duration : {1500, 2500, 3999})
        host->Record(0, duration);
    engine->Record(0, 10000);

    EXPECT_EQ("process    | Avg: 2us, Min: 1us, Max: 3us, N: 3.\n"
              "FullProcess| Avg: 10us, Min: 10us, Max: 10us, N: 1.\n"
              "\n",
              Report());
    EXPECT_EQ("", Report());

    host->Record(1, 999);
    EXPECT_EQ("slot0      | Avg: 0us, Min: 0us, Max: 0us, N: 1.\n\n", Report());
}

TEST_F(PerfLoggerTest, StageDurationAddsTheRunningTimeToTheAccumulatedOne)
{
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"process"});
    EXPECT_DOUBLE_EQ(0.001, measure->GetMicrosecondsPerTick());
    measure->StartStage(0);
    measure->GetStage(0).mAccumulated = 1000000000;
    EXPECT_GE(measure->StageDuration(0), 1000000000);
    measure->Record(0, measure->StageDuration(0));
    EXPECT_EQ(0, measure->GetStage(0).mStartTick);
}

struct RatioCase
{
    const char* mName;
    std::vector<int64_t> mDurations;
    bool mColours;
    std::string mExpected;
};

void PrintTo(const RatioCase& c, std::ostream* os)
{
    *os << c.mName;
}

class PerfRatioLineTest : public PerfLoggerTest, public ::testing::WithParamInterface<RatioCase>
{
};

TEST_P(PerfRatioLineTest, ShowsSharesOfTheBudget)
{
    Set("PERF_LOGGER_COLOR", GetParam().mColours ? "1" : "0");
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"voices"});
    measure->SetBudget(0, 1000);
    for (int64_t duration : GetParam().mDurations)
        measure->Record(0, duration);
    EXPECT_EQ(GetParam().mExpected + "\n", Report());
}

INSTANTIATE_TEST_SUITE_P(
    Colours, PerfRatioLineTest,
    ::testing::Values(
        RatioCase{"AllAboveBudgetIsRed", {1200, 1500}, true,
                  "\033[1;31mvoices\033[0m| Avg: 135.0%, Min: 120.0%, Max: \033[1;31m150.0\033[0m%. >100%: 2, N: 2.\n"},
        RatioCase{"FromFortyPercentYellow", {200, 500}, true,
                  "\033[1;33mvoices\033[0m| Avg: 35.0%, Min: 20.0%, Max: \033[1;33m50.0\033[0m%. >100%: 0, N: 2.\n"},
        RatioCase{"FromTenPercentGreen", {100, 200}, true,
                  "\033[1;32mvoices\033[0m| Avg: 15.0%, Min: 10.0%, Max: \033[1;32m20.0\033[0m%. >100%: 0, N: 2.\n"},
        RatioCase{"BelowTenPercentOnlyResets", {50}, true,
                  "voices\033[0m| Avg:  5.0%, Min:  5.0%, Max:  5.0\033[0m%. >100%: 0, N: 1.\n"},
        RatioCase{"ColoursOff", {1200, 1500, 900}, false,
                  "voices| Avg: 120.0%, Min: 90.0%, Max: 150.0%. >100%: 2, N: 3.\n"}),
    [](const auto& info) { return std::string(info.param.mName); });

TEST_F(PerfLoggerTest, BudgetChangesSwitchModeWithFreshStatistics)
{
    Set("PERF_LOGGER_COLOR", "0");
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"voices"});
    measure->Record(0, 5000);
    measure->SetBudget(0, 10000);
    measure->Record(0, 5000);
    EXPECT_EQ("voices| Avg: 50.0%, Min: 50.0%, Max: 50.0%. >100%: 0, N: 1.\n\n", Report());

    measure->Record(0, 7000);
    measure->SetBudget(0, 0);
    measure->Record(0, 3000);
    EXPECT_EQ("voices| Avg: 3us, Min: 3us, Max: 3us, N: 1.\n\n", Report());
}

TEST_F(PerfLoggerTest, UnknownStageIndexIsIgnored)
{
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"process"});
    measure->SetBudget(1, 1000);
    measure->Record(1, 5000);
    EXPECT_EQ("", Report());
}

struct HistogramCase
{
    const char* mName;
    std::vector<std::pair<std::string, std::string>> mEnvironment;
    int64_t mBudget;
    std::vector<std::pair<int64_t, int>> mSamples; // duration, count
    std::string mExpected;
};

void PrintTo(const HistogramCase& c, std::ostream* os)
{
    *os << c.mName;
}

class PerfHistogramTest : public PerfLoggerTest, public ::testing::WithParamInterface<HistogramCase>
{
};

TEST_P(PerfHistogramTest, DrawsTheChosenStage)
{
    Set("PERF_LOGGER_COLOR", "0");
    for (const auto& [key, value] : GetParam().mEnvironment)
        Set(key, value);
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"other", "process"});
    measure->SetBudget(1, GetParam().mBudget);
    for (const auto& [duration, count] : GetParam().mSamples)
        for (int i = 0; i < count; ++i)
            measure->Record(1, duration);
    EXPECT_EQ(GetParam().mExpected, Report());
}

const std::vector<std::pair<int64_t, int>> kDurationSamples{{50000, 5}, {150000, 8}, {250000, 3}, {300000, 1}};
const std::string kDurationHistogram = "process| Avg: 147us, Min: 50us, Max: 300us, N: 17.\n"
                                       "process:\n"
                                       "  8|___ |||        |\n"
                                       "   |||| ||| !!! ___|\n"
                                       "us |  100 200 300  |\n"
                                       "\n";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PerfHistogramTest,
    ::testing::Values(
        HistogramCase{"DurationsAscii",
                      {{"PERF_HISTO", "process"},
                       {"PERF_HISTO_MIN", "100us"},
                       {"PERF_HISTO_MAX", "300us"},
                       {"PERF_HISTO_NB_BARS", "2"},
                       {"PERF_HISTO_HEIGHT", "2"},
                       {"PERF_HISTO_CHARSET", "Ascii"}},
                      0,
                      kDurationSamples,
                      kDurationHistogram},
        HistogramCase{"SwappedBoundsAreOrdered",
                      {{"PERF_HISTO", "process"},
                       {"PERF_HISTO_MIN", "300us"},
                       {"PERF_HISTO_MAX", "100us"},
                       {"PERF_HISTO_NB_BARS", "2"},
                       {"PERF_HISTO_HEIGHT", "2"},
                       {"PERF_HISTO_CHARSET", "Ascii"}},
                      0,
                      kDurationSamples,
                      kDurationHistogram},
        HistogramCase{"RatiosFillBlock",
                      {{"PERF_HISTO", "process"},
                       {"PERF_HISTO_MIN", "10%"},
                       {"PERF_HISTO_MAX", "50%"},
                       {"PERF_HISTO_NB_BARS", "2"},
                       {"PERF_HISTO_HEIGHT", "2"}},
                      1000,
                      {{170, 4}, {350, 1}, {50, 2}, {600, 1}},
                      "process| Avg: 21.6%, Min:  5.0%, Max: 60.0%. >100%: 0, N: 8.\n"
                      "process:\n"
                      " 4|   \u2588\u2588      |\n"
                      "  |\u2588\u2588 \u2588\u2588 \u2584\u2584 \u2584\u2584|\n"
                      "% |  10 30 50 |\n"
                      "\n"},
        HistogramCase{"RatiosShaded",
                      {{"PERF_HISTO", "process"},
                       {"PERF_HISTO_MIN", "10%"},
                       {"PERF_HISTO_MAX", "50%"},
                       {"PERF_HISTO_NB_BARS", "2"},
                       {"PERF_HISTO_HEIGHT", "1"},
                       {"PERF_HISTO_CHARSET", "Shaded"}},
                      1000,
                      {{170, 4}, {350, 1}, {50, 2}},
                      "process| Avg: 16.1%, Min:  5.0%, Max: 35.0%. >100%: 0, N: 7.\n"
                      "process:\n"
                      " 4|\u2592\u2592 \u2588\u2588 \u2591\u2591   |\n"
                      "% |  10 30 50 |\n"
                      "\n"},
        HistogramCase{"EqualDurationBoundsWidenByOneNanosecond",
                      {{"PERF_HISTO", "process"},
                       {"PERF_HISTO_MIN", "100us"},
                       {"PERF_HISTO_MAX", "100us"},
                       {"PERF_HISTO_NB_BARS", "1"},
                       {"PERF_HISTO_HEIGHT", "1"},
                       {"PERF_HISTO_CHARSET", "Ascii"}},
                      0,
                      {{99999, 1}, {100000, 1}, {100001, 1}},
                      "process| Avg: 100us, Min: 99us, Max: 100us, N: 3.\n"
                      "process:\n"
                      "  1|||| ||| |||"
                      "|\n"
                      "us |  100 100  |\n"
                      "\n"},
        HistogramCase{"EqualRatioBoundsWidenByOne",
                      {{"PERF_HISTO", "process"},
                       {"PERF_HISTO_MIN", "50%"},
                       {"PERF_HISTO_MAX", "50%"},
                       {"PERF_HISTO_NB_BARS", "1"},
                       {"PERF_HISTO_HEIGHT", "1"},
                       {"PERF_HISTO_CHARSET", "Ascii"}},
                      1000,
                      {{400, 1}, {500, 1}, {2000, 1}},
                      "process| Avg: 96.7%, Min: 40.0%, Max: 200.0%. >100%: 1, N: 3.\n"
                      "process:\n"
                      " 1|||| ||| |||"
                      "|\n"
                      "% |   50 150  |\n"
                      "\n"}),
    [](const auto& info) { return std::string(info.param.mName); });

TEST_F(PerfLoggerTest, BarCountBeyondTheBinsIsClamped)
{
    Set("PERF_LOGGER_COLOR", "0");
    Set("PERF_HISTO", "process");
    Set("PERF_HISTO_MIN", "0us");
    Set("PERF_HISTO_MAX", "20us");
    Set("PERF_HISTO_NB_BARS", "50");
    Set("PERF_HISTO_HEIGHT", "1");
    Set("PERF_HISTO_CHARSET", "Ascii");
    StartManualLogger();
    EXPECT_EQ("PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and 20.\n", TakeCaptured());

    auto measure = PerfLogger::CreateMeasure({"process"});
    measure->Record(0, 19999);
    measure->Record(0, 20000);

    std::string bars;
    for (int bar = 0; bar < 19; ++bar)
        bars += "   ";
    std::string labels;
    for (int bar = 0; bar < 20; ++bar)
        labels += (bar < 10 ? " " : "") + std::to_string(bar) + " ";
    EXPECT_EQ("process| Avg: 19us, Min: 19us, Max: 20us, N: 2.\n"
              "process:\n"
              "  1|  " +
                  bars + " || ||" + "|\n" + "us |  " + labels + "20 |\n\n",
              Report());
}

TEST_F(PerfLoggerTest, HistogramSpanningNearlyTheWholeRangeDoesNotOverflow)
{
    Set("PERF_LOGGER_COLOR", "0");
    Set("PERF_HISTO", "process");
    Set("PERF_HISTO_MIN", "-9000000000s");
    Set("PERF_HISTO_MAX", "9000000000s");
    Set("PERF_HISTO_NB_BARS", "2");
    Set("PERF_HISTO_HEIGHT", "1");
    Set("PERF_HISTO_CHARSET", "Ascii");
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"process"});
    measure->Record(0, 0);

    const std::string empty(17, ' ');
    EXPECT_EQ("process| Avg: 0us, Min: 0us, Max: 0us, N: 1.\n"
              "process:\n"
              "  1|" +
                  empty + " " + empty + " " + std::string(17, '|') + " " + empty + "|\n" + "us |" +
                  std::string(9, ' ') + "-9000000000000000 " + std::string(8, ' ') + "0" + std::string(8, ' ') +
                  "  9000000000000000" + std::string(9, ' ') + "|\n\n",
              Report());
}

TEST_F(PerfLoggerTest, RecordsFromAnotherThreadAreCountedExactlyOnce)
{
    StartManualLogger();
    auto measure = PerfLogger::CreateMeasure({"process"});
    constexpr int kSamples = 20000;
    std::atomic<bool> done{false};
    std::thread recorder([&] {
        for (int i = 0; i < kSamples; ++i)
            measure->Record(0, 1000);
        done = true;
    });

    std::string reports;
    while (!done)
        reports += Report();
    recorder.join();
    reports += Report();

    long total = 0;
    for (size_t at = reports.find("N: "); at != std::string::npos; at = reports.find("N: ", at + 1))
        total += std::stol(reports.substr(at + 3));
    EXPECT_EQ(kSamples, total);
}

TEST_F(PerfLoggerTest, ReportingThreadReportsAndStopsWithTheLastMeasure)
{
    Set("PERF_LOGGER", "1");
    Set("PERF_LOGGER_COLOR", "0");
    auto first = PerfLogger::CreateMeasure({"process"});
    auto second = PerfLogger::CreateMeasure({"FullProcess"});
    ASSERT_TRUE(Eventually([] { return ThreadNamed("PerfLogger"); }));

    second->Record(0, 5000);
    {
        LoggerRef logger;
        EXPECT_TRUE(PerfLoggerTestAccess::HasReportingThread(*logger));
        const std::string expected = "FullProcess| Avg: 5us, Min: 5us, Max: 5us, N: 1.\n\n";
        EXPECT_TRUE(Eventually([&] {
            PerfLoggerTestAccess::RequestReport(*logger);
            std::lock_guard<std::mutex> lock(PerfLoggerTestAccess::ReportLock(*logger));
            return mCaptured.str().find(expected) != std::string::npos;
        }));
    }

    first.reset();
    EXPECT_TRUE(ThreadNamed("PerfLogger"));
    second.reset();
    EXPECT_TRUE(Eventually([] { return !ThreadNamed("PerfLogger"); }));
}

TEST_F(PerfLoggerTest, LoggerLivesAsLongAsAHandle)
{
    Set("PERF_LOGGER", "1");
    {
        LoggerRef held;
        auto measure = PerfLogger::CreateMeasure({"process"});
        ASSERT_TRUE(Eventually([] { return ThreadNamed("PerfLogger"); }));
        measure.reset();
        EXPECT_TRUE(ThreadNamed("PerfLogger"));
        // A later measure reuses the running thread.
        measure = PerfLogger::CreateMeasure({"process"});
        EXPECT_TRUE(PerfLoggerTestAccess::HasReportingThread(*held));
    }
    EXPECT_TRUE(Eventually([] { return !ThreadNamed("PerfLogger"); }));
}

} // namespace
