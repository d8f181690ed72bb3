#include "basictools/CLog.h"

#include "basictools/LogStatements.h"
#include "basictools/PathTools.h"
#include "platform/win32/Console.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/ThreadId.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <vector>

namespace
{

const char* const kLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
constexpr int32_t kLevelCount = 7;

// Longest configuration line kept; the rest of a longer line is dropped.
constexpr size_t kMaxLineLength = 255;
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerSecond = 10000000;

// Every insertion into std::cout by the logger, and every change of its
// buffer, happens under this lock: a redirected std::cout writes into a
// file buffer, which does not guard itself against concurrent writers.
std::mutex gStandardOutputLock;

void Print(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gStandardOutputLock);
    std::cout << text;
}

void PrintLine(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gStandardOutputLock);
    std::cout << text << std::endl;
}

int64_t NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool CanOpenForReading(const std::string& path)
{
    if (IsDirectory(path))
        return false;
    std::ifstream file(path);
    return file.is_open();
}

// Reads one line without its line feed; characters past kMaxLineLength are
// dropped. False at the end of the file.
bool ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    bool readSomething = false;
    char c;
    while (in.get(c))
    {
        readSomething = true;
        if (c == '\n')
            break;
        if (line.size() < kMaxLineLength)
            line.push_back(c);
    }
    return readSomething;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::vector<std::string> SplitAtBlanks(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t position = 0;
    while (position < line.size())
    {
        while (position < line.size() && IsBlank(line[position]))
            ++position;
        const size_t start = position;
        while (position < line.size() && !IsBlank(line[position]))
            ++position;
        if (position > start)
            tokens.push_back(line.substr(start, position - start));
    }
    return tokens;
}

// Optional sign and leading digits; anything else counts as 0. Values
// beyond the 32-bit range saturate.
int32_t ParseLeadingInteger(std::string_view text)
{
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
        value = std::min(value * 10 + (text[position] - '0'), kLimit);
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A decimal number that must be readable and in range, else 0.
int32_t ParseStrictInteger(std::string_view text)
{
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// Where the rotation counter goes: before the extension, unless the last dot
// belongs to a folder name.
size_t InsertionPoint(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return name.size();
    return dot;
}

// The creation time as in 2026_Dec_16_13-24-16, from the C library's text
// form "Wed Dec 16 13:24:16 2026".
std::string CreationTimeSuffix(int64_t startTicks)
{
    const std::time_t seconds = static_cast<std::time_t>(startTicks / kTicksPerSecond);
    char buffer[64] = {};
    if (!ctime_r(&seconds, buffer))
        return {};
    std::string text;
    for (const char* c = buffer; *c; ++c)
    {
        if (*c == '\n')
            continue;
        text.push_back(*c == ' ' ? '_' : (*c == ':' ? '-' : *c));
    }
    const size_t lastSeparator = text.rfind('_');
    if (lastSeparator == std::string::npos || text.size() < 5)
        return text;
    const std::string year = text.substr(lastSeparator + 1);
    text.resize(text.size() - 5);
    const size_t firstSeparator = text.find('_');
    return year + (firstSeparator == std::string::npos ? std::string() : text.substr(firstSeparator));
}

void AppendPadded(std::string& out, std::string_view value, size_t width)
{
    out += value;
    if (value.size() < width)
        out.append(width - value.size(), ' ');
}

} // namespace

CLog::CLog()
{
    std::cout.clear();
    mStartTime = NowTicks();
}

CLog::~CLog()
{
    if (mConsoleAttached != 0)
        Orvanta::Platform::ReleaseConsole();
    CloseOutputFile();
}

void CLog::CloseOutputFile()
{
    {
        std::lock_guard<std::mutex> lock(gStandardOutputLock);
        if (mSavedCoutBuffer)
        {
            // Only when std::cout still writes into our file.
            if (std::cout.rdbuf() == mConfiguration.mFileStream.rdbuf())
                std::cout.rdbuf(mSavedCoutBuffer);
            mSavedCoutBuffer = nullptr;
        }
        if (mConfiguration.mFileStream.is_open())
            mConfiguration.mFileStream.close();
        mConfiguration.mWritingToFile = false;
    }
    UpdateLoggingOn();
}

void CLog::UpdateLoggingOn()
{
    mLoggingOn.store(mConfiguration.mLogInRelease || mConfiguration.mWritingToFile, std::memory_order_release);
}

void CLog::InitLog(const std::string& configurationPath, const std::string& outputFile, bool verbose)
{
    if (!configurationPath.empty())
    {
        {
            std::lock_guard<std::mutex> lock(gStandardOutputLock);
            std::cout.setf(std::ios::left, std::ios::adjustfield);
        }
        if (CanOpenForReading(configurationPath))
        {
            // The echo lines of the new configuration go to the console, not
            // into the file that is being replaced.
            CloseOutputFile();
            LogConfiguration configuration = ReadConfiguration(configurationPath);
            {
                std::unique_lock<std::shared_mutex> thresholds(mThresholdLock);
                std::lock_guard<std::mutex> output(gStandardOutputLock);
                mConfiguration = std::move(configuration);
            }
            UpdateLoggingOn();

            if (mConfiguration.mLogInRelease && mConsoleAttached == 0)
            {
                Orvanta::Platform::OutputDebugText("InitLog");
                const bool attached =
                    Orvanta::Platform::AttachParentConsole() || Orvanta::Platform::AllocateConsole();
                mConsoleAttached = attached ? 1 : 0;
                Orvanta::Platform::EnableVirtualTerminalOutput();
                if (mConsoleAttached != 0)
                    Orvanta::Platform::ReopenStandardStreamsOnConsole();
            }
        }
        else if (verbose)
        {
            PrintLine("Conf file " + configurationPath + " not found.");
        }
    }
    else
    {
        PrintLine("#### Log conf file empty.");
    }

    // An open log file stays the log file: the stream cannot hold a second one.
    if (!outputFile.empty() && !mConfiguration.mFileStream.is_open())
        mConfiguration.mOutputFile = outputFile;

    OpenOutputFile(mConfiguration.mOutputFile, mConfiguration.mExtendedFilename, mConfiguration.mRotationCount);
}

CLog::LogConfiguration CLog::ReadConfiguration(const std::string& path)
{
    LogConfiguration configuration;
    int32_t debugAll = 0;

    if (IsDirectory(path))
        return configuration;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return configuration;

    std::string line;
    while (ReadLine(file, line))
    {
        std::erase_if(line, [](char c) { return c == '\n' || c == '\r'; });

        if (std::all_of(line.begin(), line.end(), IsBlank))
            continue;
        if (line.starts_with("//") || line.starts_with('#'))
            continue;

        const std::vector<std::string> tokens = SplitAtBlanks(line);
        if (tokens.front().starts_with("PERF_"))
            continue;
        if (tokens.size() != 2)
        {
            PrintLine("## WARNING : this line is ignored as not well-formed " + line);
            continue;
        }

        const std::string& key = tokens[0];
        const std::string& value = tokens[1];
        if (key == "OutputFile")
        {
            PrintLine("## OutputFile : " + value);
            configuration.mOutputFile = value;
        }
        else if (key == "ExtendedFilename")
        {
            PrintLine("## ExtendedFilename : " + value);
            if (configuration.mRotationCount == 0)
                configuration.mExtendedFilename = ParseLeadingInteger(value) > 0;
        }
        else if (key == "LogRotate")
        {
            PrintLine("## LogRotate : " + value);
            configuration.mRotationCount = ParseLeadingInteger(value);
            if (configuration.mRotationCount > 0)
                configuration.mExtendedFilename = false;
        }
        else if (key == "LogInRelease")
        {
            PrintLine("## LogInRelease : " + value);
            configuration.mLogInRelease = ParseLeadingInteger(value) > 0;
        }
        else if (key == "LogOutputColors")
        {
            PrintLine("## LogOutputColors : " + value);
            configuration.mColors = ParseLeadingInteger(value) > 0;
        }
        else if (key == "DebugAllFlag")
        {
            PrintLine("## DebugAllFlag : " + value);
            debugAll = ParseStrictInteger(value);
        }
        else if (key == "CsvFormat")
        {
            PrintLine("## CsvFormat : " + value);
            configuration.mCsvFormat = ParseLeadingInteger(value) > 0;
        }
        else
        {
            const int32_t level = debugAll > 0 ? kDebug : LevelFromName(value);
            configuration.mCategoryThresholds.try_emplace(key, level);
        }
    }
    return configuration;
}

void CLog::OpenOutputFile(std::string& outputFile, bool extendedFilename, int32_t rotationCount)
{
    if (outputFile.empty() || mConfiguration.mFileStream.is_open())
        return;

    std::replace(outputFile.begin(), outputFile.end(), '\\', '/');
    if (outputFile.find('/') == std::string::npos)
    {
        // A bare name goes to the Desktop; without one, to the current folder
        // rather than to the root of the file system.
        std::string desktop;
        if (Orvanta::GetKnownFolderPath(Orvanta::Platform::KnownFolder::Desktop, desktop) && IsDirectory(desktop))
            outputFile = desktop + "/" + outputFile;
    }

    const size_t insertionPoint = InsertionPoint(outputFile);
    if (rotationCount > 0)
    {
        std::string counterFile = outputFile;
        counterFile.insert(insertionPoint, "_N");

        int64_t counter = 0;
        {
            std::ifstream in(counterFile);
            int64_t previous = 0;
            if (in.is_open() && (in >> previous))
            {
                // Same as (previous + 1) modulo the count, without overflow and
                // never negative.
                counter = (previous % rotationCount + 1) % rotationCount;
                if (counter < 0)
                    counter += rotationCount;
            }
        }
        {
            std::ofstream out(counterFile, std::ios::out | std::ios::trunc);
            if (out.is_open())
                out << counter;
        }
        outputFile.insert(insertionPoint, "_" + std::to_string(counter));
    }
    else if (extendedFilename)
    {
        outputFile += "_" + CreationTimeSuffix(mStartTime);
    }

    std::fstream file(outputFile, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return;

    PrintLine("#### Redirect stdout to file " + outputFile);
    {
        std::lock_guard<std::mutex> lock(gStandardOutputLock);
        mConfiguration.mFileStream = std::move(file);
        mConfiguration.mWritingToFile = true;
        mSavedCoutBuffer = std::cout.rdbuf(mConfiguration.mFileStream.rdbuf());
        std::cout << "#### Stdout redirected to file " << outputFile << std::endl;
    }
    UpdateLoggingOn();
}

const char* CLog::LevelName(int32_t level)
{
    return (level >= 0 && level < kLevelCount) ? kLevelNames[level] : "";
}

int32_t CLog::LevelFromName(std::string_view name)
{
    for (int32_t i = 0; i < kLevelCount; ++i)
        if (name == kLevelNames[i])
            return i;
    Print("Log level " + std::string(name) + " not existing.\n");
    return kError;
}

void CLog::SetCategoryLevel(std::string_view category, int32_t level)
{
    std::lock_guard<std::mutex> lock(mLock);
    Print("[LOG] Setting category " + std::string(category) + " to level " + LevelName(level) + "\n");
    std::unique_lock<std::shared_mutex> thresholds(mThresholdLock);
    auto found = mConfiguration.mCategoryThresholds.find(category);
    if (found != mConfiguration.mCategoryThresholds.end())
        found->second = level;
    else
        mConfiguration.mCategoryThresholds.emplace(std::string(category), level);
}

bool CLog::IsEnabled(std::string_view category, int32_t level)
{
    if (!mLoggingOn.load(std::memory_order_acquire))
        return false;
    {
        std::shared_lock<std::shared_mutex> thresholds(mThresholdLock);
        const auto found = mConfiguration.mCategoryThresholds.find(category);
        if (found != mConfiguration.mCategoryThresholds.end())
            return level >= found->second;
    }
    // Another thread may have added it meanwhile: the first addition stands.
    std::unique_lock<std::shared_mutex> thresholds(mThresholdLock);
    const auto [entry, added] = mConfiguration.mCategoryThresholds.try_emplace(std::string(category), kWarning);
    return level >= entry->second;
}

std::string CLog::FormatLine(std::string_view category, int32_t level, std::string_view text) const
{
    const auto milliseconds = static_cast<int32_t>((NowTicks() - mStartTime) / kTicksPerMillisecond);
    std::string line;
    line.reserve(48 + category.size() + text.size());
    line += "| ";
    AppendPadded(line, std::to_string(milliseconds), 9);
    line += " | T";
    AppendPadded(line, std::to_string(Orvanta::Platform::CurrentThreadId()), 5);
    line += " | ";
    AppendPadded(line, category, mCategoryWidth);
    line += " | ";
    AppendPadded(line, LevelName(level), 7);
    line += " | ";
    line += text;
    line += '\n';
    return line;
}

std::string CLog::FormatCsvLine(std::string_view category, int32_t level, std::string_view text) const
{
    const int64_t milliseconds = (NowTicks() - mStartTime) / kTicksPerMillisecond;
    std::string line;
    line.reserve(48 + category.size() + text.size());
    line += std::to_string(milliseconds);
    line += ',';
    line += std::to_string(Orvanta::Platform::CurrentThreadId());
    line += ',';
    line += category;
    line += ',';
    line += LevelName(level);
    line += ",\"";
    for (const char c : text)
    {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += "\"\n";
    return line;
}

void CLog::Write(std::string_view category, int32_t level, std::string_view text)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(gStandardOutputLock);
        line = mConfiguration.mCsvFormat ? FormatCsvLine(category, level, text) : FormatLine(category, level, text);
        if (mConfiguration.mFileStream.is_open())
        {
            std::cout << line;
            std::cout.flush();
        }
        else if (mConfiguration.mLogInRelease)
        {
            const bool colors = mConfiguration.mColors;
            if (colors && level == kWarning)
                std::cout << "\x1b[1;33m";
            else if (colors && level == kError)
                std::cout << "\x1b[1;31m";
            std::cout << line;
            if (colors)
                std::cout << "\x1b[0m";
            std::cout.flush();
        }
    }
    // Outside the lock: the editor's sink waits for its own thread's lock.
    if (Output* output = GetOutput())
        output->OutputLine(line);
}

void CLog::LogText(const char* category, const char* message)
{
    Orvanta::LogDetail::Log(std::string_view(category ? category : ""), kError, message ? message : "");
}
