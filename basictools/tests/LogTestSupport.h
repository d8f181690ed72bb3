#pragma once
// Scaffolding for the logger tests: a scratch home and Desktop folder,
// std::cout captured, a fresh logger per test, and a capturing line sink.

#include "basictools/CLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace LogTest
{

class CapturingOutput : public CLog::Output
{
public:
    void OutputLine(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

// The fields of a plain line: milliseconds, thread, category, level, text.
struct PlainLine
{
    std::string mMilliseconds;
    std::string mThread;
    std::string mCategory;
    std::string mLevel;
    std::string mText;
};

inline std::string Trim(const std::string& text)
{
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

inline std::optional<PlainLine> ParsePlainLine(const std::string& line)
{
    if (!line.starts_with("| ") || !line.ends_with("\n"))
        return std::nullopt;
    std::vector<std::string> fields;
    size_t position = 2;
    for (int i = 0; i < 4; ++i)
    {
        const size_t separator = line.find(" | ", position);
        if (separator == std::string::npos)
            return std::nullopt;
        fields.push_back(line.substr(position, separator - position));
        position = separator + 3;
    }
    if (!fields[1].starts_with("T"))
        return std::nullopt;
    return PlainLine{Trim(fields[0]), Trim(fields[1].substr(1)), Trim(fields[2]), Trim(fields[3]),
                     line.substr(position, line.size() - position - 1)};
}

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dustline-log-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        mRoot = pattern;
        mDesktop = mRoot / "Desktop";
        std::filesystem::create_directories(mDesktop);
        SaveAndSet("HOME", mRoot.string());
        SaveAndSet("XDG_DESKTOP_DIR", mDesktop.string());
        mSavedCoutBuffer = std::cout.rdbuf(mCaptured.rdbuf());
        mSavedCoutFlags = std::cout.flags();
        CLog::DestroyInstance();
    }

    void TearDown() override
    {
        CLog::DestroyInstance();
        std::cout.rdbuf(mSavedCoutBuffer);
        std::cout.flags(mSavedCoutFlags);
        for (const auto& [name, value] : mSavedEnvironment)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = mRoot / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
        return path.string();
    }

    static void Init(const std::string& configurationPath, const std::string& outputFile = "", bool verbose = true)
    {
        CLog* log = CLog::GetInstance();
        std::lock_guard<std::mutex> lock(log->GetLock());
        log->InitLog(configurationPath, outputFile, verbose);
    }

    // Writes a configuration file and initialises the logger from it.
    void InitWith(const std::string& content)
    {
        Init(WriteFile("log.conf", content));
    }

    std::string TakeCaptured()
    {
        std::string text = mCaptured.str();
        mCaptured.str({});
        return text;
    }

    std::vector<std::string> DesktopFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mDesktop))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path mRoot;
    std::filesystem::path mDesktop;
    std::ostringstream mCaptured;

private:
    void SaveAndSet(const std::string& name, const std::string& value)
    {
        const char* previous = std::getenv(name.c_str());
        mSavedEnvironment.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::streambuf* mSavedCoutBuffer = nullptr;
    std::ios::fmtflags mSavedCoutFlags{};
    std::vector<std::pair<std::string, std::optional<std::string>>> mSavedEnvironment;
};

} // namespace LogTest
