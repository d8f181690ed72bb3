#include "effects/envelope/EnvFollower.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Orvanta::dsp::EnvFollower;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct Settings
{
    float mWindowMs = 10.0f;
    float mFixedGain = 1.0f;
    float mAttack = 0.005f;
    float mRelease = 0.01f;
    bool mStereo = false;
};

void Apply(EnvFollower& follower, const Settings& settings)
{
    follower.SetParameterMapped(EnvFollower::kRmsWindowDurationMs, settings.mWindowMs);
    follower.SetParameterMapped(EnvFollower::kFixedLinearGain, settings.mFixedGain);
    follower.SetParameterMapped(EnvFollower::kAttack, settings.mAttack);
    follower.SetParameterMapped(EnvFollower::kRelease, settings.mRelease);
    follower.SetParameterMapped(EnvFollower::kStereoInput, settings.mStereo ? 1.0f : 0.0f);
}

Signal Follow(const Settings& settings, const Signal& left, const Signal& right)
{
    EnvFollower follower("Env");
    Apply(follower, settings);
    follower.Prepare(kRate, kBlock);
    return Render(follower, {left, right}, 1, kBlock)[0];
}

Signal Constant(float value, uint32_t frames)
{
    return Signal(frames, value);
}

float MaxOver(const Signal& signal, uint32_t begin)
{
    return *std::max_element(signal.begin() + begin, signal.end());
}

} // namespace

TEST(EnvFollower, SettlesOnTheLevelOfAConstantInput)
{
    struct Case
    {
        float mWindowMs;
        float mLeft;
        float mRight;
        bool mStereo;
        float mFixedGain;
        float mExpected;
    };
    const Case cases[] = {
        {10.0f, 1.0f, 0.0f, false, 1.0f, 1.0f},    // RMS, full scale
        {10.0f, -0.25f, 0.0f, false, 2.0f, 0.5f},  // RMS, rectified and scaled
        {0.0f, 0.5f, 0.0f, false, 1.0f, 0.5f},     // peak
        {0.0f, 0.5f, -0.1f, true, 1.0f, 0.3f},     // peak, average of both channels
        {100.0f, 0.8f, 0.4f, true, 1.0f, 0.6f},    // RMS over the longest window
    };
    for (const Case& c : cases)
    {
        Settings settings;
        settings.mWindowMs = c.mWindowMs;
        settings.mStereo = c.mStereo;
        settings.mFixedGain = c.mFixedGain;
        const Signal out = Follow(settings, Constant(c.mLeft, 19200), Constant(c.mRight, 19200));
        EXPECT_NEAR(c.mExpected, out.back(), 1e-4) << "window " << c.mWindowMs << " level " << c.mLeft;
    }
}

TEST(EnvFollower, RmsOfASineIsItsRootMeanSquareAndAWindowOfOneSampleIsPeak)
{
    Settings settings;
    settings.mAttack = 0.001f;
    settings.mRelease = 5.0f;
    const Signal tone = Sine(1000.0f, kRate, 9600);
    EXPECT_NEAR(0.70710678, Follow(settings, tone, tone).back(), 2e-3);
    for (float shortWindow : {0.0f, 0.02f, 0.03f}) // 0, 0 and 1 samples at 48 kHz
    {
        settings.mWindowMs = shortWindow;
        EXPECT_NEAR(1.0f, MaxOver(Follow(settings, tone, tone), 4800), 2e-3) << shortWindow;
    }
}

TEST(EnvFollower, AttackAndReleaseReachAllButEToTheMinusFiveInTheirTime)
{
    Settings settings;
    settings.mWindowMs = 0.0f;
    settings.mAttack = 0.1f;
    settings.mRelease = 0.3f;
    Signal step(48000, 0.0f);
    std::fill(step.begin(), step.begin() + 24000, 1.0f);
    const Signal out = Follow(settings, step, step);
    const float settled = 1.0f - std::exp(-5.0f);
    EXPECT_NEAR(settled, out[4800 - 1], 2e-3);
    EXPECT_LT(out[4700], settled);
    EXPECT_NEAR(std::exp(-5.0f), out[24000 + 14400 - 1], 2e-3);
}

TEST(EnvFollower, GateSilencesLevelsAtOrBelowItsThresholdButNeverAtTheLowestThreshold)
{
    struct Case
    {
        float mThreshold;
        float mLevel;
        bool mPasses;
    };
    for (const Case& c : {Case{-120.0f, 1e-3f, true}, Case{-20.0f, 0.03f, false}, Case{-20.0f, 0.3f, true}})
    {
        for (float window : {0.0f, 10.0f})
        {
            EnvFollower follower("Env");
            Apply(follower, {window, 1.0f, 0.001f, 0.01f, false});
            follower.SetParameterMapped(EnvFollower::kThresholdActive, 1.0f);
            follower.SetParameterMapped(EnvFollower::kThreshold, c.mThreshold);
            follower.Prepare(kRate, kBlock);
            const Signal level = Constant(c.mLevel, 4800);
            const float last = Render(follower, {level, level}, 1, kBlock)[0].back();
            if (c.mPasses)
                EXPECT_NEAR(c.mLevel, last, c.mLevel * 1e-3) << c.mThreshold << " window " << window;
            else
                EXPECT_EQ(0.0f, last) << c.mThreshold << " window " << window;
        }
    }
}

TEST(EnvFollower, ControlRateWritesOnlyTheFirstSampleOfEachBlock)
{
    EnvFollower follower("Env");
    Apply(follower, {0.0f, 1.0f, 0.001f, 0.01f, false});
    follower.SetParameterMapped(EnvFollower::kConfCntrlRateOutput, 1.0f);
    follower.Prepare(kRate, kBlock);
    const Signal level = Constant(0.5f, 4 * kBlock);
    const Signal out = Render(follower, {level, level}, 1, kBlock, {}, 7.0f)[0];
    const float coefficient = 1.0f - std::exp(-5.0f / (0.001f * kRate));
    EXPECT_NEAR(0.5f * coefficient, out[0], 1e-6) << "the envelope after the block's first sample";
    for (uint32_t i = 0; i < out.size(); ++i)
        if (i % kBlock != 0)
        {
            ASSERT_EQ(7.0f, out[i]) << i;
        }
    EXPECT_GT(out[kBlock], out[0]);
}

TEST(EnvFollower, OnlyASourceOfExactlyOneReadsTheSideChainAndOnlyWhenThereIsOne)
{
    SignalBuffers in(2, kBlock, 0.2f);
    SignalBuffers sideChain(2, kBlock, 0.8f);
    SignalBuffers out(1, kBlock);
    struct Case
    {
        float mSource;
        bool mWithSideChain;
        float mExpected;
    };
    for (const Case& c : {Case{0.999f, true, 0.2f}, Case{1.0f, true, 0.8f}, Case{1.0f, false, 0.2f}})
    {
        EnvFollower follower("Env");
        Apply(follower, {0.0f, 1.0f, 0.001f, 0.01f, false});
        follower.SetParameterMapped(EnvFollower::kSource, c.mSource);
        follower.Prepare(kRate, kBlock);
        for (int block = 0; block < 40; ++block)
        {
            auto context = MakeContext(&in, &out, kBlock);
            context.mSideChainInputs = c.mWithSideChain ? sideChain.Pointers() : nullptr;
            context.mNumSideChainInputs = c.mWithSideChain ? 2 : 0;
            follower.RunBlock(context);
        }
        EXPECT_NEAR(c.mExpected, out[0][kBlock - 1], 1e-4) << c.mSource;
    }
}

TEST(EnvFollower, FeedbackBuffersCarryTheGainedSignalAndTheEnvelopeWhenPresent)
{
    SignalBuffers in(2, kBlock, 0.5f);
    SignalBuffers out(1, kBlock);
    SignalBuffers feedback(3, kBlock, -1.0f);
    EnvFollower follower("Env");
    Apply(follower, {0.0f, 1.0f, 0.001f, 0.01f, false});
    follower.SetParameterMapped(EnvFollower::kGain, 6.0f);
    follower.SetParameterMapped(EnvFollower::kEnableFeedbacks, 1.0f);
    follower.SetFeedbackIndex(1);
    follower.Prepare(kRate, kBlock);
    auto context = MakeContext(&in, &out, kBlock);
    context.mAuxOutputs = feedback.Pointers();
    context.mNumAuxOutputs = 3;
    follower.RunBlock(context);
    EXPECT_EQ(-1.0f, feedback[0][0]);
    EXPECT_NEAR(0.5f * std::pow(10.0f, 0.3f), feedback[1][5], 1e-5);
    EXPECT_EQ(out[0][kBlock - 1], feedback[2][kBlock - 1]);

    // A context with too few feedback buffers gets none written.
    follower.SetFeedbackIndex(2);
    feedback.Fill(-1.0f);
    follower.RunBlock(context);
    EXPECT_EQ(-1.0f, feedback[2][0]);
}

TEST(EnvFollower, ProcessingAllocatesNothing)
{
    EnvFollower follower("Env");
    follower.Prepare(kRate, kBlock);
    SignalBuffers in(3, kBlock, 0.3f);
    in.SetActive(2, true);
    SignalBuffers out(1, kBlock);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 64; ++block)
    {
        follower.SetParameter(block % EnvFollower::kParameterCount, static_cast<float>(block % 7) / 6.0f);
        auto context = MakeContext(&in, &out, kBlock);
        follower.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}
