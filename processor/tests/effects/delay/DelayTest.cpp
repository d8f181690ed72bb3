#include "effects/delay/Delay.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::dsp::Delay;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Fully wet, no feedback, filters wide open, free time in ms.
void OpenUp(Delay& delay, float timeMs)
{
    delay.SetParameter(Delay::kWet, 1.0f);
    delay.SetParameter(Delay::kHPFreq, 0.0f);
    delay.SetParameter(Delay::kLPFreq, 1.0f);
    delay.SetParameterMapped(Delay::kDelayTimeMs, timeMs);
}

Signal Impulse(uint32_t frames)
{
    Signal signal(frames, 0.0f);
    signal[0] = 1.0f;
    return signal;
}

// A 1 kHz tone burst of 5 ms under a Hann window, well inside the filters' pass band.
Signal Burst(uint32_t frames)
{
    Signal signal(frames, 0.0f);
    for (uint32_t i = 0; i < 240; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / 240.0);
        signal[i] = static_cast<float>(window * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
    }
    return signal;
}

size_t LoudestSample(const Signal& signal, size_t begin, size_t end)
{
    size_t loudest = begin;
    for (size_t i = begin; i < end; ++i)
        if (std::fabs(signal[i]) > std::fabs(signal[loudest]))
            loudest = i;
    return loudest;
}

float Peak(const Signal& signal, size_t begin, size_t end)
{
    return std::fabs(signal[LoudestSample(signal, begin, end)]);
}

} // namespace

TEST(Delay, SyncedTimesFollowTempoAndNoteTypeAndFallBackBelowFourSeconds)
{
    struct Case
    {
        float mIndex;
        float mTempo;
        int32_t mType;
        float mSeconds;
    };
    const Case cases[] = {
        {3, 120, Delay::kStraight, 0.5f},  {3, 120, Delay::kTriplet, 0.33333f}, {3, 120, Delay::kDotted, 0.75f},
        {0, 120, Delay::kStraight, 0.0625f}, {6, 60, Delay::kStraight, 2.0f},    {4, 60, Delay::kDotted, 3.0f},
        {8, 120, Delay::kStraight, 2.0f},  {8, 120, Delay::kDotted, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.mSeconds, Delay::SyncedSeconds(c.mIndex, c.mTempo, c.mType), 1e-5f)
            << c.mIndex << " " << c.mTempo << " " << c.mType;
}

TEST(Delay, ImpulseEchoesAtTheSyncedOrFreeTime)
{
    struct Case
    {
        bool mSynced;
        float mValue;
        int32_t mType;
        size_t mEchoAt;
    };
    const Case cases[] = {
        // 120 BPM quarter note.
        {true, 3.0f, Delay::kStraight, 24000},
        {true, 3.0f, Delay::kDotted, 36000},
        {true, 2.0f, Delay::kTriplet, 8000},
        {false, 250.0f, Delay::kStraight, 12000},
        {false, 2000.0f, Delay::kStraight, 96000},
    };
    for (const Case& c : cases)
    {
        Delay delay("Delay");
        OpenUp(delay, c.mValue);
        delay.SetParameter(Delay::kMidiSync, c.mSynced ? 1.0f : 0.0f);
        delay.SetParameterMapped(Delay::kDelayTimeSynced, c.mValue);
        delay.SetParameterMapped(Delay::kRateSyncedType, static_cast<float>(c.mType));
        delay.Prepare(kRate, kBlock);
        const Signal input = Impulse(static_cast<uint32_t>(c.mEchoAt) + 2048);
        const Channels out = Render(delay, {input, input}, 2, kBlock);
        for (const Signal& channel : out)
        {
            EXPECT_EQ(c.mEchoAt, LoudestSample(channel, 0, channel.size())) << c.mValue;
            EXPECT_LT(Peak(channel, 0, c.mEchoAt - 1), 1e-6f) << c.mValue;
        }
    }
}

TEST(Delay, MonoInputAndOutputEchoTheLeftSide)
{
    for (const float mode : {0.0f, 1.0f})
    {
        Delay delay("Delay");
        OpenUp(delay, 100.0f);
        delay.SetParameter(Delay::kStereoMode, mode);
        delay.SetParameter(Delay::kStereoWidthPP, 1.0f);
        delay.Prepare(kRate, kBlock);
        const Channels out = Render(delay, {Impulse(6000)}, 1, kBlock);
        EXPECT_EQ(4800u, LoudestSample(out[0], 0, out[0].size())) << mode;
        EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float x) { return std::isfinite(x); }));
    }
}

TEST(Delay, FeedbackScalesEveryRepeat)
{
    constexpr uint32_t period = 4800;
    for (const float feedback : {0.5f, 0.8f, 1.0f})
    {
        Delay delay("Delay");
        OpenUp(delay, 100.0f);
        delay.SetParameterMapped(Delay::kFeedback, feedback);
        delay.Prepare(kRate, kBlock);
        const Signal input = Burst(7 * period);
        const Channels out = Render(delay, {input, input}, 2, kBlock);
        const float first = Peak(out[0], period, 2 * period);
        EXPECT_NEAR(Peak(input, 0, period), first, 0.01f);
        for (uint32_t echo = 2; echo <= 6; ++echo)
            EXPECT_NEAR(first * std::pow(feedback, static_cast<float>(echo - 1)),
                        Peak(out[0], echo * period, (echo + 1) * period), 0.02f)
                << feedback << " " << echo;
    }
}

TEST(Delay, WetBlendsFullDryAndFullWetAtHalf)
{
    struct Case
    {
        float mWet;
        float mDryGain;
        float mWetGain;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.25f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}};
    constexpr uint32_t period = 4800;
    const Signal input = Burst(2 * period);
    for (const Case& c : cases)
    {
        Delay delay("Delay");
        OpenUp(delay, 100.0f);
        delay.SetParameter(Delay::kWet, c.mWet);
        delay.Prepare(kRate, kBlock);
        const Channels out = Render(delay, {input, input}, 2, kBlock);
        for (uint32_t i = 0; i < period; ++i)
            ASSERT_NEAR(c.mDryGain * input[i], out[0][i], 1e-6f) << c.mWet;
        EXPECT_NEAR(c.mWetGain * Peak(input, 0, period), Peak(out[0], period, 2 * period), 0.01f) << c.mWet;
    }
}

TEST(Delay, StereoWidthDelaysTheRightSideLonger)
{
    Delay delay("Delay");
    OpenUp(delay, 200.0f);
    delay.SetParameter(Delay::kStereoWidth, 1.0f);
    delay.Prepare(kRate, kBlock);
    const Signal input = Impulse(14000);
    const Channels out = Render(delay, {input, input}, 2, kBlock);
    EXPECT_EQ(9600u, LoudestSample(out[0], 0, out[0].size()));
    EXPECT_EQ(11520u, LoudestSample(out[1], 0, out[1].size()));
}

TEST(Delay, PingPongBouncesTheMonoSumBetweenTheSides)
{
    constexpr uint32_t period = 4800;
    const Signal input = Burst(5 * period);
    const Signal silence(input.size(), 0.0f);
    for (const float width : {1.0f, 0.0f})
    {
        Delay delay("Delay");
        OpenUp(delay, 100.0f);
        delay.SetParameter(Delay::kStereoMode, 1.0f);
        delay.SetParameter(Delay::kFeedback, 1.0f);
        delay.SetParameter(Delay::kStereoWidthPP, width);
        delay.Prepare(kRate, kBlock);
        const Channels out = Render(delay, {input, silence}, 2, kBlock);
        // The mono sum of a left-only input is half of it.
        const float half = 0.5f * Peak(input, 0, period);
        const float echoes[2][4] = {{half, 0.0f, half, 0.0f}, {0.0f, half, 0.0f, half}};
        for (uint32_t echo = 1; echo <= 4; ++echo)
        {
            const uint32_t begin = echo * period;
            if (width == 1.0f)
            {
                EXPECT_NEAR(echoes[0][echo - 1], Peak(out[0], begin, begin + period), 0.01f) << echo;
                EXPECT_NEAR(echoes[1][echo - 1], Peak(out[1], begin, begin + period), 0.01f) << echo;
            }
            else
            {
                EXPECT_NEAR(0.5f * half, Peak(out[0], begin, begin + period), 0.01f) << echo;
                for (uint32_t i = begin; i < begin + period; ++i)
                    ASSERT_FLOAT_EQ(out[0][i], out[1][i]) << i;
            }
        }
    }
}

TEST(Delay, TimeModulationSwitchesToInterpolatedReads)
{
    // 100.01 ms is 4800.48 samples: whole-sample reads drop the fraction, an
    // active (zero) time modulation brings it back.
    constexpr double frequency = 1000.0;
    constexpr uint32_t frames = 9600;
    auto echoDelay = [&](bool modulated) {
        Delay delay("Delay");
        OpenUp(delay, 100.01f);
        delay.Prepare(kRate, kBlock);
        const Signal tone = ProcessorTest::Sine(static_cast<float>(frequency), kRate, frames);
        ProcessorTest::SignalBuffers in(Delay::kTimeInput + 1, kBlock);
        ProcessorTest::SignalBuffers out(2, kBlock);
        in.SetActive(Delay::kTimeInput, modulated);
        Signal echo(frames);
        for (uint32_t start = 0; start < frames; start += kBlock)
        {
            std::copy(tone.begin() + start, tone.begin() + start + kBlock, in[0]);
            std::copy(tone.begin() + start, tone.begin() + start + kBlock, in[1]);
            auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
            delay.RunBlock(context);
            std::copy(out[0], out[0] + kBlock, echo.begin() + start);
        }
        // The echo's lag behind the input tone, from the phase of their correlation.
        double re = 0.0;
        double im = 0.0;
        for (uint32_t i = 6000; i < frames; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * frequency * i / kRate;
            re += echo[i] * std::cos(phase);
            im += echo[i] * std::sin(phase);
        }
        return -std::atan2(re, im) / (2.0 * std::numbers::pi * frequency) * kRate;
    };
    const double plain = echoDelay(false);
    const double modulated = echoDelay(true);
    EXPECT_NEAR(0.48, modulated - plain, 0.05);
}

TEST(Delay, BlocksAndParameterMovesAllocateNothing)
{
    Delay delay("Delay");
    OpenUp(delay, 300.0f);
    delay.Prepare(kRate, kBlock);
    ProcessorTest::SignalBuffers in(Delay::kInputCount, kBlock, 0.1f);
    ProcessorTest::SignalBuffers out(2, kBlock);
    for (uint32_t input = Delay::kWetInput; input < Delay::kInputCount; ++input)
        in.SetActive(input, true);
    ProcessorTest::AllocationCounter counter;
    for (uint32_t block = 0; block < 200; ++block)
    {
        delay.SetParameter(block % Delay::kParameterCount, static_cast<float>(block % 7) / 6.0f);
        auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
        delay.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}

// After a reset the lines' stale samples must stay silent, in both modes and
// at a time short enough for whole-block reads.
TEST(Delay, AResetDelayRendersLikeAFreshOne)
{
    const uint32_t frames = static_cast<uint32_t>(0.3f * kRate);
    Signal input(frames, 0.0f);
    for (uint32_t i = 0; i < frames / 3; ++i)
        input[i] = std::sin(0.02f * static_cast<float>(i));
    for (const float stereoMode : {0.0f, 1.0f})
    {
        auto configure = [stereoMode](Delay& delay) {
            delay.SetParameter(Delay::kStereoMode, stereoMode);
            delay.SetParameterMapped(Delay::kDelayTimeMs, 20.0f);
            delay.SetParameterMapped(Delay::kFeedback, 0.6f);
            delay.Prepare(kRate, kBlock);
        };
        Delay fresh("Delay");
        configure(fresh);
        const Channels expected = Render(fresh, {input, input}, 2, kBlock);

        Delay used("Delay");
        configure(used);
        const Signal loud(frames, 0.7f);
        Render(used, {loud, loud}, 2, kBlock);
        used.Reset(true);
        const Channels rendered = Render(used, {input, input}, 2, kBlock);
        EXPECT_EQ(expected[0], rendered[0]) << "stereo mode " << stereoMode;
        EXPECT_EQ(expected[1], rendered[1]) << "stereo mode " << stereoMode;
    }
}
