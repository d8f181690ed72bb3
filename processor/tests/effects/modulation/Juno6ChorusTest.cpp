#include "effects/modulation/Juno6Chorus.h"
#include "effects/modulation/ModulationTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvanta::dsp::Juno6Chorus;
using ProcessorTest::Channels;
using ProcessorTest::ToDouble;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kSeed = 12345;
// A 50 Hz carrier: longer than every delay window of the chorus.
constexpr uint32_t kPeriod = 960;

struct Setting
{
    float mode;
    float depthMs;
    uint32_t stages;
};

// Wet only through the equal-power knob.
void MakeWet(Juno6Chorus& chorus, const Setting& setting)
{
    chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kModeSelector), setting.mode);
    chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kDepthMs), setting.depthMs);
    chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMixKnobOn), 1.0f);
    chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kWetMix), 1.0f);
}

// Delays in milliseconds of both channels after the first second.
Channels MeasuredDelaysMs(const Setting& setting, uint32_t seconds)
{
    Juno6Chorus chorus("Juno6Chorus", false, setting.stages, kSeed);
    MakeWet(chorus, setting);
    chorus.Prepare(kRate, kBlock);
    const Signal carrier = ProcessorTest::Sine(kRate / kPeriod, kRate, 48000 * seconds, 0.5f);
    return ProcessorTest::DelaysMs(Render(chorus, {carrier, carrier}, 2, kBlock), kPeriod, 48000);
}

// The delay the filter chains add at the carrier, from the fixed 3.293 ms window.
double FilterOffsetMs()
{
    static const double offset = [] {
        const Channels delays = MeasuredDelaysMs({3.0f, 0.0f, 128}, 2);
        double sum = 0.0;
        for (float d : delays[0])
            sum += d;
        return sum / static_cast<double>(delays[0].size()) - 3.2930934;
    }();
    return offset;
}

} // namespace

TEST(Juno6Chorus, FixedWindowOfModeThreeWithoutDepthHoldsTheDelay)
{
    const Channels delays = MeasuredDelaysMs({3.0f, 0.0f, 128}, 2);
    const auto [low, high] = std::minmax_element(delays[0].begin(), delays[0].end());
    EXPECT_LT(*high - *low, 0.01);
}

TEST(Juno6Chorus, ModesSweepTheirDelayWindowsAtTheirRates)
{
    struct Case
    {
        Setting setting;
        double shortestMs;
        double longestMs;
        double rateHz;
        // Modes 0 and 1 spread the channels by 180 degrees; mode 3 by
        // "ManLFOPhase", here 0.
        bool channelsOpposed;
    };
    const std::vector<Case> cases{
        {{0.0f, 0.0f, 128}, 1.0754, 5.5108, 0.40896, true},
        {{0.0f, 0.0f, 512}, 1.0754, 5.5108, 0.40896, true},
        {{1.0f, 0.0f, 128}, 1.0754, 5.5108, 0.74727, true},
        {{2.0f, 0.0f, 128}, 3.0156, 3.4739, 8.016, false},
        {{3.0f, 10.0f, 128}, 0.1, 10.1, 0.4038, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.setting.mode << " stages " << c.setting.stages);
        const uint32_t seconds = c.rateHz < 0.5 ? 6 : 4;
        const Channels delays = MeasuredDelaysMs(c.setting, seconds);
        const auto [low, high] = std::minmax_element(delays[0].begin(), delays[0].end());
        // The 20 ms measuring window rounds the fast sweep's turns a little.
        const double tolerance = 0.03 + 0.02 * (c.longestMs - c.shortestMs) + (c.rateHz > 1.0 ? 0.03 : 0.0);
        EXPECT_NEAR(c.shortestMs, *low - FilterOffsetMs(), tolerance);
        EXPECT_NEAR(c.longestMs, *high - FilterOffsetMs(), tolerance);

        const std::vector<double> left = ToDouble(delays[0]);
        const double atRate = ProcessorTest::WindowedToneAmplitude(left, c.rateHz / kRate);
        const double atDouble = ProcessorTest::WindowedToneAmplitude(left, c.rateHz * 2.0 / kRate);
        EXPECT_GT(atRate, 0.3 * (c.longestMs - c.shortestMs));
        EXPECT_GT(atRate, 4.0 * atDouble);
        const double correlation = ProcessorTest::Correlation(left, ToDouble(delays[1]));
        if (c.channelsOpposed)
            EXPECT_LT(correlation, -0.95);
        else
            EXPECT_GT(correlation, 0.95);
    }
}

TEST(Juno6Chorus, TurningTheManualPhaseAloneSpreadsTheChannels)
{
    Juno6Chorus chorus("Juno6Chorus", false, 128, kSeed);
    MakeWet(chorus, {3.0f, 6.0f, 128});
    chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kRateHz), 1.0f);
    chorus.Prepare(kRate, kBlock);
    const Signal carrier = ProcessorTest::Sine(kRate / kPeriod, kRate, 48000 * 4, 0.5f);
    const Channels out = Render(chorus, {carrier, carrier}, 2, kBlock, [&](uint32_t block) {
        if (block == 1125)
            chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kManLFOPhase), 180.0f);
    });
    const Channels delays = ProcessorTest::DelaysMs(out, kPeriod, 0);
    // In phase before the change (first 1.5 s), opposed from 2 s on.
    auto correlation = [&](size_t begin, size_t end) {
        return ProcessorTest::Correlation(std::vector<double>(delays[0].begin() + begin, delays[0].begin() + end),
                                          std::vector<double>(delays[1].begin() + begin, delays[1].begin() + end));
    };
    EXPECT_GT(correlation(24000, 66000), 0.95);
    EXPECT_LT(correlation(96000, 180000), -0.95);
}

TEST(Juno6Chorus, SilenceStaysSilentUnlessNoiseIsTurnedUp)
{
    struct Case
    {
        float noiseNormalized;
        float distA;
        bool silent;
    };
    for (const Case& c : {Case{0.0f, 0.0f, true}, Case{0.0f, 0.6f, true}, Case{0.5f, 0.0f, false}})
    {
        Juno6Chorus chorus("Juno6Chorus", false, 128, kSeed);
        MakeWet(chorus, {0.0f, 0.0f, 128});
        chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kNoiseGaindB), c.noiseNormalized);
        chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kDistA), c.distA);
        chorus.Prepare(kRate, kBlock);
        const Channels out = Render(chorus, {Signal(48000, 0.0f), Signal(48000, 0.0f)}, 2, kBlock);
        double peak = 0.0;
        for (const Signal& channel : out)
            for (float x : channel)
                peak = std::max(peak, static_cast<double>(std::fabs(x)));
        if (c.silent)
            EXPECT_LT(peak, 1e-4) << c.distA;
        else
            EXPECT_GT(peak, 1e-4);
    }
}

TEST(Juno6Chorus, MixLawsAndChannelLayouts)
{
    const Signal left = ProcessorTest::Sine(300.0f, kRate, 9600, 0.5f);
    const Signal right = ProcessorTest::Sine(700.0f, kRate, 9600, 0.5f);
    auto render = [&](float knob, float wetMix, const Channels& inputs, uint32_t outputs) {
        Juno6Chorus chorus("Juno6Chorus", false, 128, kSeed);
        chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMixKnobOn), knob);
        chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kWetMix), wetMix);
        chorus.Prepare(kRate, kBlock);
        return Render(chorus, inputs, outputs, kBlock);
    };
    const Channels dryOnly = render(1.0f, 0.0f, {left, right}, 2);
    const Channels wetOnly = render(1.0f, 1.0f, {left, right}, 2);
    const Channels equal = render(0.0f, 0.0f, {left, right}, 2);
    const Channels monoIn = render(1.0f, 1.0f, {left}, 2);
    const Channels monoInBoth = render(1.0f, 1.0f, {left, left}, 2);
    const Channels monoOut = render(1.0f, 1.0f, {left, right}, 1);
    for (uint32_t i = 0; i < 9600; ++i)
    {
        ASSERT_NEAR(left[i], dryOnly[0][i], 1e-6f) << i;
        ASSERT_NEAR(right[i], dryOnly[1][i], 1e-6f) << i;
        for (uint32_t c = 0; c < 2; ++c)
        {
            const float x = c == 0 ? left[i] : right[i];
            ASSERT_NEAR((wetOnly[c][i] + x) * 0.70795f, equal[c][i], 1e-5f) << i;
            ASSERT_NEAR(monoInBoth[c][i], monoIn[c][i], 1e-6f) << i;
        }
        ASSERT_NEAR((wetOnly[0][i] + wetOnly[1][i]) * 0.5f, monoOut[0][i], 1e-5f) << i;
    }
}

TEST(Juno6Chorus, SeedDecidesTheRandomStartPhase)
{
    auto render = [](uint32_t seed) {
        Juno6Chorus chorus("Juno6Chorus", true, 128, seed);
        chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMixKnobOn), 1.0f);
        chorus.SetParameterMapped(Juno6Chorus::OwnId(Juno6Chorus::kWetMix), 1.0f);
        chorus.Prepare(kRate, kBlock);
        return Render(chorus, {ProcessorTest::Sine(kRate / kPeriod, kRate, 24000)}, 1, kBlock)[0];
    };
    EXPECT_EQ(render(7), render(7));
    EXPECT_NE(render(7), render(8));
}

TEST(Juno6Chorus, ProcessAllocatesNothing)
{
    Juno6Chorus chorus("Juno6Chorus", true, 512, kSeed);
    chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMixKnobOn), 1.0f);
    chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kNoiseGaindB), 0.5f);
    chorus.Prepare(kRate, kBlock);
    EXPECT_EQ(0u, ProcessorTest::BlockAllocations(chorus, 4, kBlock, [&](int block) {
                  chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kModeSelector),
                                      0.25f * static_cast<float>(block % 4));
                  chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMix), 0.1f * static_cast<float>(block));
              }));
}
