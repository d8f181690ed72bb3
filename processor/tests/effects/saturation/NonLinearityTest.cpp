#include "effects/saturation/NonLinearity.h"
#include "dsp/FastTanh.h"
#include "effects/EffectRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Orvanta::dsp::NonLinearity;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

Channels RenderSine(NonLinearity& module, float amplitude, uint32_t frames = 9600)
{
    return Render(module, {ProcessorTest::Sine(1000.0f, kRate, frames, amplitude)}, 2, kBlock);
}

} // namespace

TEST(NonLinearity, RestingDriveGivesTheCompensatedSmallSignalGain)
{
    NonLinearity module("NonLinearityL");
    module.Prepare(kRate, kBlock);
    const Channels out = RenderSine(module, 0.01f);
    // FastTanh(0.15357125 x) * 8 * 0.5011872: about 0.616 x.
    EXPECT_NEAR(0.6157, ToneAmplitude(out[0], 4800, 9600, 1000.0, kRate) / 0.01, 0.003);
    // Output 1 carries the driven signal before the clipper.
    EXPECT_NEAR(0.15357125 * 0.01, ToneAmplitude(out[1], 4800, 9600, 1000.0, kRate), 1e-5);
}

TEST(NonLinearity, FullAmountDrivesFortySixTimesAndClips)
{
    NonLinearity module("NonLinearityL");
    module.SetParameter(NonLinearity::kAmount, 1.0f);
    module.Prepare(kRate, kBlock);
    const Channels quiet = RenderSine(module, 0.001f);
    const double compensation = 8.0 / std::pow(46.0, 0.8);
    EXPECT_NEAR(46.0 * 0.15357125 * compensation * 0.5011872,
                ToneAmplitude(quiet[0], 4800, 9600, 1000.0, kRate) / 0.001, 0.01);

    module.Reset(true);
    const Channels loud = RenderSine(module, 1.0f);
    const auto peak = *std::max_element(loud[0].begin() + 4800, loud[0].end());
    EXPECT_LE(peak, compensation * 0.5011872 * 1.005);
    EXPECT_GT(peak, compensation * 0.5011872 * 0.99);
    // Hard clipping: a strong third harmonic.
    EXPECT_GT(ToneAmplitude(loud[0], 4800, 9600, 3000.0, kRate), 0.2 * ToneAmplitude(loud[0], 4800, 9600, 1000.0, kRate));
}

TEST(NonLinearity, BoostRampsInWithinTenMilliseconds)
{
    NonLinearity module("NonLinearityL");
    module.Prepare(kRate, kBlock);
    const uint32_t frames = 4800;
    const Signal input(frames, 0.01f);
    const Channels out = Render(module, {input}, 2, kBlock, [&](uint32_t block) {
        if (block == 2)
            module.SetParameter(NonLinearity::kBoostOn, 1.0f);
    });
    const uint32_t switchAt = 2 * kBlock;
    const double unboosted = 0.15357125 * 0.01;
    EXPECT_NEAR(unboosted, out[1][switchAt - 1], 1e-7);
    EXPECT_LT(out[1][switchAt + 240], 0.9 * NonLinearity::kBoostGain * unboosted);
    EXPECT_NEAR(NonLinearity::kBoostGain * unboosted, out[1][switchAt + 480], 1e-7);
    // The make-up ends at the curve's value for "Amount" 0.
    EXPECT_NEAR(NonLinearity::MakeupCurve(0.0f), 0.290, 0.001);
    const double settled = Orvanta::dsp::FastTanh(static_cast<float>(NonLinearity::kBoostGain * unboosted)) * 8.0 *
                           0.5011872 * NonLinearity::MakeupCurve(0.0f);
    EXPECT_NEAR(settled, out[0].back(), 5e-4 * settled);
}
