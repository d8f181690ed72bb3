#pragma once
// Temporary folders, fixture paths and log capture for the XML tests.

#include "basictools/CLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace Orvanta::XmlTest
{

inline std::string DataPath(const std::string& name)
{
    const char* root = std::getenv("DUSTLINE_TEST_DATA");
    return std::string(root ? root : "basictools/tests/data") + "/xml/" + name;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// A fresh folder removed with the object.
class TempFolder
{
public:
    TempFolder()
    {
        std::random_device device;
        mPath = std::filesystem::temp_directory_path() / ("dustline-xml-" + std::to_string(device()));
        std::filesystem::create_directories(mPath);
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(mPath, error);
    }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }
    const std::filesystem::path& Path() const { return mPath; }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mPath))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path mPath;
};

// Turns logging on (console output; unnamed categories from warning up) and keeps the lines.
class LogCapture : public CLog::Output
{
public:
    explicit LogCapture(const TempFolder& folder)
    {
        const std::filesystem::path configuration = folder / "log.conf";
        WriteBytes(configuration, "LogInRelease 1\nLogOutputColors 0\n");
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
    }
    void OutputLine(const std::string& line) override { mLines.push_back(line); }

    bool Contains(const std::string& text) const
    {
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> mLines;
};

} // namespace Orvanta::XmlTest
