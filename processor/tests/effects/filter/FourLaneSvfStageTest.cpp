#include "effects/filter/FourLaneSvfStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::dsp::FourLaneSvfStage;
using float4 = Orvanta::simd::vec<float, 4>;

namespace
{

constexpr float kRate = 48000.0f;

// Steady-state amplitude of lane 0 for a sine through the cascade.
double CascadeGain(std::vector<FourLaneSvfStage>& stages, double frequency)
{
    for (FourLaneSvfStage& stage : stages)
        stage.ClearState();
    const uint32_t frames = 48000;
    std::vector<float4> block(frames);
    for (uint32_t i = 0; i < frames; ++i)
        block[i][0] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
    for (FourLaneSvfStage& stage : stages)
        stage.LowPassBlock(block.data(), frames);
    double re = 0.0;
    double im = 0.0;
    for (uint32_t i = frames / 2; i < frames; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * frequency * i / kRate;
        re += block[i][0] * std::cos(phase);
        im += block[i][0] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / (frames / 2);
}

} // namespace

TEST(FourLaneSvfStage, ConstantInputSettlesToItselfAndLanesStayApart)
{
    FourLaneSvfStage stage;
    stage.SetRate(kRate);
    stage.SetLowPass(float4(2000.0f), float4(0.7071f));
    float4 v;
    v[0] = 0.5f;
    v[2] = -2.0f;
    float4 y;
    for (int i = 0; i < 4000; ++i)
        y = stage.LowPassStep(v);
    EXPECT_NEAR(0.5f, y[0], 1e-5f);
    EXPECT_EQ(0.0f, y[1]);
    EXPECT_NEAR(-2.0f, y[2], 1e-5f);
    EXPECT_EQ(0.0f, y[3]);
}

TEST(FourLaneSvfStage, StaysSilentUntilItsRateIsSet)
{
    FourLaneSvfStage stage;
    stage.SetLowPass(float4(1000.0f), float4(0.7071f));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(0.0f, stage.LowPassStep(float4(1.0f))[0]);
}

TEST(FourLaneSvfStage, ButterworthCascadesMeetTheirCutoff)
{
    const double cutoff = 3000.0;
    const double warped = std::tan(std::numbers::pi * cutoff / kRate);
    for (uint32_t n : {3u, 4u})
    {
        std::vector<FourLaneSvfStage> stages(n);
        for (uint32_t j = 0; j < n; ++j)
        {
            const auto q = static_cast<float>(0.5 / std::sin((2.0 * j + 1.0) * std::numbers::pi / (4.0 * n)));
            stages[j].SetRate(kRate);
            stages[j].SetLowPass(float4(static_cast<float>(cutoff)), float4(q));
        }
        EXPECT_NEAR(1.0, CascadeGain(stages, 100.0), 1e-3) << n;
        EXPECT_NEAR(-3.01, 20.0 * std::log10(CascadeGain(stages, cutoff)), 0.05) << n;
        // A digital Butterworth of order 2n: 1 / sqrt(1 + (tan(w/2) / tan(wc/2))^(4n)).
        const double ratio = std::tan(std::numbers::pi * 2.0 * cutoff / kRate) / warped;
        const double expected = -10.0 * std::log10(1.0 + std::pow(ratio, 4.0 * n));
        EXPECT_NEAR(expected, 20.0 * std::log10(CascadeGain(stages, 2.0 * cutoff)), 0.1) << n;
    }
}
