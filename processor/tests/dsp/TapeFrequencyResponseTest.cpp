#include "dsp/TapeFrequencyResponse.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::TapeFrequencyResponse;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct Controls
{
    float mTone = 0.0f;
    bool mToneOn = false;
    float mEQAmount = 0.0f;
    float mTapeAmount = 0.0f;
};

void Apply(TapeFrequencyResponse& filter, const Controls& controls)
{
    filter.SetParameterMapped(TapeFrequencyResponse::kTone, controls.mTone);
    filter.SetParameterMapped(TapeFrequencyResponse::kToneOnOff, controls.mToneOn ? 1.0f : 0.0f);
    filter.SetParameterMapped(TapeFrequencyResponse::kEQAmount, controls.mEQAmount);
    filter.SetParameterMapped(TapeFrequencyResponse::kTapeAmount, controls.mTapeAmount);
}

// Steady-state gain in dB of a sine at frequency, measured on both channels.
std::pair<double, double> GainDecibels(const Controls& controls, float frequency)
{
    TapeFrequencyResponse filter;
    Apply(filter, controls);
    filter.Prepare(kRate, kBlock);
    const uint32_t frames = static_cast<uint32_t>(kRate);
    const Signal tone = Sine(frequency, kRate, frames, 0.1f);
    const Channels out = Render(filter, {tone, tone}, 2, kBlock);
    const auto level = [&](const Signal& s) {
        return ToDecibels(ToneAmplitude(s, frames / 2, frames, frequency, kRate) / 0.1);
    };
    return {level(out[0]), level(out[1])};
}

} // namespace

TEST(TapeFrequencyResponse, InBandGainIsSevenDecibelsUpWithOrWithoutTheToneStage)
{
    const auto [left, right] = GainDecibels({}, 1000.0f);
    EXPECT_NEAR(left, 7.0, 0.2);
    EXPECT_NEAR(right, left, 1e-6);

    // The tone stage's own gain makes up for the -8 dB that replaces the +7 dB.
    for (float tone : {0.25f, 0.5f, 1.0f})
    {
        Controls toneOn;
        toneOn.mToneOn = true;
        toneOn.mTone = tone;
        for (float frequency : {200.0f, 1000.0f, 3000.0f})
            EXPECT_NEAR(GainDecibels(toneOn, frequency).first, 7.0, 1.5) << tone << " " << frequency;
    }
}

TEST(TapeFrequencyResponse, ToneAtZeroCutsTheTreble)
{
    Controls dark;
    dark.mToneOn = true;
    const double low = GainDecibels(dark, 200.0f).first;
    EXPECT_NEAR(low, 7.0, 1.5);
    EXPECT_LT(GainDecibels(dark, 3000.0f).first, low - 10.0);
    EXPECT_LT(GainDecibels(dark, 8000.0f).first, low - 20.0);
}

TEST(TapeFrequencyResponse, TapeAmountNarrowsTheBand)
{
    Controls tape;
    tape.mTapeAmount = 1.0f;
    const double mid = GainDecibels(tape, 1000.0f).first;
    EXPECT_NEAR(mid, 7.0, 1.0);
    // 4 kHz low-pass one octave below, two 110 Hz high-passes above 50 Hz.
    EXPECT_LT(GainDecibels(tape, 8000.0f).first, mid - 9.0);
    EXPECT_LT(GainDecibels(tape, 50.0f).first, mid - 15.0);
    // Without tape amount both edges are far away.
    EXPECT_NEAR(GainDecibels({}, 8000.0f).first, 7.0, 0.5);
    EXPECT_NEAR(GainDecibels({}, 100.0f).first, 7.0, 0.5);
}

TEST(TapeFrequencyResponse, EqualiserAmountShapesTheTapeCurve)
{
    Controls eq;
    eq.mEQAmount = 1.0f;
    struct Case
    {
        float mFrequency;
        double mLow;
        double mHigh;
    };
    // Relative to the flat curve: the -3 dB high shelf alone at the top, the
    // -11 dB and +8 dB low shelves together at the bottom, the dip of the
    // 880 Hz shelf partly filled by the +4.4 dB peak at 460 Hz.
    const Case cases[] = {{12000.0f, -3.5, -2.5}, {40.0f, -4.5, -1.5}, {460.0f, -9.0, -2.0}};
    for (const Case& c : cases)
    {
        const double change = GainDecibels(eq, c.mFrequency).first - GainDecibels({}, c.mFrequency).first;
        EXPECT_GT(change, c.mLow) << c.mFrequency;
        EXPECT_LT(change, c.mHigh) << c.mFrequency;
    }
}

TEST(TapeFrequencyResponse, ConstantInputDecaysToZeroInEverySetting)
{
    const Controls settings[] = {{}, {0.0f, false, 1.0f, 1.0f}, {0.0f, true, 0.0f, 0.0f}, {1.0f, true, 1.0f, 0.5f}};
    for (const Controls& controls : settings)
    {
        TapeFrequencyResponse filter;
        Apply(filter, controls);
        filter.Prepare(kRate, kBlock);
        const Signal dc(static_cast<size_t>(kRate), 0.5f);
        const Channels out = Render(filter, {dc, dc}, 2, kBlock);
        EXPECT_LT(std::fabs(out[0].back()), 1e-4f) << controls.mToneOn << controls.mTapeAmount;
        EXPECT_LT(std::fabs(out[1].back()), 1e-4f);
    }
}

TEST(TapeFrequencyResponse, BothChannelsFollowTheSameGlide)
{
    TapeFrequencyResponse filter;
    Controls controls;
    controls.mToneOn = true;
    Apply(filter, controls);
    filter.Prepare(kRate, kBlock);
    const Signal noise = [] {
        Signal s(static_cast<size_t>(kRate / 4));
        uint32_t state = 12345u;
        for (float& v : s)
        {
            state = state * 1664525u + 1013904223u;
            v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        }
        return s;
    }();
    const Channels out = Render(filter, {noise, noise}, 2, kBlock, [&](uint32_t block) {
        if (block == 10)
        {
            filter.SetParameterMapped(TapeFrequencyResponse::kTapeAmount, 1.0f);
            filter.SetParameterMapped(TapeFrequencyResponse::kEQAmount, 1.0f);
            filter.SetParameterMapped(TapeFrequencyResponse::kTone, 1.0f);
        }
    });
    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_EQ(out[0][i], out[1][i]) << i;
}

TEST(TapeFrequencyResponse, OutputDoesNotDependOnTheBlockSize)
{
    // Settled and gliding stretches fall differently into blocks of each size;
    // every size must give the same samples on both (different) channels.
    constexpr uint32_t kFrames = 9600;
    constexpr uint32_t kGlideStart = 960;
    constexpr uint32_t kToneSwitch = 4800;
    const Signal left = Sine(440.0f, kRate, kFrames, 0.5f);
    const Signal right = Sine(3100.0f, kRate, kFrames, 0.3f);
    const auto render = [&](uint32_t block, bool toneOn) {
        TapeFrequencyResponse filter;
        Controls controls;
        controls.mTone = 0.2f;
        controls.mToneOn = toneOn;
        controls.mEQAmount = 0.3f;
        controls.mTapeAmount = 0.1f;
        Apply(filter, controls);
        filter.Prepare(kRate, block);
        return Render(filter, {left, right}, 2, block, [&](uint32_t index) {
            if (index * block == kGlideStart)
            {
                filter.SetParameterMapped(TapeFrequencyResponse::kTapeAmount, 0.9f);
                filter.SetParameterMapped(TapeFrequencyResponse::kEQAmount, 1.0f);
                filter.SetParameterMapped(TapeFrequencyResponse::kTone, 0.8f);
            }
            if (index * block == kToneSwitch)
                filter.SetParameterMapped(TapeFrequencyResponse::kToneOnOff, toneOn ? 0.0f : 1.0f);
        });
    };
    for (const bool toneOn : {false, true})
    {
        const Channels reference = render(1, toneOn);
        for (const uint32_t block : {48u, 64u, 960u})
        {
            const Channels out = render(block, toneOn);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kFrames; ++i)
                    ASSERT_EQ(out[c][i], reference[c][i]) << "tone " << toneOn << " block " << block << " channel "
                                                          << c << " sample " << i;
        }
    }
}

TEST(TapeFrequencyResponse, ToneStageSwitchesAtTheNextBlock)
{
    TapeFrequencyResponse filter;
    filter.Prepare(kRate, kBlock);
    const Signal tone = Sine(1000.0f, kRate, static_cast<uint32_t>(kRate), 0.1f);
    const uint32_t switchBlock = 375; // 0.5 s
    const Channels out = Render(filter, {tone, tone}, 2, kBlock, [&](uint32_t block) {
        if (block == switchBlock)
            filter.SetParameterMapped(TapeFrequencyResponse::kToneOnOff, 1.0f);
    });
    const uint32_t at = switchBlock * kBlock;
    const double before = ToneAmplitude(out[0], at - 4800, at, 1000.0, kRate);
    const double after = ToneAmplitude(out[0], at + 9600, at + 14400, 1000.0, kRate);
    EXPECT_NEAR(ToDecibels(before / 0.1), 7.0, 0.2);
    EXPECT_LT(after, before * 0.5);
}

TEST(TapeFrequencyResponse, ProcessingAllocatesNothing)
{
    TapeFrequencyResponse filter;
    Apply(filter, {0.5f, true, 0.5f, 0.5f});
    filter.Prepare(kRate, kBlock);
    SignalBuffers in(2, kBlock, 0.25f);
    SignalBuffers out(2, kBlock);
    auto context = MakeContext(&in, &out, kBlock);
    filter.RunBlock(context);
    AllocationCounter counter;
    for (float amount : {0.0f, 1.0f})
    {
        filter.SetParameterMapped(TapeFrequencyResponse::kTapeAmount, amount);
        filter.SetParameterMapped(TapeFrequencyResponse::kToneOnOff, amount);
        filter.RunBlock(context);
    }
    EXPECT_EQ(counter.Count(), 0u);
}
