#include "effects/modulation/DoraverEzoZize.h"
#include "effects/modulation/ModulationTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvanta::dsp::DoraverEzoZize;
using ProcessorTest::Channels;
using ProcessorTest::ToDouble;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kPeriod = 960;

uint32_t Id(DoraverEzoZize::OwnParameter own)
{
    return DoraverEzoZize::OwnId(own);
}

double Peak(const Channels& channels, uint32_t begin)
{
    double peak = 0.0;
    for (const Signal& channel : channels)
        for (size_t i = begin; i < channel.size(); ++i)
            peak = std::max(peak, static_cast<double>(std::fabs(channel[i])));
    return peak;
}

// Wet-only delays in milliseconds of both channels after the first second.
Channels MeasuredDelaysMs(DoraverEzoZize& flanger, uint32_t seconds)
{
    flanger.SetParameterMapped(Id(DoraverEzoZize::kMixWet), 1.0f);
    flanger.Prepare(kRate, kBlock);
    const Signal carrier = ProcessorTest::Sine(kRate / kPeriod, kRate, 48000 * seconds, 0.2f);
    return ProcessorTest::DelaysMs(Render(flanger, {carrier, carrier}, 2, kBlock), kPeriod, 48000);
}

} // namespace

TEST(DoraverEzoZize, DryOnlyAtZeroMixAndMidOnBothWithStereoInputMix)
{
    for (const float inputMix : {0.0f, 1.0f})
    {
        DoraverEzoZize flanger("DoraverEzoZize");
        flanger.SetParameter(Id(DoraverEzoZize::kStereoInputMix), inputMix);
        flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoDepth), 3.0f);
        flanger.Prepare(kRate, kBlock);
        const Signal left = ProcessorTest::Sine(440.0f, kRate, 4800, 0.5f);
        const Signal right = ProcessorTest::Sine(900.0f, kRate, 4800, 0.3f);
        const Channels out = Render(flanger, {left, right}, 2, kBlock);
        for (uint32_t i = 0; i < 4800; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            ASSERT_NEAR((inputMix > 0.5f ? mid : left[i]) * 0.99840f, out[0][i], 1e-4f) << i;
            ASSERT_NEAR((inputMix > 0.5f ? mid : right[i]) * 0.99840f, out[1][i], 1e-4f) << i;
        }
    }
}

TEST(DoraverEzoZize, SilentInputAfterResetStaysSilent)
{
    DoraverEzoZize flanger("DoraverEzoZize");
    flanger.SetParameterMapped(Id(DoraverEzoZize::kMixWet), 1.0f);
    flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoDepth), 5.45f);
    flanger.SetParameterMapped(Id(DoraverEzoZize::kRegen), 0.8f);
    flanger.Prepare(kRate, kBlock);
    const Channels out = Render(flanger, {Signal(96000, 0.0f), Signal(96000, 0.0f)}, 2, kBlock);
    EXPECT_LT(Peak(out, 0), 1e-3);
}

TEST(DoraverEzoZize, ClockSweepsTheDelayBetweenItsLimitsAtTheAutoRate)
{
    struct Case
    {
        float manualRange;
        double shortestMs;
        double longestMs;
        // Clipped at the lowest voltage for most of the cycle otherwise.
        bool sweepIsTriangular;
    };
    // Voltage 5.45 clocks near 806 kHz (0.32 ms); 0 near 24.5 kHz (10.45 ms);
    // -0.625 and below 22.8 kHz (11.2 ms).
    for (const Case& c : {Case{0.0f, 0.32, 10.45, true}, Case{5.264f, 10.1, 11.2, false}})
    {
        DoraverEzoZize flanger("DoraverEzoZize");
        flanger.SetParameterMapped(Id(DoraverEzoZize::kManualRange), c.manualRange);
        flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoDepth), 5.45f);
        flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoRateUnSync), 0.25f);
        const Channels delays = MeasuredDelaysMs(flanger, 20);
        const auto [low, high] = std::minmax_element(delays[0].begin(), delays[0].end());
        // The filters shift the measure at 50 Hz by about a third of a millisecond.
        EXPECT_NEAR(c.shortestMs, *low, 0.5) << c.manualRange;
        EXPECT_NEAR(c.longestMs, *high, 0.5) << c.manualRange;
        EXPECT_NEAR(c.longestMs - c.shortestMs, *high - *low, 0.25) << c.manualRange;
        if (!c.sweepIsTriangular)
            continue;
        const std::vector<double> left = ToDouble(delays[0]);
        const double atRate = ProcessorTest::WindowedToneAmplitude(left, 0.25 / kRate);
        const double atHalf = ProcessorTest::WindowedToneAmplitude(left, 0.125 / kRate);
        EXPECT_GT(atRate, 0.2 * (c.longestMs - c.shortestMs));
        EXPECT_GT(atRate, 3.0 * atHalf);
    }
}

TEST(DoraverEzoZize, ReverseModSweepsTheChannelsInOppositeDirections)
{
    for (const float reverse : {0.0f, 1.0f})
    {
        DoraverEzoZize flanger("DoraverEzoZize");
        flanger.SetParameterMapped(Id(DoraverEzoZize::kManualRange), 2.0f);
        flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoDepth), 1.5f);
        flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoRateUnSync), 1.0f);
        flanger.SetParameter(Id(DoraverEzoZize::kReverseMod), reverse);
        const Channels delays = MeasuredDelaysMs(flanger, 4);
        const double correlation = ProcessorTest::Correlation(ToDouble(delays[0]), ToDouble(delays[1]));
        if (reverse > 0.5f)
            EXPECT_LT(correlation, -0.9);
        else
            EXPECT_GT(correlation, 0.99);
    }
}

TEST(DoraverEzoZize, ProcessAllocatesNothing)
{
    DoraverEzoZize flanger("DoraverEzoZize");
    flanger.SetParameterMapped(Id(DoraverEzoZize::kAutoDepth), 3.0f);
    flanger.Prepare(kRate, kBlock);
    EXPECT_EQ(0u, ProcessorTest::BlockAllocations(flanger, 4, kBlock, [&](int block) {
                  flanger.SetParameter(Id(DoraverEzoZize::kMixWet), 0.1f * static_cast<float>(block));
                  flanger.SetParameter(Id(DoraverEzoZize::kStereoInputMix), static_cast<float>(block % 2));
              }));
}
