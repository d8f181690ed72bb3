#include "CLog.h"

#include <iostream>

// Minimal logger: configuration, files and formats still to come.

CLog::CLog() = default;
CLog::~CLog() = default;

void CLog::InitLog(const std::string&, const std::string&, bool) {}

CLog::LogConfiguration CLog::ReadConfiguration(const std::string&)
{
    return {};
}

void CLog::OpenOutputFile(std::string&, bool, int32_t) {}

static const char* const kLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};

const char* CLog::LevelName(int32_t level)
{
    return (level >= 0 && level <= 6) ? kLevelNames[level] : "";
}

int32_t CLog::LevelFromName(std::string_view name)
{
    for (int32_t i = 0; i < 7; ++i)
        if (name == kLevelNames[i])
            return i;
    return kError;
}

void CLog::SetCategoryLevel(std::string_view category, int32_t level)
{
    std::unique_lock lock(mThresholdLock);
    mConfiguration.mCategoryThresholds[std::string(category)] = level;
}

bool CLog::IsEnabled(std::string_view, int32_t)
{
    return false;
}

std::string CLog::FormatLine(std::string_view category, int32_t level, std::string_view text) const
{
    return std::string(category) + " | " + LevelName(level) + " | " + std::string(text) + "\n";
}

std::string CLog::FormatCsvLine(std::string_view category, int32_t level, std::string_view text) const
{
    return FormatLine(category, level, text);
}

void CLog::Write(std::string_view category, int32_t level, std::string_view text)
{
    const std::string line = FormatLine(category, level, text);
    if (mOutput)
        mOutput->OutputLine(line);
}

void CLog::LogText(const char*, const char*) {}
