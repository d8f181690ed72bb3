#include "dsp/LFO.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using Orvanta::dsp::LFO;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct Rig
{
    explicit Rig(float frequency = 1.0f)
        : runner(lfo, 3, 2, kBlock)
    {
        lfo.SetParameterMapped(LFO::kMode, 1.0f);
        lfo.SetParameterMapped(LFO::kRateUnSynced, frequency);
        lfo.SeedRandom(1234);
    }
    void Prepare() { lfo.Prepare(kRate, kBlock); }

    LFO lfo{"LFO"};
    BlockRunner runner;
};

} // namespace

TEST(LFO, EveryWaveformAtTheQuarterPhases)
{
    struct Case
    {
        LFO::Waveform waveform;
        float values[4];
    };
    const Case cases[] = {
        {LFO::kSine, {0.0f, 1.0f, 0.0f, -1.0f}},     {LFO::kTriangle, {0.0f, 1.0f, 0.0f, -1.0f}},
        {LFO::kSawDown, {1.0f, 0.5f, 0.0f, -0.5f}},  {LFO::kSawUp, {-1.0f, -0.5f, 0.0f, 0.5f}},
        {LFO::kSquare, {1.0f, 1.0f, -1.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        Rig rig(kRate / 4.0f); // a quarter cycle per sample
        rig.lfo.SetParameterMapped(LFO::kWaveform, static_cast<float>(c.waveform));
        rig.Prepare();
        const std::vector<float> out = rig.runner.Render(1);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(c.values[i % 4], out[i], 1e-5f) << c.waveform << " sample " << i;
    }
}

TEST(LFO, SawDownStartsAtOneAndEndsNearMinusOne)
{
    Rig rig(1.0f);
    rig.lfo.SetParameterMapped(LFO::kWaveform, LFO::kSawDown);
    rig.Prepare();
    const std::vector<float> out = rig.runner.Render(760);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_NEAR(-1.0f, out[47999], 1e-4f);
    EXPECT_EQ(1.0f, out[48000]);
}

TEST(LFO, StereoSpreadOfHalfACycleInvertsTheSecondSine)
{
    Rig rig(3.0f);
    rig.lfo.SetParameter(LFO::kStereo, 1.0f);
    rig.lfo.SetParameterMapped(LFO::kStereoSpread, 180.0f);
    rig.Prepare();
    for (int b = 0; b < 50; ++b)
    {
        rig.runner.Run();
        for (uint32_t i = 0; i < kBlock; ++i)
            ASSERT_NEAR(-rig.runner.Outputs()[0][i], rig.runner.Outputs()[1][i], 1e-5f);
    }
}

TEST(LFO, MonoWritesOnlyTheFirstOutput)
{
    Rig rig(3.0f);
    rig.Prepare();
    rig.runner.Run();
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        ASSERT_NE(BlockRunner::kUnwritten, rig.runner.Outputs()[0][i]);
        ASSERT_EQ(BlockRunner::kUnwritten, rig.runner.Outputs()[1][i]);
    }
}

TEST(LFO, UnipolarSquareAlternatesBetweenOneAndZero)
{
    Rig rig(100.0f);
    rig.lfo.SetParameterMapped(LFO::kWaveform, LFO::kSquare);
    rig.lfo.SetParameter(LFO::kUnipolar, 1.0f);
    rig.Prepare();
    const std::vector<float> out = rig.runner.Render(15);
    const std::set<float> values(out.begin(), out.end());
    EXPECT_EQ(std::set<float>({0.0f, 1.0f}), values);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(0.0f, out[240]);
}

TEST(LFO, FadeInFollowsTheExponentialCurveForItsTime)
{
    Rig rig(0.0f);
    rig.lfo.SetParameterMapped(LFO::kWaveform, LFO::kSquare); // constant 1 at phase 0
    rig.lfo.SetParameterMapped(LFO::kFade, 1.0f);
    rig.Prepare();
    rig.lfo.SetParameter(LFO::kGateIn, 1.0f);
    const std::vector<float> out = rig.runner.Render(800);
    EXPECT_EQ(0.0f, out[0]);
    for (const double t : {0.25, 0.5, 0.75, 0.9})
    {
        const double expected = std::expm1(10.0 * t) / std::expm1(10.0);
        EXPECT_NEAR(expected, out[static_cast<size_t>(t * kRate)], expected * 1e-3 + 1e-6) << t;
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(out[i], 1.0f + 1e-4f) << i;
    EXPECT_NEAR(1.0f, out[48000], 1e-4f);
    EXPECT_EQ(1.0f, out.back());

    rig.lfo.RestartFade();
    EXPECT_EQ(0.0f, rig.runner.Render(1)[0]);
}

// Smoothing far shorter than a sample leaves the wave as it is: with it the
// LFO renders sample by sample, without it block-wise, and both must agree.
TEST(LFO, NegligibleSmoothingGivesTheUnsmoothedWave)
{
    for (const LFO::Waveform waveform : {LFO::kSine, LFO::kTriangle, LFO::kSawDown, LFO::kSquare})
        for (const bool unipolar : {false, true})
        {
            Rig smoothed(3.0f);
            Rig plain(3.0f);
            for (Rig* rig : {&smoothed, &plain})
            {
                rig->lfo.SetParameterMapped(LFO::kWaveform, static_cast<float>(waveform));
                rig->lfo.SetParameter(LFO::kStereo, 1.0f);
                rig->lfo.SetParameter(LFO::kStereoSpread, 0.25f);
                rig->lfo.SetParameter(LFO::kUnipolar, unipolar ? 1.0f : 0.0f);
                rig->lfo.SetParameter(LFO::kAmp, 0.7f);
            }
            smoothed.lfo.SetParameterMapped(LFO::kSmooth, 1e-9f);
            smoothed.Prepare();
            plain.Prepare();
            for (uint32_t block = 0; block < 30; ++block)
            {
                smoothed.runner.Run();
                plain.runner.Run();
                for (uint32_t channel = 0; channel < 2; ++channel)
                    for (uint32_t i = 0; i < kBlock; ++i)
                        ASSERT_NEAR(plain.runner.Outputs()[channel][i], smoothed.runner.Outputs()[channel][i], 1e-6f)
                            << waveform << " unipolar " << unipolar << " block " << block << " channel " << channel
                            << " sample " << i;
            }
        }
}

TEST(LFO, SmoothingLinkedToTheRateTakesCyclesOfIt)
{
    Rig rig(2.0f);
    rig.lfo.SetParameterMapped(LFO::kSmooth, 1.0f);
    rig.lfo.SetParameterMapped(LFO::kSmoothRateLinked, 1.0f);
    rig.Prepare();
    rig.runner.Run();
    EXPECT_TRUE(rig.lfo.IsSmoothing());
    EXPECT_FLOAT_EQ(0.5f, rig.lfo.GetSmoothTime());

    Rig plain(2.0f);
    plain.lfo.SetParameterMapped(LFO::kSmooth, 0.0f);
    plain.Prepare();
    plain.runner.Run();
    EXPECT_FALSE(plain.lfo.IsSmoothing());
}

TEST(LFO, SampleAndHoldDrawsAtEachCycleStartReproduciblyFromTheSeed)
{
    const auto render = [](uint32_t seed) {
        Rig rig(100.0f); // 480 samples per cycle
        rig.lfo.SetParameterMapped(LFO::kWaveform, LFO::kSampleAndHold);
        rig.lfo.SetParameter(LFO::kStereo, 1.0f);
        rig.lfo.SetParameterMapped(LFO::kSnHStereoMode, 1.0f);
        rig.Prepare();
        rig.lfo.SeedRandom(seed);
        std::vector<float> left;
        std::vector<float> right;
        for (int b = 0; b < 60; ++b)
        {
            rig.runner.Run();
            left.insert(left.end(), rig.runner.Outputs()[0], rig.runner.Outputs()[0] + kBlock);
            right.insert(right.end(), rig.runner.Outputs()[1], rig.runner.Outputs()[1] + kBlock);
        }
        return std::make_pair(left, right);
    };
    const auto [left, right] = render(99);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(-left[i], right[i]) << i;
        ASSERT_GE(left[i], -1.0f);
        ASSERT_LE(left[i], 1.0f);
        if (i % 480 != 0)
        {
            ASSERT_EQ(left[i - 1], left[i]) << i;
        }
    }
    EXPECT_NE(left[0], left[480]);
    EXPECT_EQ(left, render(99).first);
    EXPECT_NE(left, render(100).first);
}

TEST(LFO, SampleAndHoldSecondChannelTakesTheFirstsValueASpreadLater)
{
    Rig rig(100.0f);
    rig.lfo.SetParameterMapped(LFO::kWaveform, LFO::kSampleAndHold);
    rig.lfo.SetParameter(LFO::kStereo, 1.0f);
    rig.lfo.SetParameterMapped(LFO::kStereoSpread, 90.0f); // half a cycle
    rig.Prepare();
    std::vector<float> left;
    std::vector<float> right;
    for (int b = 0; b < 60; ++b)
    {
        rig.runner.Run();
        left.insert(left.end(), rig.runner.Outputs()[0], rig.runner.Outputs()[0] + kBlock);
        right.insert(right.end(), rig.runner.Outputs()[1], rig.runner.Outputs()[1] + kBlock);
    }
    for (size_t cycle = 1; cycle < 7; ++cycle)
    {
        const size_t start = cycle * 480;
        EXPECT_EQ(left[start - 1], right[start + 100]) << cycle;
        EXPECT_EQ(left[start + 100], right[start + 300]) << cycle;
    }
}

TEST(LFO, PhaseModulationShiftsTheWaveAndIsReported)
{
    Rig rig(0.0f);
    rig.lfo.SetParameterMapped(LFO::kWaveform, LFO::kSawUp);
    rig.Prepare();
    rig.runner.SetModulation(2, 0.25f); // +90 degrees
    rig.runner.Run();
    EXPECT_NEAR(-0.5f, rig.runner.Outputs()[0][0], 1e-5f);
    EXPECT_NEAR(0.25f, rig.lfo.GetParameterMapped(LFO::kCurrentPhaseFeedback), 1e-5f);
    EXPECT_NEAR(-0.5f, rig.lfo.GetParameterMapped(LFO::kCurrentValueLFeedback), 1e-5f);
}
