#include "effects/delay/PitchShiftDelay.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Orvanta::dsp::PitchShiftDelay;
using ProcessorTest::BlockRunner;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Full-band, no feedback, no detune or offset, free 50 ms delay.
void SetCleanDelay(PitchShiftDelay& delay, float semitones)
{
    delay.SetParameterMapped(PitchShiftDelay::kDelayTimeMs, 50.0f);
    delay.SetParameterMapped(PitchShiftDelay::kPitchShift, semitones);
    delay.SetParameterMapped(PitchShiftDelay::kDetune, 0.0f);
    delay.SetParameterMapped(PitchShiftDelay::kDelayOffset, 0.0f);
    delay.SetParameter(PitchShiftDelay::kHPFreq, 0.0f);
    delay.SetParameter(PitchShiftDelay::kLPFreq, 1.0f);
}

size_t PeakIndex(const Signal& signal)
{
    return static_cast<size_t>(std::max_element(signal.begin(), signal.end(),
                                                [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                               signal.begin());
}

} // namespace

class PitchShiftDelayPitch : public testing::TestWithParam<float>
{
};

TEST_P(PitchShiftDelayPitch, RepeatsSoundAtTheShiftedPitch)
{
    const float semitones = GetParam();
    PitchShiftDelay delay("PitchShiftDelay");
    SetCleanDelay(delay, semitones);
    delay.Prepare(kRate, kBlock);

    // Taps half a window apart add up in phase when that half window holds
    // whole periods of the input.
    const double halfWindow = 0.5 * PitchShiftDelay::WindowSeconds(semitones);
    const double input = std::round(300.0 * halfWindow) / halfWindow;
    const Signal sine = ProcessorTest::Sine(static_cast<float>(input), kRate, 72000, 0.5f);
    const Channels out = Render(delay, {sine, sine}, 2, kBlock);

    const double expected = input * std::exp2(semitones / 12.0);
    for (const Signal& channel : out)
    {
        const double shifted = ToneAmplitude(channel, 24000, 72000, expected, kRate);
        EXPECT_GT(shifted, 0.3) << semitones;
        for (const double other : {input, expected * std::exp2(0.5 / 12.0), expected * std::exp2(-0.5 / 12.0)})
            EXPECT_GT(shifted, 5.0 * ToneAmplitude(channel, 24000, 72000, other, kRate)) << semitones << " " << other;
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, PitchShiftDelayPitch, testing::Values(12.0f, 7.0f, 3.0f, -5.0f, -12.0f, 24.0f));

TEST(PitchShiftDelay, WithoutShiftItIsACleanDelayAndTheShifterStaysParked)
{
    PitchShiftDelay delay("PitchShiftDelay");
    SetCleanDelay(delay, 0.0f);
    delay.SetParameterMapped(PitchShiftDelay::kDelayTimeMs, 100.0f);
    delay.Prepare(kRate, kBlock);

    Signal impulse(9600, 0.0f);
    impulse[100] = 1.0f;
    const Channels out = Render(delay, {impulse, impulse}, 2, kBlock);

    // 100 ms plus the one sample of the shifter's plain tap.
    EXPECT_NEAR(100.0 + 4800.0 + 1.0, static_cast<double>(PeakIndex(out[0])), 2.0);
    EXPECT_GT(std::fabs(out[0][PeakIndex(out[0])]), 0.5f);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(PitchShiftDelay::kParkedPhase, delay.GetPhase(0));
    EXPECT_EQ(PitchShiftDelay::kParkedPhase, delay.GetPhase(1));
}

TEST(PitchShiftDelay, RaisedCosineTapGainsSumToOneOnceTheFadeIsFull)
{
    for (float a = 0.0f; a <= 1.0f; a += 0.01f)
    {
        const float other = a + 0.5f - std::floor(a + 0.5f);
        EXPECT_NEAR(1.0f,
                    PitchShiftDelay::WindowGain(a, 0.5f, 0) + PitchShiftDelay::WindowGain(other, 0.5f, 0), 0.002f)
            << a;
        // Each tap restarts where its gain is 0.
        EXPECT_NEAR(0.0f, PitchShiftDelay::WindowGain(0.0f, 0.5f, 0), 0.002f);
    }
}

TEST(PitchShiftDelay, WithoutDetuneOrOffsetBothSidesStayIdentical)
{
    PitchShiftDelay delay("PitchShiftDelay");
    SetCleanDelay(delay, 7.0f);
    delay.SetParameterMapped(PitchShiftDelay::kFeedback, 0.6f);
    delay.SetParameterMapped(PitchShiftDelay::kSpray, 40.0f);
    delay.Prepare(kRate, kBlock);

    const Signal sine = ProcessorTest::Sine(523.0f, kRate, 24000, 0.5f);
    const Channels out = Render(delay, {sine, sine}, 2, kBlock);
    EXPECT_EQ(out[0], out[1]);
}

TEST(PitchShiftDelay, MonoProcessesAndWritesOnlyTheFirstChannel)
{
    PitchShiftDelay delay("PitchShiftDelay");
    SetCleanDelay(delay, 5.0f);
    delay.SetParameter(PitchShiftDelay::kStereo, 0.0f);
    delay.Prepare(kRate, kBlock);

    BlockRunner runner(delay, 2, 2, kBlock);
    std::fill(runner.Inputs()[0], runner.Inputs()[0] + kBlock, 0.25f);
    std::fill(runner.Inputs()[1], runner.Inputs()[1] + kBlock, 0.25f);
    const std::vector<float> right = runner.Render(20, 1);
    EXPECT_EQ(1u, delay.GetChannelCount());
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == BlockRunner::kUnwritten; }));
}

struct LongDelayCase
{
    float mSyncType;
    float mExpectedSeconds;
};

class PitchShiftDelayLongest : public testing::TestWithParam<LongDelayCase>
{
};

// Eight whole notes at 100 BPM ask for 19.2 s: held at 4 s, and the dotted
// length at the line's 4.02 s, with every read inside the lines.
TEST_P(PitchShiftDelayLongest, SyncedDelaysAreHeldAtTheLineLength)
{
    constexpr float rate = 8000.0f;
    PitchShiftDelay delay("PitchShiftDelay");
    SetCleanDelay(delay, 0.0f);
    delay.SetParameterMapped(PitchShiftDelay::kMidiSync, 1.0f);
    delay.SetParameterMapped(PitchShiftDelay::kDelayTimeSynced, 8.0f);
    delay.SetParameterMapped(PitchShiftDelay::kRateSyncedType, GetParam().mSyncType);
    delay.Prepare(rate, kBlock);

    BlockRunner runner(delay, 2, 2, kBlock);
    runner.mTempo = 100.0f;
    runner.Inputs()[0][0] = 1.0f;
    runner.Inputs()[1][0] = 1.0f;
    runner.Run();
    runner.Inputs()[0][0] = 0.0f;
    runner.Inputs()[1][0] = 0.0f;
    std::vector<float> out = runner.Render(4.2f * rate / kBlock);
    out.insert(out.begin(), kBlock, 0.0f);

    const double expected = GetParam().mExpectedSeconds * rate;
    EXPECT_NEAR(expected, delay.GetDelayTarget(), 0.5);
    EXPECT_NEAR(expected + 1.0, static_cast<double>(PeakIndex(out)), 2.0);
}

INSTANTIATE_TEST_SUITE_P(SyncTypes, PitchShiftDelayLongest,
                         testing::Values(LongDelayCase{0.0f, 4.0f}, LongDelayCase{2.0f, 4.02f}));

TEST(PitchShiftDelay, ValuesBeyondTheRangesStayInsideTheLinesWithoutAllocating)
{
    PitchShiftDelay delay("PitchShiftDelay");
    delay.Prepare(kRate, kBlock);
    delay.SetParameterMapped(PitchShiftDelay::kMidiSync, 1.0f);
    delay.SetParameterMapped(PitchShiftDelay::kDelayTimeSynced, 1e6f);
    delay.SetParameterMapped(PitchShiftDelay::kRateSyncedType, 7.0f);
    delay.SetParameterMapped(PitchShiftDelay::kWindow, 99.0f);
    delay.SetParameterMapped(PitchShiftDelay::kSpray, 1e7f);
    delay.SetParameterMapped(PitchShiftDelay::kPitchShift, 60.0f);
    delay.SetParameterMapped(PitchShiftDelay::kFeedback, 0.9f);

    BlockRunner runner(delay, 2, 2, kBlock);
    runner.mTempo = 0.0f;
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i)
            runner.Inputs()[c][i] = static_cast<float>(std::rand() % 2001 - 1000) * 0.001f;

    bool finite = true;
    ProcessorTest::AllocationCounter allocations;
    for (uint32_t block = 0; block < 400; ++block)
    {
        runner.Run();
        for (uint32_t i = 0; i < kBlock; ++i)
            finite = finite && std::isfinite(runner.Outputs()[0][i]) && std::isfinite(runner.Outputs()[1][i]);
    }
    EXPECT_EQ(0u, allocations.Count());
    EXPECT_TRUE(finite);

}
