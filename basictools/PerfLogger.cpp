#include "basictools/PerfLogger.h"

#include "basictools/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>

namespace Orvanta
{

PerfLogger::PerfLogger()
{
    LoadConfiguration();
}

PerfLogger::~PerfLogger()
{
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
        mStopRequested = true;
    }
    mWakeCondition.notify_all();
    if (mReportingThread.joinable())
        mReportingThread.join();
}

std::unique_ptr<PerfMeasure> PerfLogger::CreateMeasure(std::vector<std::string> stageNames)
{
    Ref ref;
    PerfLogger& logger = *ref;

    int32_t histogramStage = -1;
    if (!logger.mHistoStage.empty())
    {
        const auto found = std::find(stageNames.begin(), stageNames.end(), logger.mHistoStage);
        if (found != stageNames.end())
            histogramStage = static_cast<int32_t>(found - stageNames.begin());
    }

    std::unique_ptr<PerfMeasure> measure(new PerfMeasure(std::move(stageNames), logger));
    std::lock_guard<std::mutex> lock(logger.mLock);
    logger.mMeasures.push_back(measure.get());
    if (logger.mMeasures.size() == 1)
        logger.StartReportingThread();
    if (histogramStage >= 0)
        measure->SwitchHistogramOn(histogramStage, logger);
    return measure;
}

void PerfLogger::RemoveMeasure(PerfMeasure* measure)
{
    std::lock_guard<std::mutex> lock(mLock);
    mMeasures.remove(measure);
}

// Called under mLock. A stop is only requested by the destructor, so a
// running thread is simply kept.
void PerfLogger::StartReportingThread()
{
    if (mReportingThread.joinable())
        return;
    if (mEnabled && mReportPeriod != 0)
    {
        mStopRequested = false;
        mReportingThread = std::thread(&PerfLogger::ReportingLoop, this);
    }
}

void PerfLogger::ReportingLoop()
{
    SetCurrentThreadName("PerfLogger");
    while (!mStopRequested)
    {
        ReportCycle();
        std::unique_lock<std::mutex> lock(mWakeLock);
        mWakeCondition.wait_for(lock, std::chrono::milliseconds(mReportPeriod),
                                [this] { return mStopRequested.load() || mWakeRequested; });
        mWakeRequested = false;
    }
}

void PerfLogger::ReportCycle()
{
    int oldBuffer = 0;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const int nextBuffer = 1 - mCurrentBuffer.load();
        for (PerfMeasure* measure : mMeasures)
            measure->ResetBuffer(nextBuffer);
        oldBuffer = mCurrentBuffer.exchange(nextBuffer);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::lock_guard<std::mutex> lock(mLock);
    size_t nameWidth = 0;
    for (PerfMeasure* measure : mMeasures)
        nameWidth = std::max(nameWidth, measure->GetLongestStageName());
    std::ostringstream report;
    bool printed = false;
    for (PerfMeasure* measure : mMeasures)
        printed = measure->Report(report, oldBuffer, nameWidth, mColours) || printed;
    if (printed)
    {
        report << "\n";
        std::cout << report.str() << std::flush;
    }
}

} // namespace Orvanta
