#include "effects/stereo/StereoEnhancer.h"
#include "effects/EffectRendering.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::StereoEnhancer;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

Channels TwoSines()
{
    return {ProcessorTest::Sine(440.0f, kRate, 512, 0.8f), ProcessorTest::Sine(1250.0f, kRate, 512, 0.3f)};
}

struct MixCase
{
    float mMix;
    bool mCompensation;
    // left = a L + b R, right = b L + a R
    float mA;
    float mB;
};

} // namespace

TEST(StereoEnhancer, MixesSideAgainstMidAtItsLimits)
{
    const float k0 = std::sqrt(2.0f);
    const float k1 = std::sqrt(1.0f / 1.5f);
    const MixCase cases[] = {
        {0.5f, false, 1.0f, 0.0f},        {0.5f, true, 1.0f, 0.0f},
        {0.0f, false, 0.5f, 0.5f},        {0.0f, true, 0.5f * k0, 0.5f * k0},
        {1.0f, false, 1.5f, -0.5f},       {1.0f, true, 1.5f * k1, -0.5f * k1},
    };
    const Channels input = TwoSines();
    for (const MixCase& c : cases)
    {
        StereoEnhancer enhancer("Width");
        enhancer.SetParameter(StereoEnhancer::kMidSideMix, c.mMix);
        enhancer.SetParameter(StereoEnhancer::kConfGainComp, c.mCompensation ? 1.0f : 0.0f);
        enhancer.Prepare(kRate, kBlock);
        const Channels out = Render(enhancer, input, 2, kBlock);
        for (uint32_t i = 0; i < 512; ++i)
        {
            ASSERT_NEAR(c.mA * input[0][i] + c.mB * input[1][i], out[0][i], 1e-6f) << c.mMix << " " << i;
            ASSERT_NEAR(c.mB * input[0][i] + c.mA * input[1][i], out[1][i], 1e-6f) << c.mMix << " " << i;
        }
    }
}

TEST(StereoEnhancer, MonoInputKeepsItsLevelUnlessCompensated)
{
    const Signal mono = ProcessorTest::Sine(300.0f, kRate, 256, 0.5f);
    for (bool compensation : {false, true})
    {
        StereoEnhancer enhancer("");
        enhancer.SetParameter(StereoEnhancer::kMidSideMix, 1.0f);
        enhancer.SetParameter(StereoEnhancer::kConfGainComp, compensation ? 1.0f : 0.0f);
        enhancer.Prepare(kRate, kBlock);
        const Channels out = Render(enhancer, {mono, mono}, 2, kBlock);
        const float k = compensation ? std::sqrt(1.0f / 1.5f) : 1.0f;
        for (uint32_t i = 0; i < 256; ++i)
        {
            ASSERT_NEAR(k * mono[i], out[0][i], 1e-6f);
            ASSERT_NEAR(k * mono[i], out[1][i], 1e-6f);
        }
    }
}

TEST(StereoEnhancer, MixJumpGlidesToNinetyNinePercentInTenMilliseconds)
{
    StereoEnhancer enhancer("");
    enhancer.SetParameter(StereoEnhancer::kMidSideMix, 0.0f);
    enhancer.SetParameter(StereoEnhancer::kConfGainComp, 0.0f);
    enhancer.Prepare(kRate, kBlock);
    // Pure side input (L = -R = 0.5): the left output is w itself.
    const uint32_t frames = 960;
    const Channels input = {Signal(frames, 0.5f), Signal(frames, -0.5f)};
    const Channels out = Render(enhancer, input, 2, kBlock, [&](uint32_t block) {
        if (block == 1)
            enhancer.SetParameter(StereoEnhancer::kMidSideMix, 1.0f);
    });
    EXPECT_FLOAT_EQ(0.0f, out[0][kBlock - 1]);
    // 10 ms after the jump (480 samples): 1 - e^-5 of the way.
    EXPECT_NEAR(0.9933, out[0][kBlock + 479], 0.002);
    EXPECT_LT(out[0][kBlock + 240], 0.95f);
}

TEST(StereoEnhancer, ModulationInputShiftsTheMix)
{
    StereoEnhancer enhancer("");
    enhancer.SetParameter(StereoEnhancer::kConfGainComp, 0.0f);
    enhancer.Prepare(kRate, kBlock);
    ProcessorTest::SignalBuffers in(3, kBlock);
    ProcessorTest::SignalBuffers out(2, kBlock);
    std::fill(in[0], in[0] + kBlock, 0.5f);
    std::fill(in[1], in[1] + kBlock, -0.5f);
    std::fill(in[2], in[2] + kBlock, -0.5f);
    in.SetActive(2, true);
    auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
    ASSERT_TRUE(enhancer.RunBlock(context));
    // 0.5 + -0.5: mono, no side left.
    EXPECT_FLOAT_EQ(0.0f, out[0][kBlock - 1]);
}
