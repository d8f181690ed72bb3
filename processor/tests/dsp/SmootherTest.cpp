#include "dsp/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::dsp::SmootherInterpLPF;
using Orvanta::dsp::SmootherLPF;
using Orvanta::dsp::SmootherSRL;

namespace
{

template <typename Smoother>
void Prepare(Smoother& smoother, double sampleRate)
{
    smoother.mSampleRate = static_cast<decltype(smoother.mSampleRate)>(sampleRate);
    smoother.mStepsPerCall = 1;
    smoother.UpdateStep();
}

template <typename Smoother>
std::vector<float> RunNext(Smoother& smoother, size_t count)
{
    std::vector<float> out(count);
    for (float& value : out)
        value = smoother.Next();
    return out;
}

template <typename Smoother>
std::vector<float> RunBlocks(Smoother& smoother, size_t count, uint32_t block)
{
    std::vector<float> out((count + block - 1) / block * block);
    for (size_t i = 0; i < out.size(); i += block)
        smoother.Process(out.data() + i, block);
    out.resize(count);
    return out;
}

// 1-based index of the first sample equal to target from which all stay there.
size_t SettlingSample(const std::vector<float>& values, float target)
{
    size_t first = 0;
    for (size_t i = values.size(); i > 0 && values[i - 1] == target; --i)
        first = i;
    return first;
}

} // namespace

TEST(SmootherSRL, FullRangeRampReachesTheTargetOnTheSampleItsTimeGives)
{
    struct Case
    {
        float time;
        float rate;
        float from;
        float to;
        size_t sample;
    };
    for (const Case& c : {Case{0.05f, 48000.0f, 0.0f, 1.0f, 2400}, Case{0.05f, 44100.0f, 0.0f, 1.0f, 2205},
                          Case{0.05f, 48000.0f, 1.0f, 0.0f, 2400}, Case{0.025f, 44100.0f, 0.0f, 1.0f, 1103}})
    {
        for (uint32_t block : {4u, 44u, 48u, 64u})
        {
            SmootherSRL perSample(c.time);
            Prepare(perSample, c.rate);
            perSample.Reset(c.from);
            perSample.SetTarget(c.to);
            SmootherSRL blocks = perSample;

            const std::vector<float> expected = RunNext(perSample, 2640);
            const std::vector<float> actual = RunBlocks(blocks, 2640, block);
            EXPECT_EQ(expected, actual) << "block " << block;
            EXPECT_LE(SettlingSample(expected, c.to), c.sample + 1) << c.time << " at " << c.rate;
            EXPECT_GE(SettlingSample(expected, c.to), c.sample) << c.time << " at " << c.rate;
        }
    }
    SmootherSRL smoother(0.05f);
    Prepare(smoother, 48000.0f);
    EXPECT_FLOAT_EQ(1.0f / 2400.0f, smoother.GetStep());
    smoother.SetTarget(1.0f);
    const std::vector<float> ramp = RunNext(smoother, 2500);
    EXPECT_EQ(2400u, SettlingSample(ramp, 1.0f));
    EXPECT_LT(ramp[2398], 1.0f);
}

TEST(SmootherSRL, TargetReachedInsideABlockHoldsExactlyAfterIt)
{
    SmootherSRL smoother(0.01f);
    Prepare(smoother, 1000.0f); // 10 samples for the full range
    smoother.Reset(0.0f);
    smoother.SetTarget(0.55f);
    std::vector<float> out(12, -1.0f);
    smoother.Process(out.data(), 12);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(0.1f * static_cast<float>(i + 1), out[i], 1e-6f);
    for (size_t i = 5; i < 12; ++i)
        EXPECT_EQ(0.55f, out[i]) << i;
    EXPECT_EQ(0.55f, smoother.GetCurrent());
}

TEST(SmootherSRL, UnpreparedSmootherJumpsAndShortBlocksWriteNothing)
{
    SmootherSRL smoother(0.05f);
    smoother.UpdateStep();
    smoother.SetTarget(0.7f);
    EXPECT_EQ(0.7f, smoother.Next());

    smoother.Reset(0.2f);
    float out[3] = {9.0f, 9.0f, 9.0f};
    smoother.Process(out, 3);
    EXPECT_EQ(9.0f, out[0]);
    EXPECT_EQ(0.2f, smoother.Next());
}

TEST(SmootherLPF, LeavesEToTheMinusFiveOfTheDistanceAfterItsTime)
{
    for (double time : {0.005, 0.01, 0.05})
    {
        SmootherLPF perSample(time);
        Prepare(perSample, 48000.0);
        perSample.Reset(0.0f);
        perSample.SetTarget(1.0f);
        SmootherLPF blocks = perSample;
        const size_t samples = static_cast<size_t>(std::lround(time * 48000.0));
        const std::vector<float> expected = RunNext(perSample, samples);
        const std::vector<float> actual = RunBlocks(blocks, samples, 4);
        EXPECT_NEAR(std::exp(-5.0), 1.0 - expected.back(), 1e-6) << time;
        EXPECT_NEAR(std::exp(-5.0), 1.0 - actual.back(), 1e-6) << time;
    }
}

TEST(SmootherLPF, BlockFormFollowsNextUntilBothSnapToTheTarget)
{
    SmootherLPF perSample(0.002);
    Prepare(perSample, 44100.0);
    perSample.Reset(-3.0f);
    perSample.SetTarget(2.0f);
    SmootherLPF blocks = perSample;
    const std::vector<float> expected = RunNext(perSample, 44 * 60);
    const std::vector<float> actual = RunBlocks(blocks, 44 * 60, 44);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(expected[i], actual[i], 2e-6f) << i;
    const size_t settled = SettlingSample(expected, 2.0f);
    ASSERT_GT(settled, 0u);
    EXPECT_NEAR(static_cast<double>(settled), static_cast<double>(SettlingSample(actual, 2.0f)), 1.0);
    EXPECT_EQ(2.0, blocks.GetCurrent());
}

TEST(SmootherLPF, SameTargetAgainChangesNothing)
{
    SmootherLPF a(0.01);
    Prepare(a, 48000.0);
    a.SetTarget(1.0f);
    RunNext(a, 100);
    SmootherLPF b = a;
    b.SetTarget(1.0f);
    EXPECT_EQ(RunNext(a, 5000), RunNext(b, 5000));
}

TEST(SmootherInterpLPF, FollowsARampOfTheTargetOverItsSteps)
{
    SmootherInterpLPF smoother;
    Prepare(smoother, 48000.0);
    smoother.SetInterpolationSteps(4);
    smoother.Set(0.0f, 1.0f);
    float previous = 0.0f;
    for (double expected : {0.25, 0.5, 0.75, 1.0, 1.0})
    {
        const float value = smoother.Next();
        EXPECT_DOUBLE_EQ(expected, smoother.GetInterpolationTarget());
        EXPECT_GT(value, previous);
        EXPECT_LT(value, 1.0f);
        previous = value;
    }
}

TEST(SmootherInterpLPF, BlockFormEqualsNextForTargetsSetEachBlock)
{
    SmootherInterpLPF perSample;
    Prepare(perSample, 48000.0);
    perSample.SetInterpolationSteps(48);
    perSample.Reset(0.0f);
    SmootherInterpLPF blocks = perSample;
    const float targets[] = {1.0f, 1.0f, 0.3f, 0.3f, 0.3f, -0.5f, 0.8f, 0.8f, 0.8f, 0.8f};
    for (float target : targets)
    {
        perSample.SetTarget(target);
        blocks.SetTarget(target);
        const std::vector<float> expected = RunNext(perSample, 48);
        std::vector<float> actual(48);
        blocks.Process(actual.data(), 48);
        for (size_t i = 0; i < 48; ++i)
            ASSERT_NEAR(expected[i], actual[i], 1e-6f) << target << " " << i;
    }
}

TEST(Smoother, ResetMakesNextAndProcessGiveTheValue)
{
    SmootherSRL srl(0.05f);
    SmootherLPF lpf(0.05);
    SmootherInterpLPF interp;
    Prepare(srl, 48000.0);
    Prepare(lpf, 48000.0);
    Prepare(interp, 48000.0);
    interp.SetInterpolationSteps(8);
    for (float value : {0.0f, 0.42f, -7.5f})
    {
        srl.SetTarget(3.0f);
        lpf.SetTarget(3.0f);
        interp.SetTarget(3.0f);
        srl.Reset(value);
        lpf.Reset(value);
        interp.Reset(value);
        EXPECT_EQ(value, srl.Next());
        EXPECT_EQ(value, lpf.Next());
        EXPECT_EQ(value, interp.Next());
        float out[8];
        srl.Process(out, 8);
        EXPECT_EQ(value, out[7]);
        lpf.Process(out, 8);
        EXPECT_EQ(value, out[7]);
        interp.Process(out, 8);
        EXPECT_EQ(value, out[7]);
    }
}
