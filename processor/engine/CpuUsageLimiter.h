#pragma once
// Keeps the voice engine inside a CPU budget: times each block, the voice
// processing and each voice start, predicts the load of one more voice and
// answers whether a note may start now, and how many voices to shed.

#include "basictools/PerfMeasure.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Orvanta::engine
{

class CpuUsageLimiter
{
public:
    enum Column : uint32_t
    {
        kFullProcess = 0,
        kVoicesProcess = 1,
        kStartVoice = 2,
        kColumnCount = 3,
    };

    // Start codes of Evaluate.
    enum Verdict : uint32_t
    {
        kStartNow = 0,
        kStartOverLimit = 1,
        kPostpone = 2,
        kDoNotStart = 3,
    };

    // The voice counts the limiter reads from its owner.
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual uint32_t GetProcessedVoiceCount() = 0;
        virtual uint32_t GetSoundingVoiceCount() = 0;
        virtual uint32_t GetStoppingVoiceCount() = 0;
        virtual uint32_t GetWaitingVoiceCount() = 0;
    };

    // Where the elapsed times come from: the performance logger's counter, or
    // a stand-in given by tests.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual void Start(uint32_t column) = 0;
        // Nanoseconds since the column's start, 0 when it never started.
        virtual int64_t Elapsed(uint32_t column) = 0;
    };

    // Calls Measure(column) once when it goes out of scope.
    class MeasureScope
    {
    public:
        MeasureScope(CpuUsageLimiter& limiter, uint32_t column)
            : mLimiter(limiter)
            , mColumn(column)
        {
        }
        ~MeasureScope() { mLimiter.Measure(mColumn); }
        MeasureScope(const MeasureScope&) = delete;
        MeasureScope& operator=(const MeasureScope&) = delete;

    private:
        CpuUsageLimiter& mLimiter;
        uint32_t mColumn;
    };

    // Registers "FullProcess", "VoicesProcess" and "StartVoice" with the
    // performance logger.
    CpuUsageLimiter();
    ~CpuUsageLimiter();
    CpuUsageLimiter(const CpuUsageLimiter&) = delete;
    CpuUsageLimiter& operator=(const CpuUsageLimiter&) = delete;

    void SetTarget(Target* target) { mTarget = target; }
    // Null goes back to the performance logger's counter.
    void SetClock(Clock* clock);

    // Allowed load in percent; above 0 switches the limiter on.
    void SetAllowedLoad(float percent);
    // Turns nanoseconds into a fraction of one block.
    void SetBlockTiming(float sampleRate, uint32_t blockLength);
    // Forgets every measurement and the started-voice count.
    void ClearHistory();

    bool IsEnabled() const { return mEnabled; }
    float GetThreshold() const { return mThreshold; }
    float GetScale() const { return mScale; }
    bool IsInBlock() const { return mInBlock; }
    int32_t GetStartedInBlock() const { return mStartedInBlock; }

    // Timing protocol, all no-ops while disabled.
    void BeginBlock();
    void StartMeasure(uint32_t column);
    // Starts the "StartVoice" column and counts the start inside a block.
    void BeginVoiceStart();
    void Measure(uint32_t column);

    // 0 start now, 1 start over the limit, 2 postpone, 3 do not start.
    uint32_t Evaluate(bool forStart);
    // The number of voices to stop after a block (0 without overload).
    uint32_t GetVoicesToShed();

    // Histories, newest last: H0 full block, H1 voices, H2 voice start,
    // H3 voices per voice, H4 block overhead.
    static constexpr uint32_t kHistoryCount = 5;
    static constexpr uint32_t kHistoryLength = 3;
    struct History
    {
        std::array<int64_t, kHistoryLength> mValues{};
        uint32_t mCount = 0;

        void Push(int64_t value);
        int64_t Largest() const;
        int64_t Newest() const { return mCount > 0 ? mValues[mCount - 1] : 0; }
    };
    const History& GetHistory(uint32_t index) const { return mHistories[index]; }

private:
    class PerfLoggerClock;

    Target* mTarget = nullptr;
    bool mInBlock = false;
    float mThreshold = 0.0f;
    bool mEnabled = false;
    float mScale = 0.0f;
    std::unique_ptr<PerfLoggerClock> mMeasures;
    Clock* mClock = nullptr;
    std::array<History, kHistoryCount> mHistories{};
    int32_t mStartedInBlock = 0;
};

} // namespace Orvanta::engine
