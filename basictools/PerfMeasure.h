#pragma once
// Durations of the named stages of one measuring component, recorded on the
// audio thread without locks into the logger's current statistics buffer.

#include "CRefCountedSingleton.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace Orvanta
{

class PerfLogger;

struct PerfStage
{
    std::string mName;
    // Time-stamp counter when the stage started; 0 when not running.
    int64_t mStartTick = 0;
    int64_t mAccumulated = 0;
    // Nanoseconds; above 0 the stage is measured as a share of this budget.
    // Atomic because the reporting thread reads it.
    std::atomic<int64_t> mBudget{0};
};

struct PerfStageStats
{
    union Value
    {
        int64_t mNanoseconds;
        double mRatio;
    };

    bool mRatioMode = false;
    Value mMinimum;
    Value mMaximum;
    Value mSum;
    // Duration mode: samples. Ratio mode: samples above the budget.
    uint32_t mCountA = 0;
    // Ratio mode: samples.
    uint32_t mCountB = 0;

    PerfStageStats() { Reset(false); }
    void Reset(bool ratioMode);
};

class PerfMeasure
{
public:
    // Bins 0 to 19 hold the bars, 20 the values at or above the maximum, 21
    // those below the minimum.
    static constexpr int kBinCount = 22;
    static constexpr int kAboveMaximumBin = 20;
    static constexpr int kBelowMinimumBin = 21;

    ~PerfMeasure();
    PerfMeasure(const PerfMeasure&) = delete;
    PerfMeasure& operator=(const PerfMeasure&) = delete;

    // Audio thread: no lock, no allocation.
    void SetBudget(uint32_t stage, int64_t budget);
    void Record(uint32_t stage, int64_t duration);

    // The measuring code starts a stage by storing the counter in its start
    // tick; see StageDuration.
    static int64_t ReadTimeStampCounter()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    PerfStage& GetStage(uint32_t stage) { return mStages[stage]; }
    size_t GetStageCount() const { return mStages.size(); }
    double GetMicrosecondsPerTick() const { return mMicrosecondsPerTick; }

    void StartStage(uint32_t stage) { mStages[stage].mStartTick = ReadTimeStampCounter(); }
    // Accumulated duration plus the time since the stage started, in nanoseconds.
    int64_t StageDuration(uint32_t stage) const
    {
        const PerfStage& s = mStages[stage];
        return s.mAccumulated +
               static_cast<int64_t>(static_cast<double>(ReadTimeStampCounter() - s.mStartTick) *
                                    mMicrosecondsPerTick * 1000.0);
    }

private:
    friend class PerfLogger;

    struct HistogramSettings
    {
        int32_t mNbBars = 10;
        int32_t mHeight = 4;
        int64_t mMinDuration = 0;
        int64_t mMaxDuration = 1000000;
        float mMinRatio = 0.f;
        float mMaxRatio = 100.f;
        int32_t mCharset = 0;
    };

    PerfMeasure(std::vector<std::string> stageNames, PerfLogger& logger);

    // Reporting thread, under the logger's lock.
    void SwitchHistogramOn(int32_t stage, const PerfLogger& logger);
    void ResetBuffer(int buffer);
    size_t GetLongestStageName();
    bool Report(std::ostream& out, int buffer, size_t nameWidth, bool colours);
    void WriteHistogram(std::ostream& out, int buffer);

    int HistogramBin(int64_t duration) const;
    int HistogramBin(double ratio) const;

    uint8_t mDisplayUnit = 1;
    std::atomic<int>* mCurrentBuffer;
    std::array<std::vector<PerfStageStats>, 2> mStats;
    std::vector<PerfStage> mStages;
    std::mutex mLock;
    double mMicrosecondsPerTick;
    bool mEnabled;
    std::array<std::array<int32_t, kBinCount>, 2> mBins{};
    int32_t mHistogramStage = -1;
    bool mHistogramOn = false;
    HistogramSettings mHistogram;
    // Recorders inside Record or SetBudget; the reporting thread waits for
    // them to leave a buffer before it reads it.
    std::atomic<int32_t> mActiveWriters{0};
    CRefCountedSingleton<PerfLogger>::Ref mLoggerRef;
};

} // namespace Orvanta
