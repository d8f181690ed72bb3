#pragma once
// Performance logger: collects stage durations from measures and prints their
// statistics every report period from its own "PerfLogger" thread.

#include "CRefCountedSingleton.h"
#include "CSingleton.h"
#include "PerfLoggerConf.h"
#include "PerfMeasure.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Orvanta
{

class PerfLogger : public CRefCountedSingleton<PerfLogger>, public CSingleton<PerfLogger>, public PerfLoggerConf
{
public:
    ~PerfLogger() override;

    // Creates the logger on first use; the measure keeps it alive.
    static std::unique_ptr<PerfMeasure> CreateMeasure(std::vector<std::string> stageNames);

private:
    friend class CSingleton<PerfLogger>;
    friend class PerfMeasure;
    friend struct PerfLoggerTestAccess;

    PerfLogger();

    void StartReportingThread();
    void ReportingLoop();
    // One report: swap the statistics buffers, let the recorders leave the
    // old one, then print it.
    void ReportCycle();
    void RemoveMeasure(PerfMeasure* measure);

    int64_t mReportPeriod = 2000;
    std::thread mReportingThread;
    std::atomic<bool> mStopRequested{false};
    std::atomic<int> mCurrentBuffer{0};
    std::mutex mLock;
    std::list<PerfMeasure*> mMeasures;

    // Lets a stop end the period's wait at once.
    std::mutex mWakeLock;
    std::condition_variable mWakeCondition;
    bool mWakeRequested = false;
};

} // namespace Orvanta
