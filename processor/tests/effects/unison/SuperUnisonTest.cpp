#include "effects/unison/SuperUnison.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using Orvanta::dsp::SuperUnison;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct UnisonSettings
{
    float mVoices = 5.0f;
    float mDetuneMs = 10.0f;
    float mRateHz = 0.6f;
    float mWet = 1.0f;
    float mHighPassHz = 10.0f;
    float mLowPassHz = 20000.0f;
    bool mResetLfo = false;
    uint32_t mSeed = 1234;
    float mSampleRate = kRate;
};

std::unique_ptr<SuperUnison> MakeUnison(const UnisonSettings& settings)
{
    auto unison = std::make_unique<SuperUnison>("SuperUnison");
    unison->SetParameterMapped(SuperUnison::kVoices, settings.mVoices);
    unison->SetParameterMapped(SuperUnison::kDetune, settings.mDetuneMs);
    unison->SetParameterMapped(SuperUnison::kRate, settings.mRateHz);
    unison->SetParameterMapped(SuperUnison::kWet, settings.mWet);
    unison->SetParameterMapped(SuperUnison::kHPFCutoff, settings.mHighPassHz);
    unison->SetParameterMapped(SuperUnison::kLPFCutoff, settings.mLowPassHz);
    unison->SetParameterMapped(SuperUnison::kResetLFO, settings.mResetLfo ? 1.0f : 0.0f);
    unison->SeedRandom(settings.mSeed);
    unison->Prepare(settings.mSampleRate, kBlock);
    return unison;
}

Channels Stereo(const Signal& signal)
{
    return {signal, signal};
}

} // namespace

TEST(SuperUnison, WetZeroPassesTheInputAndWetOneOnlyTheVoices)
{
    const Signal input = ProcessorTest::Sine(440.0f, kRate, 4800, 0.7f);
    for (const float wet : {0.0f, 1.0f})
    {
        UnisonSettings settings;
        settings.mWet = wet;
        auto unison = MakeUnison(settings);
        const Channels out = Render(*unison, Stereo(input), 2, kBlock);
        if (wet == 0.0f)
        {
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(input, out[c]);
            continue;
        }
        // Every voice is delayed by at least a sample: nothing of the input comes through at once.
        EXPECT_NEAR(0.0f, out[0][0], 1e-6f);
        EXPECT_NEAR(0.0f, out[1][0], 1e-6f);
        EXPECT_GT(ToneAmplitude(out[0], 2400, 4800, 440.0, kRate), 0.1);
    }
}

TEST(SuperUnison, VoicesSumCoherentlyScaledByTheVoiceCountGain)
{
    // A 20 Hz tone hardly changes phase over the 2 ms taps, so n voices sum to
    // n times one voice, then scaled by n^-0.375.
    const Signal input = ProcessorTest::Sine(20.0f, kRate, 48000);
    auto amplitude = [&](float voices) {
        UnisonSettings settings;
        settings.mVoices = voices;
        settings.mDetuneMs = 2.0f;
        settings.mRateHz = 0.0f;
        auto unison = MakeUnison(settings);
        const Channels out = Render(*unison, Stereo(input), 2, kBlock);
        return ToneAmplitude(out[0], 24000, 48000, 20.0, kRate);
    };
    const double single = amplitude(1.0f);
    EXPECT_NEAR(1.0, single, 0.05);
    for (const float voices : {2.0f, 5.0f, 8.0f})
        EXPECT_NEAR(std::pow(voices, 0.625), amplitude(voices) / single, 0.03 * std::pow(voices, 0.625)) << voices;
}

TEST(SuperUnison, RateZeroFreezesTheSweeps)
{
    // With frozen taps the output of a steady tone repeats every period.
    constexpr uint32_t period = 48;
    const Signal input = ProcessorTest::Sine(1000.0f, kRate, 24000);
    for (const float rate : {0.0f, 1.0f})
    {
        UnisonSettings settings;
        settings.mVoices = 1.0f;
        settings.mRateHz = rate;
        auto unison = MakeUnison(settings);
        const Channels out = Render(*unison, Stereo(input), 2, kBlock);
        float largestChange = 0.0f;
        for (uint32_t i = 12000; i + period < out[0].size(); ++i)
            largestChange = std::max(largestChange, std::fabs(out[0][i + period] - out[0][i]));
        if (rate == 0.0f)
            EXPECT_LT(largestChange, 1e-3f);
        else
            EXPECT_GT(largestChange, 1e-2f);
    }
}

TEST(SuperUnison, SeedChoosesTheStartPhases)
{
    const Signal input = ProcessorTest::Sine(300.0f, kRate, 4800);
    auto render = [&](uint32_t seed) {
        UnisonSettings settings;
        settings.mSeed = seed;
        auto unison = MakeUnison(settings);
        return Render(*unison, Stereo(input), 2, kBlock);
    };
    EXPECT_EQ(render(7), render(7));
    EXPECT_NE(render(7), render(8));
}

TEST(SuperUnison, LfoRestartActsOnlyWhenEnabledAndCrossfadesTheTaps)
{
    constexpr uint32_t restartBlock = 100;
    const Signal input = ProcessorTest::Sine(100.0f, kRate, 19200);
    auto render = [&](bool enabled, bool restart) {
        UnisonSettings settings;
        settings.mResetLfo = enabled;
        settings.mDetuneMs = 30.0f;
        auto unison = MakeUnison(settings);
        return Render(*unison, Stereo(input), 2, kBlock, [&](uint32_t block) {
            if (restart && block == restartBlock)
                unison->ResetLfoPhases();
        });
    };
    EXPECT_EQ(render(false, false), render(false, true));

    const Channels free = render(true, false);
    const Channels restarted = render(true, true);
    const uint32_t at = restartBlock * kBlock;
    EXPECT_TRUE(std::equal(free[0].begin(), free[0].begin() + at, restarted[0].begin()));
    EXPECT_FALSE(std::equal(free[0].begin() + at, free[0].end(), restarted[0].begin() + at));
    // The steepest step across the restart stays that of the running signal.
    auto steepest = [](const Signal& s, uint32_t begin, uint32_t end) {
        float largest = 0.0f;
        for (uint32_t i = begin; i < end; ++i)
            largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
        return largest;
    };
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_LT(steepest(restarted[c], at - 10, at + 400), 1.5f * steepest(free[c], 4800, 19200) + 0.03f);
}

TEST(SuperUnison, LowPassCutoffIsLimitedBelowHalfTheSampleRate)
{
    // At 32 kHz the 20 kHz setting lies above Nyquist; the filter stays stable.
    UnisonSettings settings;
    settings.mSampleRate = 32000.0f;
    settings.mVoices = 1.0f;
    settings.mDetuneMs = 2.0f;
    settings.mRateHz = 0.0f;
    auto unison = MakeUnison(settings);
    const Signal input = ProcessorTest::Sine(500.0f, 32000.0f, 32000);
    const Channels out = Render(*unison, Stereo(input), 2, kBlock);
    for (const Signal& channel : out)
    {
        EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }));
        EXPECT_NEAR(1.0, ToneAmplitude(channel, 16000, 32000, 500.0, 32000.0), 0.05);
    }
}

TEST(SuperUnison, BlocksParameterMovesAndRestartsAllocateNothing)
{
    UnisonSettings settings;
    settings.mResetLfo = true;
    auto unison = MakeUnison(settings);
    ProcessorTest::SignalBuffers in(SuperUnison::kInputCount, kBlock, 0.1f);
    ProcessorTest::SignalBuffers out(2, kBlock);
    for (uint32_t input = SuperUnison::kWetInput; input < SuperUnison::kInputCount; ++input)
        in.SetActive(input, true);
    ProcessorTest::AllocationCounter counter;
    for (uint32_t block = 0; block < 200; ++block)
    {
        unison->SetParameter(block % SuperUnison::kParameterCount, static_cast<float>(block % 7) / 6.0f);
        if (block % 50 == 0)
            unison->ResetLfoPhases();
        auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
        unison->RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}
