// A shared library that carries its own copy of basictools, for the tests
// that check each library keeps its own logger.

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT void* ProbeLoggerInstance()
{
    return CLog::GetInstance();
}

PROBE_EXPORT void ProbeInitLog(const char* configurationPath)
{
    CLog* log = CLog::GetInstance();
    std::lock_guard<std::mutex> lock(log->GetLock());
    log->InitLog(configurationPath, "", false);
}

PROBE_EXPORT bool ProbeIsEnabled(const char* category, int level)
{
    return CLog::GetInstance()->IsEnabled(category, level);
}

PROBE_EXPORT void ProbeLog(const char* category, int level, const char* text)
{
    ORV_LOG(category, level, text);
}
