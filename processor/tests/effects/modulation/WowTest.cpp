#include "effects/modulation/Wow.h"
#include "effects/EffectRendering.h"
#include "effects/modulation/DelayDemodulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Orvanta::dsp::Wow;
using ProcessorTest::Channels;
using ProcessorTest::Correlation;
using ProcessorTest::DemodulateDelay;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
// A 1 kHz carrier: 48 samples per period.
constexpr uint32_t kPeriod = 48;

Channels RenderCarrier(Wow& wow, uint32_t seconds)
{
    const Signal carrier = ProcessorTest::Sine(kRate / kPeriod, kRate, seconds * 48000);
    return Render(wow, {carrier, carrier}, 2, kBlock);
}

// The measured delays after the first 1.5 s (the line fills during the first swing).
std::vector<double> SettledDelays(const Signal& output)
{
    std::vector<double> delays = DemodulateDelay(output, kPeriod);
    return {delays.begin() + 72000, delays.end()};
}

} // namespace

TEST(Wow, RestingWowDelaysBothChannelsByOneSample)
{
    Wow wow("Wow");
    wow.Prepare(kRate, kBlock);
    const Signal left = ProcessorTest::Sine(440.0f, kRate, 4800, 0.7f);
    const Signal right = ProcessorTest::Sine(1300.0f, kRate, 4800, 0.4f);
    const Channels out = Render(wow, {left, right}, 2, kBlock);
    EXPECT_EQ(0.0f, out[0][0]);
    for (uint32_t i = 1; i < 4800; ++i)
    {
        ASSERT_NEAR(left[i - 1], out[0][i], 1e-5f) << i;
        ASSERT_NEAR(right[i - 1], out[1][i], 1e-5f) << i;
    }
}

TEST(Wow, FullAmountSwingsFiftyMillisecondsSlightlyBelowOneHertz)
{
    Wow wow("Wow");
    wow.SetParameter(Wow::kAmount, 1.0f);
    wow.Prepare(kRate, kBlock);
    const Channels out = RenderCarrier(wow, 12);
    std::vector<double> delays = SettledDelays(out[0]);
    // The phase gives the delay up to whole carrier periods: the shortest delay
    // the swing reaches is below one period.
    const double periods = std::floor(*std::min_element(delays.begin(), delays.end()) / kPeriod);
    for (double& delay : delays)
        delay -= periods * kPeriod;
    const auto [lowest, highest] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_NEAR(1.0, *lowest, 0.5);
    EXPECT_NEAR(1.0 + 0.05 * kRate, *highest, 0.005 * 0.05 * kRate);

    // Swing rate: upward crossings of the middle delay.
    const double middle = (*lowest + *highest) / 2.0;
    std::vector<size_t> crossings;
    for (size_t i = 1; i < delays.size(); ++i)
        if (delays[i - 1] < middle && delays[i] >= middle)
            crossings.push_back(i);
    ASSERT_GE(crossings.size(), 6u);
    const double rate = (crossings.size() - 1) * kRate / static_cast<double>(crossings.back() - crossings.front());
    EXPECT_GT(rate, 0.7);
    EXPECT_LT(rate, 0.98);
    EXPECT_EQ(out[0], out[1]);
}

TEST(Wow, StereoOffsetMakesTheRightSwingLeadByOneRadian)
{
    Wow wow("Wow");
    wow.SetParameter(Wow::kAmount, 0.8f);
    wow.SetParameter(Wow::kStereoOffset, 1.0f);
    wow.Prepare(kRate, kBlock);
    const Channels out = RenderCarrier(wow, 10);
    // Two raised cosines one radian apart correlate by cos(1).
    EXPECT_NEAR(std::cos(1.0), Correlation(SettledDelays(out[0]), SettledDelays(out[1])), 0.03);
}

TEST(Wow, DegradationWandersWithoutReadingBeforeTheInput)
{
    Wow wow("Wow");
    wow.SetParameter(Wow::kDegradation, 1.0f);
    wow.Prepare(kRate, kBlock);
    const Channels out = RenderCarrier(wow, 6);
    const std::vector<double> delays = SettledDelays(out[0]);
    const auto [lowest, highest] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_GE(*lowest, 0.5);
    EXPECT_GT(*highest - *lowest, 2.0);
    EXPECT_LT(*highest, 0.1 * kRate);
}
