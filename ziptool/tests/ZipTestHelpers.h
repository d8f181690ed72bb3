#pragma once
// Shared helpers of the ZIP container tests: archive bytes, temporary files
// and a logger that records its lines.

#include "basictools/CLog.h"
#include "ziptool/src/ZipFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace ziptest
{

inline std::string WriteArchive(const zip::ZipFile& archive)
{
    std::ostringstream output;
    archive.Write(output);
    return output.str();
}

inline zip::ZipFile ReadArchive(const std::string& bytes)
{
    std::istringstream input(bytes);
    return zip::ZipFile(input);
}

inline bool Add(zip::ZipFile& archive, const std::string& name, const std::string& bytes)
{
    std::istringstream input(bytes);
    return archive.AddFile(name, input);
}

inline uint32_t Read32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

inline uint16_t Read16At(const std::string& bytes, size_t offset)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                 (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
}

inline void Patch16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<char>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

inline void Patch32(std::string& bytes, size_t offset, uint32_t value)
{
    Patch16(bytes, offset, static_cast<uint16_t>(value & 0xFFFF));
    Patch16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

inline std::string TestDataPath(const std::string& name)
{
    const char* folder = std::getenv("DUSTLINE_TEST_DATA");
    return std::string(folder ? folder : ".") + "/" + name;
}

inline std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ziptool-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// Switches logging on for one test and keeps every written line.
class LogCapture : public CLog::Output
{
public:
    LogCapture()
    {
        const std::filesystem::path configuration = mFolder.Path() / "log.conf";
        std::ofstream(configuration) << "LogInRelease 1\nLogOutputColors 0\n";
        CLog* log = CLog::GetInstance();
        {
            std::lock_guard lock(log->GetLock());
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

    bool HasLine(const std::string& category, const std::string& level, const std::string& text) const
    {
        for (const std::string& line : mLines)
            if (line.find(category) != std::string::npos && line.find(level) != std::string::npos &&
                line.find(text) != std::string::npos)
                return true;
        return false;
    }

    const std::vector<std::string>& Lines() const { return mLines; }

private:
    TemporaryFolder mFolder;
    std::vector<std::string> mLines;
};

} // namespace ziptest
