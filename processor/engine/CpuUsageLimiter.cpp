#include "engine/CpuUsageLimiter.h"

#include "basictools/PerfLogger.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::engine
{

// The performance logger's measure set: columns started and read on its
// cycle counter, every reading also filed in the logger's statistics.
class CpuUsageLimiter::PerfLoggerClock final : public CpuUsageLimiter::Clock
{
public:
    PerfLoggerClock()
        : mMeasure(PerfLogger::CreateMeasure({"FullProcess", "VoicesProcess", "StartVoice"}))
    {
    }

    void Start(uint32_t column) override { mMeasure->StartStage(column); }

    int64_t Elapsed(uint32_t column) override
    {
        if (mMeasure->GetStage(column).mStartTick == 0)
            return 0;
        const int64_t elapsed = mMeasure->StageDuration(column);
        mMeasure->Record(column, elapsed);
        return elapsed;
    }

private:
    std::unique_ptr<PerfMeasure> mMeasure;
};

void CpuUsageLimiter::History::Push(int64_t value)
{
    if (mCount == kHistoryLength)
    {
        std::copy(mValues.begin() + 1, mValues.end(), mValues.begin());
        --mCount;
    }
    mValues[mCount++] = value;
}

int64_t CpuUsageLimiter::History::Largest() const
{
    if (mCount == 0)
        return 0;
    return *std::max_element(mValues.begin(), mValues.begin() + mCount);
}

CpuUsageLimiter::CpuUsageLimiter()
    : mMeasures(std::make_unique<PerfLoggerClock>())
    , mClock(mMeasures.get())
{
}

CpuUsageLimiter::~CpuUsageLimiter() = default;

void CpuUsageLimiter::SetClock(Clock* clock)
{
    mClock = clock != nullptr ? clock : mMeasures.get();
}

void CpuUsageLimiter::SetAllowedLoad(float percent)
{
    mEnabled = percent > 0.0f;
    mThreshold = mEnabled ? percent : 0.0f;
}

void CpuUsageLimiter::SetBlockTiming(float sampleRate, uint32_t blockLength)
{
    mScale = blockLength > 0 ? sampleRate * 1e-9f / static_cast<float>(blockLength) : 0.0f;
}

void CpuUsageLimiter::ClearHistory()
{
    mHistories = {};
    mStartedInBlock = 0;
}

void CpuUsageLimiter::BeginBlock()
{
    if (!mEnabled)
        return;
    mClock->Start(kFullProcess);
    mInBlock = true;
    mStartedInBlock = 0;
}

void CpuUsageLimiter::StartMeasure(uint32_t column)
{
    if (mEnabled && column < kColumnCount)
        mClock->Start(column);
}

void CpuUsageLimiter::BeginVoiceStart()
{
    if (!mEnabled)
        return;
    mClock->Start(kStartVoice);
    if (mInBlock)
        ++mStartedInBlock;
}

void CpuUsageLimiter::Measure(uint32_t column)
{
    if (!mEnabled || column >= kColumnCount)
        return;
    const int64_t elapsed = mClock->Elapsed(column);
    mHistories[column].Push(elapsed);
    if (column == kVoicesProcess)
    {
        const uint32_t voices = mTarget != nullptr ? mTarget->GetProcessedVoiceCount() : 0;
        if (voices > 0)
            mHistories[3].Push(elapsed / static_cast<int64_t>(voices));
    }
    else if (column == kFullProcess)
    {
        mInBlock = false;
        const int64_t voicesTime = mHistories[kVoicesProcess].Newest();
        const int64_t startsTime =
            mStartedInBlock > 0 ? mStartedInBlock * mHistories[kStartVoice].Largest() : int64_t{0};
        mHistories[4].Push(elapsed - startsTime - voicesTime);
    }
}

uint32_t CpuUsageLimiter::Evaluate(bool forStart)
{
    if (!mEnabled || (forStart && mStartedInBlock == 0) || mTarget == nullptr)
        return kStartNow;
    const uint32_t sounding = mTarget->GetSoundingVoiceCount();
    if (sounding == 0)
        return kStartNow;
    const double overhead = static_cast<double>(mHistories[4].Largest());
    const double perVoice = static_cast<double>(mHistories[3].Largest());
    const double start = static_cast<double>(mHistories[kStartVoice].Largest());
    if (perVoice == 0.0)
        return kPostpone;

    double voices = sounding;
    if (!forStart)
        voices += static_cast<double>(mTarget->GetWaitingVoiceCount()) -
                  static_cast<double>(mTarget->GetStoppingVoiceCount());
    const double percent = static_cast<double>(mScale) * 100.0;
    const double total = (voices * perVoice + overhead) * percent;
    const double voice = perVoice * percent;
    const double starting = start * percent;
    const double started = mStartedInBlock * start * percent;
    const double threshold = mThreshold;

    if (started + total + starting + voice < threshold)
        return kStartNow;
    if (total + voice + starting < threshold)
        return kPostpone;
    if (total + voice < threshold && total + starting < threshold)
        return kStartOverLimit;
    return kDoNotStart;
}

uint32_t CpuUsageLimiter::GetVoicesToShed()
{
    if (!mEnabled || mTarget == nullptr)
        return 0;
    const double percent = static_cast<double>(mScale) * 100.0;
    const double perVoice = static_cast<double>(mHistories[3].Newest()) * percent;
    const uint32_t processed = mTarget->GetProcessedVoiceCount();
    const double voices = static_cast<double>(processed) - static_cast<double>(mTarget->GetStoppingVoiceCount());
    const double load = voices * perVoice + static_cast<double>(mHistories[4].Newest()) * percent;
    const double threshold = mThreshold;
    if (!(load > std::min(1.05 * threshold, 100.0)) || !(perVoice > 1e-4))
        return 0;
    const double count = std::ceil((load - threshold) / perVoice);
    if (!(count > 0.0))
        return 0;
    return count < static_cast<double>(processed) ? static_cast<uint32_t>(count) : processed;
}

} // namespace Orvanta::engine
