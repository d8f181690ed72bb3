#pragma once
// Turns this test binary's logger on (a scratch home and "log.conf" with
// "LogInRelease 1") and collects the texts of its lines through a line sink.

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

namespace ProcessorTest
{

class LineSink : public CLog::Output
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

    // The text of each line: what follows the level field's " | ".
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (std::string line : Lines())
        {
            size_t position = 0;
            for (int field = 0; field < 4 && position != std::string::npos; ++field)
            {
                position = line.find(" | ", position);
                if (position != std::string::npos)
                    position += 3;
            }
            if (position == std::string::npos)
                continue;
            std::string text = line.substr(position);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            texts.push_back(text);
        }
        return texts;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

class LogCapture
{
public:
    // configured = false leaves the logger as the library finds it: unconfigured.
    explicit LogCapture(bool configured = true)
    {
        char pattern[] = "/tmp/dustline-processor-log-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "no scratch folder";
        mRoot = pattern;
        SaveAndSet("HOME", mRoot.string());
        SaveAndSet("XDG_DESKTOP_DIR", (mRoot / "Desktop").string());
        mSavedCout = std::cout.rdbuf(mCaptured.rdbuf());
        CLog::DestroyInstance();
        if (configured)
        {
            const std::filesystem::path configuration = mRoot / "log.conf";
            std::ofstream(configuration) << "LogInRelease 1\nLogOutputColors 0\n";
            CLog* log = CLog::GetInstance();
            std::lock_guard<std::mutex> lock(log->GetLock());
            log->InitLog(configuration.string(), "", false);
        }
        CLog::GetInstance()->SetOutput(&mSink);
    }

    ~LogCapture()
    {
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        std::cout.rdbuf(mSavedCout);
        for (const auto& [name, value] : mSaved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    std::vector<std::string> Texts() { return mSink.Texts(); }

private:
    void SaveAndSet(const std::string& name, const std::string& value)
    {
        const char* previous = std::getenv(name.c_str());
        mSaved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path mRoot;
    std::ostringstream mCaptured;
    std::streambuf* mSavedCout = nullptr;
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
    LineSink mSink;
};

} // namespace ProcessorTest
