#include "effects/modulation/Flanger.h"
#include "effects/modulation/ModulationTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvanta::dsp::Chorus;
using Orvanta::dsp::Flanger;
using ProcessorTest::Channels;
using ProcessorTest::DemodulateDelay;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Wet only, no feedback (re-ranged to -1..1, it starts at -1) and no filter
// phase, so that the comb's delay is what is measured.
void MakeWetUnfiltered(Flanger& flanger)
{
    Chorus& chorus = flanger.GetChorus();
    chorus.SetParameterMapped(Chorus::kFeedback, 0.0f);
    chorus.SetParameterMapped(Chorus::kDryWet, 1.0f);
    chorus.SetParameter(Chorus::kLPFOn, 0.0f);
    chorus.SetParameter(Chorus::kHPFOn, 0.0f);
}

// Delays measured after the first half second (the sweep settles).
std::vector<double> MeasuredDelays(Flanger& flanger, uint32_t seconds)
{
    const uint32_t period = 480;
    const Signal carrier = ProcessorTest::Sine(kRate / period, kRate, 48000 * seconds);
    const Channels out = Render(flanger, {carrier}, 1, kBlock);
    std::vector<double> delays = DemodulateDelay(out[0], period);
    delays.erase(delays.begin(), delays.begin() + 24000);
    return delays;
}

} // namespace

TEST(Flanger, ZeroDepthIsAStaticCombAtTheShortestDelay)
{
    for (const float minDelayMs : {1.0f, 4.0f})
    {
        Flanger flanger("Flanger");
        MakeWetUnfiltered(flanger);
        flanger.SetParameterMapped(Flanger::kMinDelayId, minDelayMs);
        flanger.Prepare(kRate, kBlock);
        const std::vector<double> delays = MeasuredDelays(flanger, 2);
        const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
        EXPECT_NEAR(minDelayMs * 48.0, *low, 1.0) << minDelayMs;
        EXPECT_NEAR(minDelayMs * 48.0, *high, 1.0) << minDelayMs;
    }
}

TEST(Flanger, SweepRunsFromTheShortestDelayOverTwiceTheDepthAtTheLFORate)
{
    Flanger flanger("Flanger");
    MakeWetUnfiltered(flanger);
    flanger.SetParameterMapped(Flanger::kMinDelayId, 1.0f);
    flanger.SetParameterMapped(Flanger::kDepthFlangerId, 2.0f);
    flanger.SetParameterMapped(Chorus::kFreq, 1.0f);
    flanger.Prepare(kRate, kBlock);
    const std::vector<double> delays = MeasuredDelays(flanger, 4);
    const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_NEAR(48.0, *low, 3.0);
    EXPECT_NEAR(240.0, *high, 3.0);
    EXPECT_NEAR(96.0, ProcessorTest::WindowedToneAmplitude(delays, 1.0 / kRate), 8.0);
}

TEST(Flanger, VoiceCountAboveTheChorusVoicesIsLimitedToThree)
{
    Flanger flanger("Flanger");
    MakeWetUnfiltered(flanger);
    flanger.SetParameterMapped(Chorus::kVoices, 8.0f);
    flanger.SetParameterMapped(Flanger::kMinDelayId, 2.0f);
    flanger.Prepare(kRate, kBlock);
    // The impulse comes after the centre delay has glided to its value.
    const uint32_t start = 24000;
    const Channels out = Render(flanger, {ProcessorTest::Impulse(start + 2048, start)}, 2, kBlock);
    EXPECT_EQ(3u, flanger.GetChorus().GetVoiceCount());
    const float voice = 1.0f / std::sqrt(3.0f);
    // Echoes where the three voices sit: 96, 336 and 576 samples.
    double energyAtVoices = 0.0;
    double energyElsewhere = 0.0;
    for (uint32_t i = start + 1; i < start + 2048; ++i)
    {
        const uint32_t d = i - start;
        const bool nearVoice = (d >= 90 && d < 102) || (d >= 330 && d < 342) || (d >= 570 && d < 582);
        (nearVoice ? energyAtVoices : energyElsewhere) += out[0][i] * out[0][i];
        ASSERT_TRUE(std::isfinite(out[0][i])) << i;
    }
    EXPECT_NEAR(3.0 * voice * voice, energyAtVoices, 0.05);
    EXPECT_LT(energyElsewhere, 1e-6);
}

TEST(Flanger, ZeroWetPassesTheInput)
{
    Flanger flanger("Flanger");
    flanger.SetParameterMapped(Chorus::kDryWet, 0.0f);
    flanger.SetParameter(Chorus::kStereoMode, 1.0f);
    flanger.SetParameterMapped(Flanger::kDepthFlangerId, 3.0f);
    flanger.Prepare(kRate, kBlock);
    const Signal left = ProcessorTest::Sine(440.0f, kRate, 4800);
    const Signal right = ProcessorTest::Sine(700.0f, kRate, 4800);
    const Channels out = Render(flanger, {left, right}, 2, kBlock);
    for (uint32_t i = 0; i < 4800; ++i)
    {
        ASSERT_NEAR(left[i], out[0][i], 1e-6f) << i;
        ASSERT_NEAR(right[i], out[1][i], 1e-6f) << i;
    }
}
