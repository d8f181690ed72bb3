#include "basictools/PerfLoggerConf.h"

#include "ResourcesTestSupport.h"
#include "basictools/Resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Orvanta::PerfLoggerConf;
using ResourcesTest::ScopedHome;

const char* const kPerfKeys[] = {"PERF_LOGGER",        "PERF_LOGGER_COLOR",  "PERF_HISTO",     "PERF_HISTO_HEIGHT",
                                 "PERF_HISTO_NB_BARS", "PERF_HISTO_CHARSET", "PERF_HISTO_MIN", "PERF_HISTO_MAX"};

// Captures the standard output while it lives.
class CoutCapture
{
public:
    CoutCapture() : mSaved(std::cout.rdbuf(mText.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(mSaved); }
    std::string Text() const { return mText.str(); }

private:
    std::ostringstream mText;
    std::streambuf* mSaved;
};

void ExpectSameConf(const PerfLoggerConf& expected, const PerfLoggerConf& actual)
{
    EXPECT_EQ(expected.mEnabled, actual.mEnabled);
    EXPECT_EQ(expected.mColours, actual.mColours);
    EXPECT_EQ(expected.mHistoStage, actual.mHistoStage);
    EXPECT_EQ(expected.mHistoNbBars, actual.mHistoNbBars);
    EXPECT_EQ(expected.mHistoHeight, actual.mHistoHeight);
    EXPECT_EQ(expected.mHistoMinDuration, actual.mHistoMinDuration);
    EXPECT_EQ(expected.mHistoMaxDuration, actual.mHistoMaxDuration);
    EXPECT_FLOAT_EQ(expected.mHistoMinRatio, actual.mHistoMinRatio);
    EXPECT_FLOAT_EQ(expected.mHistoMaxRatio, actual.mHistoMaxRatio);
    EXPECT_EQ(expected.mHistoCharset, actual.mHistoCharset);
}

struct ReadCase
{
    const char* mName;
    std::string mContent;
    std::map<std::string, std::string> mExpected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.mName;
}

class PerfLinesTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(PerfLinesTest, ReadsOnlyPerfKeysAndTheirValues)
{
    std::istringstream in(GetParam().mContent);
    EXPECT_EQ(GetParam().mExpected, PerfLoggerConf::ReadPerfLines(in));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PerfLinesTest,
    ::testing::Values(
        ReadCase{"Plain", "PERF_LOGGER 1\n", {{"PERF_LOGGER", "1"}}},
        ReadCase{"LeadingBlanksAndBlankLines", "\n   PERF_LOGGER \t 1   \n\n", {{"PERF_LOGGER", "1"}}},
        ReadCase{"CommentsAndShortOrForeignWords",
                 "# PERF_LOGGER 1\n#PERF_LOGGER 1\n//PERF_LOGGER 1\n/PERF_A 1\nPERF 1\nperf_logger 1\n"
                 "LogInRelease 1\ngui debug\n",
                 {}},
        ReadCase{"QuotedValueKeepsBlanks", "PERF_HISTO \"voice process\" tail\n", {{"PERF_HISTO", "voice process"}}},
        ReadCase{"UnclosedQuoteRunsToLineEnd", "PERF_HISTO \"voice # x\nPERF_LOGGER 1\n",
                 {{"PERF_HISTO", "voice # x"}, {"PERF_LOGGER", "1"}}},
        ReadCase{"ValueEndsAtCommentOrSlash", "PERF_HISTO_MIN 20%#x\nPERF_HISTO_MAX\t\t500us/x\n",
                 {{"PERF_HISTO_MIN", "20%"}, {"PERF_HISTO_MAX", "500us"}}},
        ReadCase{"LaterLineReplaces", "PERF_LOGGER 0\nPERF_LOGGER 1\n", {{"PERF_LOGGER", "1"}}},
        ReadCase{"KeyAloneAndWindowsLineEnds", "PERF_LOGGER\r\nPERF_HISTO a\r\n",
                 {{"PERF_LOGGER", ""}, {"PERF_HISTO", "a"}}}),
    [](const auto& info) { return std::string(info.param.mName); });

struct ConfigureCase
{
    const char* mName;
    std::vector<std::pair<std::string, std::string>> mEnvironment;
    std::map<std::string, std::string> mFile;
    std::function<void(PerfLoggerConf&)> mExpected;
    std::string mPrinted;
};

void PrintTo(const ConfigureCase& c, std::ostream* os)
{
    *os << c.mName;
}

class PerfConfigureTest : public ::testing::TestWithParam<ConfigureCase>
{
protected:
    void SetUp() override
    {
        for (const char* key : kPerfKeys)
            mHome.Unset(key);
    }

    ScopedHome mHome;
};

TEST_P(PerfConfigureTest, AppliesFileAndEnvironment)
{
    const ConfigureCase& c = GetParam();
    for (const auto& [key, value] : c.mEnvironment)
        mHome.Set(key, value);

    PerfLoggerConf conf;
    CoutCapture output;
    conf.Configure(c.mFile);

    PerfLoggerConf expected;
    c.mExpected(expected);
    ExpectSameConf(expected, conf);
    EXPECT_EQ(c.mPrinted, output.Text());
}

using Env = std::vector<std::pair<std::string, std::string>>;

Env Histogram(Env more)
{
    Env env{{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "1ms"}, {"PERF_HISTO_MAX", "2ms"}};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

void HistogramDefaults(PerfLoggerConf& c)
{
    c.mHistoStage = "process";
    c.mHistoMinDuration = 1000000;
    c.mHistoMaxDuration = 2000000;
}

const std::string kUnitsError =
    "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s.\n";
const std::string kRequiredError =
    "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty.\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, PerfConfigureTest,
    ::testing::Values(
        ConfigureCase{"NothingSet", {}, {}, [](PerfLoggerConf&) {}, ""},
        ConfigureCase{"EnabledByExactlyOne", {{"PERF_LOGGER", "1"}}, {}, [](PerfLoggerConf& c) { c.mEnabled = true; },
                      ""},
        ConfigureCase{"TrueDoesNotEnable", {{"PERF_LOGGER", "true"}}, {}, [](PerfLoggerConf&) {}, ""},
        ConfigureCase{"ZeroOneDoesNotEnable", {{"PERF_LOGGER", "01"}}, {}, [](PerfLoggerConf&) {}, ""},
        ConfigureCase{"FileEnables", {}, {{"PERF_LOGGER", "1"}}, [](PerfLoggerConf& c) { c.mEnabled = true; }, ""},
        ConfigureCase{"EmptyEnvironmentWinsOverFile", {{"PERF_LOGGER", ""}}, {{"PERF_LOGGER", "1"}},
                      [](PerfLoggerConf&) {}, ""},
        ConfigureCase{"ColoursOffOnlyForZero", {{"PERF_LOGGER_COLOR", "0"}}, {},
                      [](PerfLoggerConf& c) { c.mColours = false; }, ""},
        ConfigureCase{"ColoursStayOnForOtherValues", {{"PERF_LOGGER_COLOR", "off"}}, {}, [](PerfLoggerConf&) {}, ""},
        ConfigureCase{"HistogramKeysIgnoredWithoutStage",
                      {{"PERF_HISTO_NB_BARS", "5"}, {"PERF_HISTO_HEIGHT", "8"}, {"PERF_HISTO_MIN", "1ms"}},
                      {},
                      [](PerfLoggerConf&) {},
                      ""},
        ConfigureCase{"DurationsTakeTheIntegerPartTimesTheUnit",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "500us"}, {"PERF_HISTO_MAX", "1.5ms"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMinDuration = 500000;
                          c.mHistoMaxDuration = 1000000;
                      },
                      ""},
        ConfigureCase{"SecondsAndNanoseconds",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "7ns"}, {"PERF_HISTO_MAX", "2s"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMinDuration = 7;
                          c.mHistoMaxDuration = 2000000000;
                      },
                      ""},
        ConfigureCase{"Percentages",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "10%"}, {"PERF_HISTO_MAX", "50%"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMinRatio = 0.1f;
                          c.mHistoMaxRatio = 0.5f;
                      },
                      ""},
        ConfigureCase{"PercentWithDurationMaximumUsesHundredPercent",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "10%"}, {"PERF_HISTO_MAX", "50ms"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMinRatio = 0.1f;
                          c.mHistoMaxRatio = 1.f;
                      },
                      "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n"},
        ConfigureCase{"BlankBeforeUnitIsUnknownUnit",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "10 ms"}, {"PERF_HISTO_MAX", "20ms"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMaxDuration = 20000000;
                      },
                      kUnitsError},
        ConfigureCase{"UnknownMaximumUnitFallsBack",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "3us"}, {"PERF_HISTO_MAX", "20%"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMinDuration = 3000;
                      },
                      kUnitsError},
        ConfigureCase{"TooBigDuration",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "1e13s"}, {"PERF_HISTO_MAX", "1e19ns"}},
                      {},
                      [](PerfLoggerConf& c) { c.mHistoStage = "process"; },
                      "PerfLogger error: 1e13s is too big for a measure duration.\n"
                      "PerfLogger error: 1e19ns is too big for a measure duration.\n"},
        ConfigureCase{"MissingMaximum",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "1ms"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMaxRatio = 1.f;
                      },
                      kRequiredError},
        ConfigureCase{"NotANumber",
                      {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", "abc"}, {"PERF_HISTO_MAX", "1ms"}},
                      {},
                      [](PerfLoggerConf& c) {
                          c.mHistoStage = "process";
                          c.mHistoMaxRatio = 1.f;
                      },
                      "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must begin with a number.\n"},
        ConfigureCase{"HeightAndBarsReadLeadingDigits",
                      Histogram({{"PERF_HISTO_HEIGHT", "7"}, {"PERF_HISTO_NB_BARS", "12x"}}),
                      {},
                      [](PerfLoggerConf& c) {
                          HistogramDefaults(c);
                          c.mHistoHeight = 7;
                          c.mHistoNbBars = 12;
                      },
                      ""},
        ConfigureCase{"EmptyHeightKeepsDefault", Histogram({{"PERF_HISTO_HEIGHT", ""}}), {}, HistogramDefaults, ""},
        ConfigureCase{"TooManyBarsClamped",
                      Histogram({{"PERF_HISTO_NB_BARS", "25"}}),
                      {},
                      [](PerfLoggerConf& c) {
                          HistogramDefaults(c);
                          c.mHistoNbBars = 20;
                      },
                      "PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and 20.\n"},
        ConfigureCase{"NoBarsOrRowsClamped",
                      Histogram({{"PERF_HISTO_NB_BARS", "x"}, {"PERF_HISTO_HEIGHT", "0"}}),
                      {},
                      [](PerfLoggerConf& c) {
                          HistogramDefaults(c);
                          c.mHistoNbBars = 1;
                          c.mHistoHeight = 1;
                      },
                      "PerfLogger error: PERF_HISTO_HEIGHT must be at least 1.\n"
                      "PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and 20.\n"},
        ConfigureCase{"ShadedCharset",
                      Histogram({{"PERF_HISTO_CHARSET", "Shaded"}}),
                      {},
                      [](PerfLoggerConf& c) {
                          HistogramDefaults(c);
                          c.mHistoCharset = PerfLoggerConf::kShaded;
                      },
                      ""},
        ConfigureCase{"AsciiCharsetFromFile",
                      Histogram({}),
                      {{"PERF_HISTO_CHARSET", "Ascii"}},
                      [](PerfLoggerConf& c) {
                          HistogramDefaults(c);
                          c.mHistoCharset = PerfLoggerConf::kAscii;
                      },
                      ""},
        ConfigureCase{"UnknownCharset", Histogram({{"PERF_HISTO_CHARSET", "Blocks"}}), {}, HistogramDefaults,
                      "PerfLogger error: unknown PERF_HISTO_CHARSET : Blocks\n"}),
    [](const auto& info) { return std::string(info.param.mName); });

TEST(PerfLoggerConfFile, FoundInResourceFoldersAndOverriddenByEnvironment)
{
    ScopedHome home;
    for (const char* key : kPerfKeys)
        home.Unset(key);
    const auto folder = home.Root() / "resources";
    ResourcesTest::WriteFile(folder / "log.conf", "LogInRelease 1\n"
                                                  "PERF_LOGGER 1\n"
                                                  "PERF_HISTO process # the block loop\n"
                                                  "PERF_HISTO_MIN 1ms\n"
                                                  "PERF_HISTO_MAX 3ms\n");
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(folder.string());
    home.Set("PERF_HISTO_MAX", "5ms");

    PerfLoggerConf conf;
    conf.LoadConfiguration();

    EXPECT_TRUE(conf.mEnabled);
    EXPECT_EQ("process", conf.mHistoStage);
    EXPECT_EQ(1000000, conf.mHistoMinDuration);
    EXPECT_EQ(5000000, conf.mHistoMaxDuration);
}

} // namespace
