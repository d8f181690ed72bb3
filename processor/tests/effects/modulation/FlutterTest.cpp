#include "effects/modulation/Flutter.h"
#include "effects/EffectRendering.h"
#include "effects/modulation/DelayDemodulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using Orvanta::dsp::Flutter;
using ProcessorTest::Channels;
using ProcessorTest::DemodulateDelay;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr uint32_t kBlock = 64;

Channels RenderCarrier(Flutter& flutter, float rate, uint32_t period, uint32_t frames)
{
    const Signal carrier = ProcessorTest::Sine(rate / static_cast<float>(period), rate, frames);
    return Render(flutter, {carrier, carrier}, 2, kBlock);
}

double Mean(const std::vector<double>& values, size_t from)
{
    return std::accumulate(values.begin() + from, values.end(), 0.0) / static_cast<double>(values.size() - from);
}

} // namespace

TEST(Flutter, OutputsNothingBeforeItsFirstParameterUpdate)
{
    Flutter flutter("Flutter");
    flutter.Prepare(48000.0f, kBlock);
    ProcessorTest::SignalBuffers in(2, kBlock, 0.5f);
    ProcessorTest::SignalBuffers out(2, kBlock, 3.0f);
    auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
    EXPECT_TRUE(flutter.Process(context));
    EXPECT_EQ(3.0f, out[0][0]);
    EXPECT_EQ(3.0f, out[1][kBlock - 1]);
}

TEST(Flutter, RestsAtOneHundredFiftySamplesOfFortyEightKilohertz)
{
    struct Case
    {
        float mRate;
        bool mSpline;
        double mDelay;
    };
    const Case cases[] = {
        {48000.0f, false, 150.0}, {48000.0f, true, 151.0},  {44100.0f, true, 151.0},
        {44100.0f, false, 137.8125}, {96000.0f, true, 301.0},
    };
    for (const Case& c : cases)
    {
        Flutter flutter("Flutter");
        flutter.SetParameter(Flutter::kConfUseSpline5, c.mSpline ? 1.0f : 0.0f);
        flutter.Prepare(c.mRate, kBlock);
        // A 100 Hz carrier: one period is longer than the delay.
        const auto period = static_cast<uint32_t>(c.mRate / 100.0f);
        const Channels out = RenderCarrier(flutter, c.mRate, period, static_cast<uint32_t>(c.mRate));
        for (const Signal& channel : out)
        {
            const std::vector<double> delays = DemodulateDelay(channel, period);
            EXPECT_NEAR(c.mDelay, Mean(delays, delays.size() / 2), 0.01) << c.mRate << " " << c.mSpline;
        }
    }
}

TEST(Flutter, FullAmountModulatesAtTheSeriesFundamentals)
{
    const float rate = 48000.0f;
    Flutter flutter("Flutter");
    flutter.SetParameter(Flutter::kAmount, 1.0f);
    flutter.Prepare(rate, kBlock);
    const uint32_t period = 240; // 200 Hz
    const Channels out = RenderCarrier(flutter, rate, period, 10 * 48000);
    const std::vector<double> delays = DemodulateDelay(out[0], period);
    // One value per millisecond over the last 8 s.
    std::vector<double> track;
    for (size_t i = delays.size() - 8 * 48000; i < delays.size(); i += 48)
        track.push_back(delays[i]);
    struct Partial
    {
        double mFrequency;
        double mDepth; // amplitude x 8 samples
    };
    const Partial partials[] = {{1.99, 80.0}, {3.98, 8.0 * 1.12589}, {6.567, 8.0 * 3.349}, {14.527, 8.0 * 1.2589}};
    for (const Partial& p : partials)
        EXPECT_NEAR(p.mDepth, ProcessorTest::WindowedToneAmplitude(track, p.mFrequency / 1000.0), 0.04 * p.mDepth)
            << p.mFrequency;
    // Nothing in between the series.
    EXPECT_LT(ProcessorTest::WindowedToneAmplitude(track, 10.5 / 1000.0), 1.0);
}

TEST(Flutter, StereoOffsetMirrorsTheRightChannelsModulation)
{
    for (bool offset : {false, true})
    {
        Flutter flutter("Flutter");
        flutter.SetParameter(Flutter::kAmount, 1.0f);
        flutter.SetParameter(Flutter::kStereoOffset, offset ? 1.0f : 0.0f);
        flutter.Prepare(48000.0f, kBlock);
        const Channels out = RenderCarrier(flutter, 48000.0f, 480, 3 * 48000);
        if (!offset)
        {
            EXPECT_EQ(out[0], out[1]);
            continue;
        }
        // Every right partial runs half a cycle from its twin: the swings mirror
        // each other around the rest delay.
        const std::vector<double> left = DemodulateDelay(out[0], 480);
        const std::vector<double> right = DemodulateDelay(out[1], 480);
        EXPECT_LT(ProcessorTest::Correlation({left.begin() + 48000, left.end()}, {right.begin() + 48000, right.end()}),
                  -0.998);
    }
}

TEST(Flutter, ChangingTheInterpolationClearsTheLines)
{
    Flutter flutter("Flutter");
    flutter.Prepare(48000.0f, kBlock);
    const Signal carrier = ProcessorTest::Sine(440.0f, 48000.0f, 4800);
    const uint32_t switchBlock = 40;
    const Channels out = Render(flutter, {carrier, carrier}, 2, kBlock, [&](uint32_t block) {
        if (block == switchBlock)
            flutter.SetParameter(Flutter::kConfUseSpline5, 1.0f);
    });
    const uint32_t start = switchBlock * kBlock;
    EXPECT_GT(std::fabs(out[0][start - 1]) + std::fabs(out[0][start - 2]), 0.01f);
    for (uint32_t i = start; i < start + 149; ++i)
        ASSERT_EQ(0.0f, out[0][i]) << i;
    EXPECT_GT(std::fabs(out[0][start + 200]) + std::fabs(out[0][start + 201]), 0.01f);
}
