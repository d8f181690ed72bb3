#include "engine/CpuUsageLimiter.h"
#include "engine/VoiceStealList.h"
#include "engine/VoiceTestHarness.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using Orvanta::engine::CpuUsageLimiter;
using Orvanta::engine::VoiceStealList;
using ProcessorTest::FixedClock;

namespace
{

// 48 kHz, 32-sample blocks: a block lasts 666667 ns, one nanosecond is 1.5e-4 %.
constexpr double kPercentPerNanosecond = 48000.0 * 1e-9 / 32.0 * 100.0;

int64_t Nanoseconds(double percent)
{
    return static_cast<int64_t>(percent / kPercentPerNanosecond + 0.5);
}

struct CountingTarget : CpuUsageLimiter::Target
{
    uint32_t GetProcessedVoiceCount() override { return mProcessed; }
    uint32_t GetSoundingVoiceCount() override { return mSounding; }
    uint32_t GetStoppingVoiceCount() override { return mStopping; }
    uint32_t GetWaitingVoiceCount() override { return mWaiting; }

    uint32_t mProcessed = 0;
    uint32_t mSounding = 0;
    uint32_t mStopping = 0;
    uint32_t mWaiting = 0;
};

class LimiterRig
{
public:
    LimiterRig()
    {
        mLimiter.SetClock(&mClock);
        mLimiter.SetTarget(&mTarget);
        mLimiter.SetBlockTiming(48000.0f, 32);
    }

    // Files a voice start cost, a per-voice cost (one voice processed) and a
    // block overhead, all in percent of the block.
    void Learn(double startPercent, double voicePercent, double overheadPercent)
    {
        mTarget.mProcessed = 1;
        mClock.mElapsed = {Nanoseconds(voicePercent + overheadPercent), Nanoseconds(voicePercent),
                           Nanoseconds(startPercent)};
        mClock.mStarted = {true, true, true};
        mLimiter.Measure(CpuUsageLimiter::kStartVoice);
        mLimiter.Measure(CpuUsageLimiter::kVoicesProcess);
        mLimiter.Measure(CpuUsageLimiter::kFullProcess);
    }

    // A block under way in which count voices have started.
    void StartBlock(int count)
    {
        mLimiter.BeginBlock();
        for (int i = 0; i < count; ++i)
            mLimiter.BeginVoiceStart();
    }

    FixedClock mClock;
    CountingTarget mTarget;
    CpuUsageLimiter mLimiter;
};

} // namespace

TEST(CpuUsageLimiter, DisabledAnswersStartNowAndRecordsNothing)
{
    LimiterRig rig;
    rig.mTarget.mSounding = 8;
    rig.Learn(50.0, 50.0, 50.0);
    EXPECT_EQ(0u, rig.mLimiter.GetHistory(0).mCount);
    EXPECT_EQ(0u, rig.mLimiter.Evaluate(false));
    EXPECT_EQ(0u, rig.mLimiter.GetVoicesToShed());
    rig.mLimiter.SetAllowedLoad(0.0f);
    EXPECT_FALSE(rig.mLimiter.IsEnabled());
}

TEST(CpuUsageLimiter, WithoutAPerVoiceCostANoteIsPostponed)
{
    LimiterRig rig;
    rig.mLimiter.SetAllowedLoad(100.0f);
    rig.mTarget.mSounding = 1;
    EXPECT_EQ(2u, rig.mLimiter.Evaluate(false));
    rig.mTarget.mSounding = 0;
    EXPECT_EQ(0u, rig.mLimiter.Evaluate(false));
}

TEST(CpuUsageLimiter, HistoriesKeepTheLastThreeMeasurements)
{
    LimiterRig rig;
    rig.mLimiter.SetAllowedLoad(50.0f);
    rig.mClock.mStarted[2] = true;
    for (const int64_t elapsed : {100, 200, 300, 400})
    {
        rig.mClock.mElapsed[2] = elapsed;
        rig.mLimiter.Measure(CpuUsageLimiter::kStartVoice);
    }
    const CpuUsageLimiter::History& starts = rig.mLimiter.GetHistory(2);
    ASSERT_EQ(3u, starts.mCount);
    EXPECT_EQ((std::array<int64_t, 3>{200, 300, 400}), starts.mValues);
    EXPECT_EQ(400, starts.Largest());
}

TEST(CpuUsageLimiter, PerVoiceAndOverheadCostsComeFromTheBlockMeasurements)
{
    LimiterRig rig;
    rig.mLimiter.SetAllowedLoad(50.0f);
    rig.mClock.mStarted = {true, true, true};
    rig.mTarget.mProcessed = 0;
    rig.mClock.mElapsed[1] = 900;
    rig.mLimiter.Measure(CpuUsageLimiter::kVoicesProcess);
    EXPECT_EQ(0u, rig.mLimiter.GetHistory(3).mCount); // no voice processed

    rig.mClock.mElapsed[2] = 50;
    rig.mLimiter.Measure(CpuUsageLimiter::kStartVoice);
    rig.StartBlock(2);
    EXPECT_TRUE(rig.mLimiter.IsInBlock());
    rig.mTarget.mProcessed = 3;
    rig.mClock.mElapsed[1] = 600;
    rig.mLimiter.Measure(CpuUsageLimiter::kVoicesProcess);
    rig.mClock.mElapsed[0] = 1000;
    rig.mLimiter.Measure(CpuUsageLimiter::kFullProcess);
    EXPECT_FALSE(rig.mLimiter.IsInBlock());
    EXPECT_EQ(200, rig.mLimiter.GetHistory(3).Newest());
    EXPECT_EQ(1000 - 2 * 50 - 600, rig.mLimiter.GetHistory(4).Newest());
}

struct VerdictCase
{
    float mThreshold;
    uint32_t mSounding;
    uint32_t mWaiting;
    uint32_t mStopping;
    int mStarted;
    bool mForStart;
    uint32_t mExpected;
};

class CpuUsageLimiterVerdict : public ::testing::TestWithParam<VerdictCase>
{
};

// Costs: a start 5 %, a voice 10 %, the block overhead 10 %.
TEST_P(CpuUsageLimiterVerdict, FollowsTheThresholds)
{
    const VerdictCase c = GetParam();
    LimiterRig rig;
    rig.mLimiter.SetAllowedLoad(c.mThreshold);
    rig.Learn(5.0, 10.0, 10.0);
    rig.mTarget.mSounding = c.mSounding;
    rig.mTarget.mWaiting = c.mWaiting;
    rig.mTarget.mStopping = c.mStopping;
    rig.StartBlock(c.mStarted);
    EXPECT_EQ(c.mExpected, rig.mLimiter.Evaluate(c.mForStart));
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, CpuUsageLimiterVerdict,
    ::testing::Values(
        // Two voices: load 30, one more voice 10, a start 5.
        VerdictCase{100.0f, 2, 0, 0, 0, false, 0}, VerdictCase{44.0f, 2, 0, 0, 0, false, 1},
        VerdictCase{46.0f, 2, 0, 0, 1, false, 2}, VerdictCase{38.0f, 2, 0, 0, 0, false, 3},
        // Waiting notes count, fading ones do not; a start in the block counts its cost.
        VerdictCase{58.0f, 2, 2, 1, 0, false, 0}, VerdictCase{58.0f, 2, 2, 1, 1, false, 2},
        // A resubmitted note looks only at the sounding voices, and only once a
        // voice has started in this block.
        VerdictCase{58.0f, 2, 2, 1, 1, true, 0}, VerdictCase{1.0f, 2, 0, 0, 0, true, 0},
        // Nothing sounding.
        VerdictCase{1.0f, 0, 5, 0, 3, false, 0}));

TEST(CpuUsageLimiter, ShedsEnoughVoicesToReturnUnderTheThreshold)
{
    LimiterRig rig;
    rig.mLimiter.SetAllowedLoad(45.0f);
    rig.mClock.mStarted = {true, true, true};
    // Four voices at 20 % each plus 10 % overhead: 90 %.
    rig.mClock.mElapsed[1] = Nanoseconds(80.0);
    rig.mTarget.mProcessed = 4;
    rig.mLimiter.Measure(CpuUsageLimiter::kVoicesProcess);
    rig.mClock.mElapsed[0] = Nanoseconds(90.0);
    rig.mLimiter.Measure(CpuUsageLimiter::kFullProcess);
    EXPECT_EQ(3u, rig.mLimiter.GetVoicesToShed());
    // Two voices already fading: 50 %.
    rig.mTarget.mStopping = 2;
    EXPECT_EQ(1u, rig.mLimiter.GetVoicesToShed());
    rig.mLimiter.SetAllowedLoad(48.0f); // within 5 % of the threshold
    EXPECT_EQ(0u, rig.mLimiter.GetVoicesToShed());
    rig.mTarget.mStopping = 0;
    rig.mLimiter.SetAllowedLoad(1.0f);
    EXPECT_EQ(4u, rig.mLimiter.GetVoicesToShed());
}

TEST(CpuUsageLimiter, MeasureScopeMeasuresOnceAlsoWhenAnExceptionLeaves)
{
    LimiterRig rig;
    rig.mLimiter.SetAllowedLoad(50.0f);
    rig.mClock.mStarted[2] = true;
    rig.mClock.mElapsed[2] = 77;
    {
        CpuUsageLimiter::MeasureScope scope(rig.mLimiter, CpuUsageLimiter::kStartVoice);
    }
    EXPECT_EQ(1u, rig.mLimiter.GetHistory(2).mCount);
    try
    {
        CpuUsageLimiter::MeasureScope scope(rig.mLimiter, CpuUsageLimiter::kStartVoice);
        throw std::runtime_error("start failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(2u, rig.mLimiter.GetHistory(2).mCount);
}

TEST(CpuUsageLimiter, WithoutATargetNothingIsLimited)
{
    CpuUsageLimiter limiter;
    FixedClock clock;
    limiter.SetClock(&clock);
    limiter.SetAllowedLoad(1.0f);
    clock.mStarted = {true, true, true};
    clock.mElapsed = {1000000, 1000000, 1000000};
    limiter.Measure(CpuUsageLimiter::kVoicesProcess);
    EXPECT_EQ(0u, limiter.GetHistory(3).mCount);
    EXPECT_EQ(0u, limiter.Evaluate(false));
    EXPECT_EQ(0u, limiter.GetVoicesToShed());
}

TEST(CpuUsageLimiter, PerformanceLoggerClockTimesAColumn)
{
    CpuUsageLimiter limiter;
    limiter.SetAllowedLoad(50.0f);
    limiter.Measure(CpuUsageLimiter::kStartVoice); // never started: 0
    limiter.StartMeasure(CpuUsageLimiter::kStartVoice);
    limiter.Measure(CpuUsageLimiter::kStartVoice);
    const CpuUsageLimiter::History& starts = limiter.GetHistory(2);
    ASSERT_EQ(2u, starts.mCount);
    EXPECT_EQ(0, starts.mValues[0]);
    EXPECT_GE(starts.mValues[1], 0);
}

// --- Steal pick over several sources ---

namespace
{

struct StealSource : VoiceStealList::Source
{
    StealSource(uint8_t slot, uint64_t key)
        : mCandidate{slot, key}
    {
    }
    VoiceStealList::Candidate QueryStealCandidate() override { return mCandidate; }
    void ReleaseSlot(uint8_t slot) override { mReleased.push_back(slot); }
    uint32_t GetActiveVoiceCount() override { return mActive; }

    VoiceStealList::Candidate mCandidate;
    std::vector<uint8_t> mReleased;
    uint32_t mActive = 4;
};

} // namespace

TEST(VoiceStealList, ReleasesTheFirstCandidateWithTheSmallestKey)
{
    StealSource first(3, 10);
    StealSource none(255, 1);
    StealSource third(5, 10);
    VoiceStealList list;
    list.AddSource(&first);
    list.AddSource(&none);
    list.AddSource(&third);
    EXPECT_TRUE(list.StealOne());
    EXPECT_EQ((std::vector<uint8_t>{3}), first.mReleased);
    EXPECT_TRUE(none.mReleased.empty());
    EXPECT_TRUE(third.mReleased.empty());

    list.SetVoiceLimit(12);
    EXPECT_TRUE(list.IsLimitReached());
    list.SetVoiceLimit(13);
    EXPECT_FALSE(list.IsLimitReached());
}

TEST(VoiceStealList, NoCandidateReleasesNothing)
{
    StealSource never(2, UINT64_MAX);
    VoiceStealList list;
    EXPECT_FALSE(list.StealOne());
    list.AddSource(&never);
    EXPECT_FALSE(list.StealOne());
    EXPECT_TRUE(never.mReleased.empty());
}
