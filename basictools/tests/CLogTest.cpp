#include "LogTestSupport.h"

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"
#include "platform/win32/ThreadId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <random>
#include <regex>
#include <thread>
#include <unistd.h>

namespace
{

using LogTest::LoggerTest;
using Thresholds = std::map<std::string, int32_t, std::less<>>;

// ---------------------------------------------------------------------------
// Reading "log.conf"

struct CategoryCase
{
    const char* mName;
    std::string mContent;
    Thresholds mExpected;
    std::string mPrinted;
};

void PrintTo(const CategoryCase& c, std::ostream* os)
{
    *os << c.mName;
}


class CategoryLines : public LoggerTest, public ::testing::WithParamInterface<CategoryCase>
{
};

TEST_P(CategoryLines, GiveThresholdsAndMessages)
{
    const CategoryCase& c = GetParam();
    const CLog::LogConfiguration configuration = CLog::ReadConfiguration(WriteFile("log.conf", c.mContent));
    EXPECT_EQ(c.mExpected, configuration.mCategoryThresholds);
    EXPECT_EQ(c.mPrinted, TakeCaptured());
}

const std::string kLongPadding(300, ' ');

INSTANTIATE_TEST_SUITE_P(
    CLog, CategoryLines,
    ::testing::Values(
        CategoryCase{"DebugAllAfterCategoryLeavesIt", "gui info\nDebugAllFlag 1\n", {{"gui", 1}},
                     "## DebugAllFlag : 1\n"},
        CategoryCase{"DebugAllBeforeCategoryGivesDebug", "DebugAllFlag 1\ngui info\n", {{"gui", 0}},
                     "## DebugAllFlag : 1\n"},
        CategoryCase{"DebugAllIgnoresTheLevelName", "DebugAllFlag 1\ngui nonsense\n", {{"gui", 0}},
                     "## DebugAllFlag : 1\n"},
        CategoryCase{"DebugAllUnreadableIsZero", "DebugAllFlag abc\ngui info\n", {{"gui", 1}},
                     "## DebugAllFlag : abc\n"},
        CategoryCase{"DebugAllOutOfRangeIsZero", "DebugAllFlag 99999999999\ngui info\n", {{"gui", 1}},
                     "## DebugAllFlag : 99999999999\n"},
        CategoryCase{"DebugAllReadsLeadingDigits", "DebugAllFlag 2x\ngui info\n", {{"gui", 0}},
                     "## DebugAllFlag : 2x\n"},
        CategoryCase{"FirstLineForCategoryWins", "gui info\ngui debug\naudio error\n", {{"gui", 1}, {"audio", 4}},
                     ""},
        CategoryCase{"BlankThenHashIsACategory", " # info\n", {{"#", 1}}, ""},
        CategoryCase{"BlankThenHashWithUnknownLevel", "\t# hello\n", {{"#", 4}}, "Log level hello not existing.\n"},
        CategoryCase{"CommentsAndBlankLinesSkipped", "# gui debug\n//gui debug\n   \t \n\n\t\n", {}, ""},
        CategoryCase{"RunsOfBlanksSeparate", "gui \t  \t notice\n", {{"gui", 2}}, ""},
        CategoryCase{"CategoryAloneIsMalformed", "gui\n", {},
                     "## WARNING : this line is ignored as not well-formed gui\n"},
        CategoryCase{"ThreeWordsAreMalformed", "gui info extra\n", {},
                     "## WARNING : this line is ignored as not well-formed gui info extra\n"},
        CategoryCase{"KeyWithoutValueIsMalformed", "OutputFile\n", {},
                     "## WARNING : this line is ignored as not well-formed OutputFile\n"},
        CategoryCase{"PerfLinesSkippedSilently", "PERF_LOGGER\nPERF_HISTO 1 2 3\nPERF_X 1\n", {}, ""},
        CategoryCase{"WindowsLineEnds", "gui info\r\naudio warning\r\n", {{"gui", 1}, {"audio", 3}}, ""},
        CategoryCase{"LastLineWithoutLineFeed", "gui\tinfo", {{"gui", 1}}, ""},
        CategoryCase{"LevelNamesAreCaseSensitive", "Gui Info\n", {{"Gui", 4}}, "Log level Info not existing.\n"},
        CategoryCase{"AllLevelNames",
                     "a debug\nb info\nc notice\nd warning\ne error\nf except\ng assert\n",
                     {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"f", 5}, {"g", 6}},
                     ""},
        // The rest of a line past 255 characters is dropped, not read as a line.
        CategoryCase{"RestOfLongLineDropped", "a debug" + kLongPadding + "b c\nd info\n", {{"a", 0}, {"d", 1}}, ""},
        CategoryCase{"LongLineCutAt255", "cat" + std::string(250, ' ') + "information\n", {{"cat", 4}},
                     "Log level in not existing.\n"}),
    [](const auto& info) { return std::string(info.param.mName); });

TEST_F(LoggerTest, KeysEchoTheirValues)
{
    const CLog::LogConfiguration configuration = CLog::ReadConfiguration(WriteFile(
        "log.conf", "OutputFile run.log\nLogInRelease 1\nLogOutputColors 0\nCsvFormat 1\nExtendedFilename 0\n"
                    "DebugAllFlag 0\nLogRotate 0\n"));
    EXPECT_EQ("## OutputFile : run.log\n## LogInRelease : 1\n## LogOutputColors : 0\n## CsvFormat : 1\n"
              "## ExtendedFilename : 0\n## DebugAllFlag : 0\n## LogRotate : 0\n",
              TakeCaptured());
    EXPECT_EQ("run.log", configuration.mOutputFile);
    EXPECT_TRUE(configuration.mLogInRelease);
    EXPECT_FALSE(configuration.mColors);
    EXPECT_TRUE(configuration.mCsvFormat);
    EXPECT_FALSE(configuration.mExtendedFilename);
    EXPECT_EQ(0, configuration.mRotationCount);
    EXPECT_FALSE(configuration.mWritingToFile);
    EXPECT_TRUE(configuration.mCategoryThresholds.empty());
}

TEST_F(LoggerTest, DefaultsWhenFileMissingOrFolder)
{
    for (const std::string& path : {(mRoot / "absent.conf").string(), mRoot.string()})
    {
        const CLog::LogConfiguration configuration = CLog::ReadConfiguration(path);
        EXPECT_TRUE(configuration.mCategoryThresholds.empty());
        EXPECT_TRUE(configuration.mOutputFile.empty());
        EXPECT_EQ(0, configuration.mRotationCount);
        EXPECT_TRUE(configuration.mExtendedFilename);
        EXPECT_FALSE(configuration.mLogInRelease);
        EXPECT_TRUE(configuration.mColors);
        EXPECT_FALSE(configuration.mCsvFormat);
    }
    EXPECT_EQ("", TakeCaptured());
}

struct NumberCase
{
    const char* mName;
    const char* mContent;
    int32_t mRotation;
    bool mExtended;
    bool mLogInRelease;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.mName;
}


class NumberValues : public LoggerTest, public ::testing::WithParamInterface<NumberCase>
{
};

TEST_P(NumberValues, AreReadAsLeadingIntegers)
{
    const NumberCase& c = GetParam();
    const CLog::LogConfiguration configuration = CLog::ReadConfiguration(WriteFile("log.conf", c.mContent));
    EXPECT_EQ(c.mRotation, configuration.mRotationCount);
    EXPECT_EQ(c.mExtended, configuration.mExtendedFilename);
    EXPECT_EQ(c.mLogInRelease, configuration.mLogInRelease);
}

INSTANTIATE_TEST_SUITE_P(
    CLog, NumberValues,
    ::testing::Values(NumberCase{"RotateThenExtended", "LogRotate 2\nExtendedFilename 1\n", 2, false, false},
                      NumberCase{"ExtendedThenRotate", "ExtendedFilename 1\nLogRotate 2\n", 2, false, false},
                      NumberCase{"ExtendedOff", "ExtendedFilename 0\n", 0, false, false},
                      NumberCase{"ExtendedIgnoredWhileRotationNonZero", "LogRotate -2\nExtendedFilename 0\n", -2,
                                 true, false},
                      NumberCase{"TrailingTextIgnored", "LogInRelease 1abc\n", 0, true, true},
                      NumberCase{"NoDigitsIsZero", "LogInRelease abc\n", 0, true, false},
                      NumberCase{"NegativeIsOff", "LogInRelease -1\n", 0, true, false},
                      NumberCase{"PlusSign", "LogInRelease +3\n", 0, true, true},
                      NumberCase{"HugeRotationSaturates", "LogRotate 99999999999\n", INT32_MAX, false, false}),
    [](const auto& info) { return std::string(info.param.mName); });

TEST_F(LoggerTest, GarbageConfigurationNeverCrashes)
{
    std::mt19937 random(1234);
    std::string garbage;
    for (int i = 0; i < 200000; ++i)
        garbage.push_back(static_cast<char>(random() & 0xff));
    CLog::ReadConfiguration(WriteFile("garbage.conf", garbage));

    // One huge line without a line feed, and a line of zero bytes.
    CLog::ReadConfiguration(WriteFile("huge.conf", std::string(100000, 'x')));
    const CLog::LogConfiguration zeros =
        CLog::ReadConfiguration(WriteFile("zeros.conf", std::string("a\0b info\n", 9)));
    EXPECT_EQ(1u, zeros.mCategoryThresholds.count(std::string("a\0b", 3)));
}

// ---------------------------------------------------------------------------
// Level names

TEST_F(LoggerTest, LevelFromNameMatchesExactly)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"debug", 0}, {"info", 1}, {"notice", 2}, {"warning", 3}, {"error", 4}, {"except", 5}, {"assert", 6}};
    for (const auto& [name, level] : cases)
        EXPECT_EQ(level, CLog::LevelFromName(name)) << name;
    EXPECT_EQ("", TakeCaptured());

    for (const std::string name : {"Debug", "warn", "", "info "})
    {
        EXPECT_EQ(4, CLog::LevelFromName(name));
        EXPECT_EQ("Log level " + name + " not existing.\n", TakeCaptured());
    }
}

// ---------------------------------------------------------------------------
// Line layouts

std::string Padded(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

TEST_F(LoggerTest, PlainLineLayout)
{
    CLog* log = CLog::GetInstance();
    const std::string thread = Padded(std::to_string(Orvanta::Platform::CurrentThreadId()), 5);
    const std::string tail = " | T" + thread + " | gui         | warning | say \"hi\"\nnext\n";

    const std::string line = log->FormatLine("gui", CLog::kWarning, "say \"hi\"\nnext");
    ASSERT_GE(line.size(), 11u);
    const std::string milliseconds = line.substr(2, 9);
    EXPECT_TRUE(std::regex_match(milliseconds, std::regex(R"(\d+ *)"))) << line;
    EXPECT_EQ("| " + milliseconds + tail, line);

    // A longer category widens its column instead of being cut.
    const std::string wide = log->FormatLine("abcdefghijkl", CLog::kExcept, "x");
    EXPECT_NE(std::string::npos, wide.find(" | abcdefghijkl | except  | x\n")) << wide;
}

TEST_F(LoggerTest, CsvLineLayoutDoublesQuotes)
{
    CLog* log = CLog::GetInstance();
    const std::string line = log->FormatCsvLine("gui", CLog::kError, "say \"hi\", \"\"");
    const std::string expected =
        R"(\d+,)" + std::to_string(Orvanta::Platform::CurrentThreadId()) + R"(,gui,error,"say ""hi"", """""\n)";
    EXPECT_TRUE(std::regex_match(line, std::regex(expected))) << line;
}

TEST_F(LoggerTest, MillisecondsCountFromCreation)
{
    CLog* log = CLog::GetInstance();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto plain = LogTest::ParsePlainLine(log->FormatLine("t", CLog::kInfo, ""));
    ASSERT_TRUE(plain);
    const int milliseconds = std::stoi(plain->mMilliseconds);
    EXPECT_GE(milliseconds, 60);
    EXPECT_LT(milliseconds, 10000);
    const int csvMilliseconds = std::stoi(log->FormatCsvLine("t", CLog::kInfo, ""));
    EXPECT_GE(csvMilliseconds, milliseconds);
}

// ---------------------------------------------------------------------------
// When lines are written

TEST_F(LoggerTest, NothingWrittenWithoutConfiguration)
{
    LogTest::CapturingOutput sink;
    CLog* log = CLog::GetInstance();
    log->SetOutput(&sink);
    for (int32_t level = 0; level <= 6; ++level)
        EXPECT_FALSE(log->IsEnabled("gui", level));
    ORV_LOG("gui", CLog::kError, "nothing");
    CLog::LogText("gui", "nothing");
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_EQ("", TakeCaptured());
    EXPECT_TRUE(DesktopFiles().empty());
    log->SetOutput(nullptr);
}

TEST_F(LoggerTest, DebugAllFlagAloneDoesNotTurnLoggingOn)
{
    InitWith("DebugAllFlag 1\ngui debug\n");
    for (int32_t level = 0; level <= 6; ++level)
        EXPECT_FALSE(CLog::GetInstance()->IsEnabled("gui", level));
}

TEST_F(LoggerTest, UnconfiguredCategoryLogsFromWarningUp)
{
    InitWith("LogInRelease 1\ngui notice\n");
    CLog* log = CLog::GetInstance();
    for (int32_t level = 0; level <= 6; ++level)
    {
        EXPECT_EQ(level >= 3, log->IsEnabled("newcomer", level)) << level;
        EXPECT_EQ(level >= 2, log->IsEnabled("gui", level)) << level;
    }
    // Once added, a configuration change at run time applies to it.
    log->SetCategoryLevel("newcomer", CLog::kDebug);
    EXPECT_TRUE(log->IsEnabled("newcomer", CLog::kDebug));
}

TEST_F(LoggerTest, ConsoleLinesColouredByLevel)
{
    InitWith("LogInRelease 1\n");
    TakeCaptured();
    LogTest::CapturingOutput sink;
    CLog::GetInstance()->SetOutput(&sink);

    ORV_LOG("gui", CLog::kInfo, "hidden");
    ORV_LOG("gui", CLog::kWarning, "careful");
    ORV_LOG("gui", CLog::kError, "broken ", 42);
    CLog::LogText("gui", "text");

    const auto lines = sink.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("careful", LogTest::ParsePlainLine(lines[0])->mText);
    EXPECT_EQ("broken 42", LogTest::ParsePlainLine(lines[1])->mText);
    EXPECT_EQ("error", LogTest::ParsePlainLine(lines[2])->mLevel);
    EXPECT_EQ("text", LogTest::ParsePlainLine(lines[2])->mText);
    EXPECT_EQ("\x1b[1;33m" + lines[0] + "\x1b[0m" + "\x1b[1;31m" + lines[1] + "\x1b[0m" + "\x1b[1;31m" + lines[2] +
                  "\x1b[0m",
              TakeCaptured());
    CLog::GetInstance()->SetOutput(nullptr);
}

TEST_F(LoggerTest, ConsoleLinesWithoutColoursAndAsCsv)
{
    InitWith("LogInRelease 1\nLogOutputColors 0\nCsvFormat 1\n");
    TakeCaptured();
    ORV_LOG("gui", CLog::kExcept, "a \"b\"");
    const std::string expected =
        R"(\d+,)" + std::to_string(Orvanta::Platform::CurrentThreadId()) + R"(,gui,except,"a ""b"""\n)";
    const std::string written = TakeCaptured();
    EXPECT_TRUE(std::regex_match(written, std::regex(expected))) << written;
}

TEST_F(LoggerTest, SetCategoryLevelPrintsAndApplies)
{
    InitWith("LogInRelease 1\ngui error\n");
    TakeCaptured();
    CLog* log = CLog::GetInstance();
    log->SetCategoryLevel("gui", CLog::LevelFromName("debug"));
    log->SetCategoryLevel("fresh", CLog::kAssert);
    EXPECT_EQ("[LOG] Setting category gui to level debug\n[LOG] Setting category fresh to level assert\n",
              TakeCaptured());
    EXPECT_TRUE(log->IsEnabled("gui", CLog::kDebug));
    EXPECT_FALSE(log->IsEnabled("fresh", CLog::kExcept));

    // Reading a configuration again replaces run-time levels.
    InitWith("LogInRelease 1\ngui error\n");
    EXPECT_FALSE(log->IsEnabled("gui", CLog::kDebug));
    EXPECT_TRUE(log->IsEnabled("fresh", CLog::kExcept));
}

TEST_F(LoggerTest, InitLogMessagesForMissingOrEmptyPath)
{
    const std::string missing = (mRoot / "none.conf").string();
    Init(missing, "", true);
    EXPECT_EQ("Conf file " + missing + " not found.\n", TakeCaptured());
    Init(missing, "", false);
    EXPECT_EQ("", TakeCaptured());

    // An empty path keeps the categories read before.
    InitWith("LogInRelease 1\ngui debug\n");
    TakeCaptured();
    Init("");
    EXPECT_EQ("#### Log conf file empty.\n", TakeCaptured());
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("gui", CLog::kDebug));
}

// ---------------------------------------------------------------------------
// Log files

TEST_F(LoggerTest, BareFileNameGoesToDesktopWithCreationTime)
{
    InitWith("OutputFile x.log\n");
    const auto files = DesktopFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(x\.log_\d{4}_[A-Z][a-z]{2}_(_\d|\d\d)_\d\d-\d\d-\d\d)")))
        << files[0];
    const std::string path = (mDesktop / files[0]).string();
    EXPECT_EQ("## OutputFile : x.log\n#### Redirect stdout to file " + path + "\n", TakeCaptured());

    // An open file turns logging on by itself.
    ORV_LOG("gui", CLog::kInfo, "hidden");
    ORV_LOG("gui", CLog::kWarning, "hello");
    CLog::DestroyInstance();

    const std::string content = LogTest::ReadWholeFile(path);
    const std::string header = "#### Stdout redirected to file " + path + "\n";
    ASSERT_TRUE(content.starts_with(header)) << content;
    const auto line = LogTest::ParsePlainLine(content.substr(header.size()));
    ASSERT_TRUE(line) << content;
    EXPECT_EQ("gui", line->mCategory);
    EXPECT_EQ("warning", line->mLevel);
    EXPECT_EQ("hello", line->mText);

    // The logger gave std::cout its buffer back.
    std::cout << "after";
    EXPECT_EQ("after", TakeCaptured());
}

TEST_F(LoggerTest, BareFileNameWithoutDesktopGoesToCurrentFolder)
{
    std::filesystem::remove_all(mDesktop);
    const std::filesystem::path work = mRoot / "work";
    std::filesystem::create_directories(work);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);

    InitWith("OutputFile x.log\nExtendedFilename 0\n");
    ORV_LOG("gui", CLog::kError, "here");
    CLog::DestroyInstance();
    std::filesystem::current_path(previous);

    const std::string content = LogTest::ReadWholeFile(work / "x.log");
    EXPECT_NE(std::string::npos, content.find("| error   | here\n")) << content;
}

TEST_F(LoggerTest, RotationCyclesThroughNumberedFiles)
{
    std::filesystem::create_directories(mRoot / "logs");
    const std::string configuration =
        WriteFile("log.conf", "OutputFile " + (mRoot / "logs" / "log.txt").string() + "\nLogRotate 3\n");
    for (const int expected : {0, 1, 2, 0})
    {
        Init(configuration);
        ORV_LOG("gui", CLog::kError, "run ", expected);
        EXPECT_EQ(std::to_string(expected), LogTest::ReadWholeFile(mRoot / "logs" / "log_N.txt"));
        const std::string content =
            LogTest::ReadWholeFile(mRoot / "logs" / ("log_" + std::to_string(expected) + ".txt"));
        EXPECT_NE(std::string::npos, content.find("| run " + std::to_string(expected) + "\n")) << content;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mRoot / "logs"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"log_0.txt", "log_1.txt", "log_2.txt", "log_N.txt"}), names);
}

TEST_F(LoggerTest, RotationWithDotInFolderNameAppendsCounter)
{
    std::filesystem::create_directories(mRoot / "run.old");
    const std::string configuration =
        WriteFile("log.conf", "LogRotate 2\nOutputFile " + (mRoot / "run.old" / "app").string() + "\n");
    Init(configuration);
    Init(configuration);
    EXPECT_TRUE(std::filesystem::exists(mRoot / "run.old" / "app_0"));
    EXPECT_TRUE(std::filesystem::exists(mRoot / "run.old" / "app_1"));
    EXPECT_EQ("1", LogTest::ReadWholeFile(mRoot / "run.old" / "app_N"));
}

TEST_F(LoggerTest, RotationCounterFileContents)
{
    struct Case
    {
        const char* mStored;
        const char* mNext;
    };
    const Case cases[] = {{"1", "2"}, {"7", "2"}, {"abc", "0"}, {"", "0"}, {"-2", "2"},
                          {"99999999999999999999999", "0"}, {"9223372036854775807", "2"}};
    for (const Case& c : cases)
    {
        WriteFile("r/a_N.log", c.mStored);
        Init(WriteFile("log.conf", "OutputFile " + (mRoot / "r" / "a.log").string() + "\nLogRotate 3\n"));
        EXPECT_EQ(c.mNext, LogTest::ReadWholeFile(mRoot / "r" / "a_N.log")) << c.mStored;
        EXPECT_TRUE(std::filesystem::exists(mRoot / "r" / (std::string("a_") + c.mNext + ".log"))) << c.mStored;
    }
}

TEST_F(LoggerTest, MissingFolderMeansNoFile)
{
    InitWith("OutputFile " + (mRoot / "missing" / "x.log").string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(mRoot / "missing"));
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("gui", CLog::kAssert));
    EXPECT_EQ(std::string::npos, TakeCaptured().find("Redirect"));
}

TEST_F(LoggerTest, OutputFileArgumentReplacesConfiguredOne)
{
    const std::string chosen = (mRoot / "chosen.log").string();
    Init(WriteFile("log.conf", "OutputFile configured.log\nExtendedFilename 0\n"), chosen);
    EXPECT_TRUE(std::filesystem::exists(chosen));
    EXPECT_TRUE(DesktopFiles().empty());
}

TEST_F(LoggerTest, BackslashesSeparateFolders)
{
    std::filesystem::create_directories(mRoot / "logs");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(mRoot);
    InitWith("OutputFile logs\\b.log\nExtendedFilename 0\n");
    CLog::DestroyInstance();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(mRoot / "logs" / "b.log"));
}

TEST_F(LoggerTest, ReconfiguringWithoutFileGivesConsoleBack)
{
    const std::string first = (mRoot / "first.log").string();
    InitWith("OutputFile " + first + "\nExtendedFilename 0\n");
    ORV_LOG("gui", CLog::kError, "to file");
    TakeCaptured();

    InitWith("LogInRelease 1\nLogOutputColors 0\n");
    ORV_LOG("gui", CLog::kError, "to console");
    const std::string console = TakeCaptured();
    EXPECT_NE(std::string::npos, console.find("| to console\n")) << console;

    const std::string content = LogTest::ReadWholeFile(first);
    EXPECT_NE(std::string::npos, content.find("| to file\n"));
    EXPECT_EQ(std::string::npos, content.find("to console"));
}

TEST_F(LoggerTest, OpenFileStaysWhenInitialisedAgainWithoutConfiguration)
{
    const std::string first = (mRoot / "first.log").string();
    InitWith("OutputFile " + first + "\nExtendedFilename 0\n");
    Init("", (mRoot / "second.log").string());
    ORV_LOG("gui", CLog::kError, "still first");
    EXPECT_FALSE(std::filesystem::exists(mRoot / "second.log"));
    CLog::DestroyInstance();
    EXPECT_NE(std::string::npos, LogTest::ReadWholeFile(first).find("| still first\n"));
}

// ---------------------------------------------------------------------------
// Several threads

TEST_F(LoggerTest, ConcurrentLoggingWritesWholeLines)
{
    const std::string path = (mRoot / "threads.log").string();
    InitWith("LogInRelease 1\nOutputFile " + path + "\nExtendedFilename 0\nshared info\n");
    LogTest::CapturingOutput sink;
    CLog* log = CLog::GetInstance();
    log->SetOutput(&sink);

    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 300;
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; i < 1000 && !stop.load(); ++i)
        {
            log->SetCategoryLevel("shared", i % 2 == 0 ? CLog::kInfo : CLog::kDebug);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i)
            {
                // New categories are added while other threads look theirs up.
                const std::string category = "c" + std::to_string((t + i) % 37);
                ORV_LOG(category, CLog::kWarning, "thread ", t, " line ", i);
                ORV_LOG("shared", CLog::kInfo, "thread ", t, " shared ", i);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    stop = true;
    changer.join();
    log->SetOutput(nullptr);

    EXPECT_EQ(static_cast<size_t>(2 * kThreads * kLinesPerThread), sink.Lines().size());
    CLog::DestroyInstance();

    std::istringstream content(LogTest::ReadWholeFile(path));
    std::string line;
    std::getline(content, line);
    EXPECT_EQ("#### Stdout redirected to file " + path, line);
    int lines = 0;
    const std::regex text(R"(thread \d+ (line|shared) \d+)");
    const std::regex levelChange(R"(\[LOG\] Setting category shared to level (info|debug))");
    while (std::getline(content, line))
    {
        // The level changes print to the standard output, here the file.
        if (std::regex_match(line, levelChange))
            continue;
        const auto plain = LogTest::ParsePlainLine(line + "\n");
        ASSERT_TRUE(plain) << line;
        EXPECT_TRUE(std::regex_match(plain->mText, text)) << line;
        ++lines;
    }
    EXPECT_EQ(2 * kThreads * kLinesPerThread, lines);
}

} // namespace
