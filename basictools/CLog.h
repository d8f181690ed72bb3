#pragma once
// Process-wide category logger configured by "log.conf".

#include "CSingleton.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

class CLog : public CSingleton<CLog>
{
public:
    enum Level : int32_t
    {
        kDebug = 0,
        kInfo = 1,
        kNotice = 2,
        kWarning = 3,
        kError = 4,
        kExcept = 5,
        kAssert = 6,
    };

    // Line sink: receives every written line, final line feed included.
    class Output
    {
    public:
        virtual void OutputLine(const std::string& line) = 0;
        virtual ~Output() = default;
    };

    struct LogConfiguration
    {
        std::map<std::string, int32_t, std::less<>> mCategoryThresholds;
        std::string mOutputFile;
        int32_t mRotationCount = 0;
        bool mExtendedFilename = true;
        bool mLogInRelease = false;
        bool mColors = true;
        bool mWritingToFile = false;
        bool mCsvFormat = false;
        std::fstream mFileStream;
    };

    ~CLog() override;

    static CLog* GetInstance() { return Instance(); }
    static void DestroyInstance() { CSingleton<CLog>::DestroyInstance(); }

    // The caller holds GetLock().
    void InitLog(const std::string& configurationPath, const std::string& outputFile, bool verbose);
    static LogConfiguration ReadConfiguration(const std::string& path);
    void OpenOutputFile(std::string& outputFile, bool extendedFilename, int32_t rotationCount);

    static int32_t LevelFromName(std::string_view name);
    static const char* LevelName(int32_t level);

    void SetCategoryLevel(std::string_view category, int32_t level);
    bool IsEnabled(std::string_view category, int32_t level);

    std::string FormatLine(std::string_view category, int32_t level, std::string_view text) const;
    std::string FormatCsvLine(std::string_view category, int32_t level, std::string_view text) const;
    void Write(std::string_view category, int32_t level, std::string_view text);

    static void LogText(const char* category, const char* message);

    std::mutex& GetLock() { return mLock; }
    void SetOutput(Output* output) { mOutput.store(output, std::memory_order_release); }
    Output* GetOutput() const { return mOutput.load(std::memory_order_acquire); }

protected:
    CLog();
    friend class CSingleton<CLog>;

private:
    // Closes the log file and gives std::cout back the buffer it had before.
    void CloseOutputFile();
    void UpdateLoggingOn();

    int32_t mConsoleAttached = 0;
    std::atomic<Output*> mOutput{nullptr};
    uint8_t mCategoryWidth = 11;
    LogConfiguration mConfiguration;
    int64_t mStartTime = 0;
    std::mutex mLock;
    // Guards the thresholds: lookups share it, additions and changes own it.
    std::shared_mutex mThresholdLock;
    // Log in release or writing to file, readable without a lock.
    std::atomic<bool> mLoggingOn{false};
    std::streambuf* mSavedCoutBuffer = nullptr;
};
