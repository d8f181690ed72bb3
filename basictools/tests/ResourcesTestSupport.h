#pragma once
// Scaffolding for the resource, loader and library tests: a scratch home with
// its XDG folders, file helpers, and a line sink that records what the
// logger writes on "description".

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
#include <utility>
#include <vector>

namespace ResourcesTest
{

namespace fs = std::filesystem;

// A temporary folder that HOME and the XDG variables point at while it lives.
class ScopedHome
{
public:
    ScopedHome()
    {
        char pattern[] = "/tmp/dustline-res-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        mRoot = fs::canonical(pattern);
        Set("HOME", (mRoot / "home").string());
        Set("XDG_DATA_HOME", (mRoot / "xdg-data").string());
        Set("XDG_CONFIG_HOME", (mRoot / "xdg-config").string());
        Set("XDG_DESKTOP_DIR", (mRoot / "home/Desktop").string());
        Set("XDG_DOCUMENTS_DIR", (mRoot / "home/Documents").string());
        Set("XDG_PUBLICSHARE_DIR", (mRoot / "home/Public").string());
        Set("XDG_RUNTIME_DIR", (mRoot / "runtime").string());
        fs::create_directories(mRoot / "home");
    }

    ~ScopedHome()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
        {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const fs::path& Root() const { return mRoot; }
    fs::path DataHome() const { return mRoot / "xdg-data"; }

    void Set(const std::string& name, const std::string& value)
    {
        const char* previous = std::getenv(name.c_str());
        mSaved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    void Unset(const std::string& name)
    {
        const char* previous = std::getenv(name.c_str());
        mSaved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        unsetenv(name.c_str());
    }

private:
    fs::path mRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

inline void WriteFile(const fs::path& path, const std::string& content = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

// Changes the current folder for the lifetime of the object.
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder(const fs::path& folder) : mSaved(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCurrentFolder() { fs::current_path(mSaved); }

private:
    fs::path mSaved;
};

struct LoggedLine
{
    std::string mCategory;
    std::string mLevel;
    std::string mText;
};

// Turns logging on (a configuration with "LogInRelease 1" that sets
// "description" to debug) and records each line; the console output is kept
// out of the test's own output. Destroys the logger when done.
class LogCapture : public CLog::Output
{
public:
    explicit LogCapture(const fs::path& folder)
    {
        CLog::DestroyInstance();
        const fs::path configuration = folder / "capture-log.conf";
        WriteFile(configuration, "LogInRelease 1\nLogOutputColors 0\ndescription debug\n");
        mSavedCout = std::cout.rdbuf(mConsole.rdbuf());
        CLog* log = CLog::GetInstance();
        {
            std::lock_guard<std::mutex> lock(log->GetLock());
            log->InitLog(configuration.string(), "", false);
        }
        log->SetOutput(this);
    }

    ~LogCapture() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        std::cout.rdbuf(mSavedCout);
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void OutputLine(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }

    // The recorded lines of one category.
    std::vector<LoggedLine> Lines(const std::string& category = "description")
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<LoggedLine> result;
        for (const std::string& line : mLines)
            if (auto parsed = Parse(line); parsed && parsed->mCategory == category)
                result.push_back(*parsed);
        return result;
    }

    // How many lines of the category carry exactly this level and text.
    int Count(const std::string& level, const std::string& text, const std::string& category = "description")
    {
        int count = 0;
        for (const LoggedLine& line : Lines(category))
            if (line.mLevel == level && line.mText == text)
                ++count;
        return count;
    }

    // How many lines of the category have a text that begins with prefix.
    int CountStartingWith(const std::string& prefix, const std::string& category = "description")
    {
        int count = 0;
        for (const LoggedLine& line : Lines(category))
            if (line.mText.rfind(prefix, 0) == 0)
                ++count;
        return count;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    static std::string TrimRight(const std::string& text)
    {
        const size_t end = text.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }

    // "| ms | Ttid | category | level | text\n"
    static std::optional<LoggedLine> Parse(const std::string& line)
    {
        if (line.rfind("| ", 0) != 0 || line.empty() || line.back() != '\n')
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
        return LoggedLine{TrimRight(fields[2]), TrimRight(fields[3]), line.substr(position, line.size() - position - 1)};
    }

    std::mutex mMutex;
    std::vector<std::string> mLines;
    std::ostringstream mConsole;
    std::streambuf* mSavedCout = nullptr;
};

} // namespace ResourcesTest
