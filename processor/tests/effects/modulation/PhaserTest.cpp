#include "effects/modulation/Phaser.h"
#include "effects/modulation/ModulationTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::dsp::LFO;
using Orvanta::dsp::Phaser;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Amplitude of a unit tone through the phaser, measured after it settles.
double SteadyGain(Phaser& phaser, float frequency)
{
    const Signal tone = ProcessorTest::Sine(frequency, kRate, 24000);
    const Channels out = Render(phaser, {tone, tone}, 2, kBlock);
    return ToneAmplitude(out[0], 12000, 24000, frequency, kRate);
}

// The level of each 10 ms window of a signal.
std::vector<double> Envelope(const Signal& signal, uint32_t begin)
{
    std::vector<double> levels;
    for (uint32_t start = begin; start + 480 <= signal.size(); start += 480)
    {
        double sum = 0.0;
        for (uint32_t i = start; i < start + 480; ++i)
            sum += signal[i] * signal[i];
        levels.push_back(std::sqrt(sum / 480.0));
    }
    return levels;
}

} // namespace

TEST(Phaser, ZeroGainPassesTheInput)
{
    Phaser phaser("Phaser");
    phaser.SetParameterMapped(Phaser::OwnId(Phaser::kFreq), 800.0f);
    phaser.SetParameterMapped(Phaser::OwnId(Phaser::kFeedback), 0.5f);
    phaser.SetParameterMapped(Phaser::OwnId(Phaser::kLFOAmount), 1.0f);
    phaser.Prepare(kRate, kBlock);
    const Signal left = ProcessorTest::Sine(440.0f, kRate, 4800);
    const Signal right = ProcessorTest::Sine(1500.0f, kRate, 4800, 0.5f);
    const Channels out = Render(phaser, {left, right}, 2, kBlock);
    for (uint32_t i = 0; i < 4800; ++i)
    {
        ASSERT_NEAR(left[i], out[0][i], 1e-6f) << i;
        ASSERT_NEAR(right[i], out[1][i], 1e-6f) << i;
    }
}

TEST(Phaser, NotchesSitWhereTheStagesTurnThePhaseByOddHalfTurns)
{
    struct Case
    {
        float poles;
        std::vector<float> notchRatios;
    };
    // n stages each turn -2 atan(f / fb): the sum reaches -180 (and -540)
    // degrees at these multiples of the break frequency.
    const std::vector<Case> cases{{2.0f, {1.0f}}, {4.0f, {0.41421f, 2.41421f}}};
    for (const Case& c : cases)
    {
        for (const float ratio : c.notchRatios)
        {
            Phaser phaser("Phaser");
            phaser.SetParameterMapped(Phaser::OwnId(Phaser::kGain), 1.0f);
            phaser.SetParameterMapped(Phaser::OwnId(Phaser::kFreq), 1000.0f);
            phaser.SetParameterMapped(Phaser::OwnId(Phaser::kNPoles), c.poles);
            phaser.Prepare(kRate, kBlock);
            EXPECT_LT(SteadyGain(phaser, 1000.0f * ratio), 0.06) << c.poles << " " << ratio;
        }
        Phaser phaser("Phaser");
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kGain), 1.0f);
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kFreq), 1000.0f);
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kNPoles), c.poles);
        phaser.Prepare(kRate, kBlock);
        // Far below the notches the stages pass in phase: (x + 1.05925 x) / 2.
        EXPECT_NEAR(1.0296, SteadyGain(phaser, 20.0f), 0.01) << c.poles;
    }
}

TEST(Phaser, SweepMovesAtTheLFORateAndStereoSpreadOpposesTheChannels)
{
    for (const float spread : {0.0f, 180.0f})
    {
        Phaser phaser("Phaser");
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kGain), 1.0f);
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kFreq), 1000.0f);
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kLFOAmount), 0.5f);
        phaser.SetParameterMapped(Phaser::OwnId(Phaser::kStereo), spread);
        phaser.SetParameterMapped(LFO::kRateUnSynced, 2.0f);
        phaser.Prepare(kRate, kBlock);
        const Signal tone = ProcessorTest::Sine(2000.0f, kRate, 48000 * 4);
        const Channels out = Render(phaser, {tone, tone}, 2, kBlock);
        const std::vector<double> left = Envelope(out[0], 24000);
        const std::vector<double> right = Envelope(out[1], 24000);
        // 100 windows per second: the level swings twice a second.
        const double at2 = ProcessorTest::WindowedToneAmplitude(left, 0.02);
        const double at1 = ProcessorTest::WindowedToneAmplitude(left, 0.01);
        EXPECT_GT(at2, 0.05) << spread;
        EXPECT_GT(at2, 5.0 * at1) << spread;
        const double correlation = ProcessorTest::Correlation(left, right);
        if (spread == 0.0f)
            EXPECT_GT(correlation, 0.99);
        else
            EXPECT_LT(correlation, -0.5);
    }
}

TEST(Phaser, ProcessAllocatesNothing)
{
    Phaser phaser("Phaser");
    phaser.SetParameterMapped(Phaser::OwnId(Phaser::kLFOAmount), 1.0f);
    phaser.Prepare(kRate, kBlock);
    EXPECT_EQ(0u, ProcessorTest::BlockAllocations(phaser, 6, kBlock, [&](int block) {
                  phaser.SetParameter(Phaser::OwnId(Phaser::kNPoles), 0.1f * static_cast<float>(block));
              }));
}
