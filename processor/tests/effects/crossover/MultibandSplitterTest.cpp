#include "effects/crossover/MultibandSplitter.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

using Orvanta::dsp::MultibandSplitter;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 32;
constexpr uint32_t kFrames = 24000;

Channels Split(float frequency, bool lowOn, bool highOn, float lowMid = 400.0f, float midHigh = 4000.0f)
{
    MultibandSplitter splitter("MultibandSplitter");
    splitter.SetParameterMapped(MultibandSplitter::kLowMidCrossover, lowMid);
    splitter.SetParameterMapped(MultibandSplitter::kMidHighCrossover, midHigh);
    splitter.SetParameterMapped(MultibandSplitter::kLowOnOff, lowOn ? 1.0f : 0.0f);
    splitter.SetParameterMapped(MultibandSplitter::kHighOnOff, highOn ? 1.0f : 0.0f);
    splitter.Prepare(kRate, kBlock);
    const Signal tone = Sine(frequency, kRate, kFrames, 0.5f);
    return Render(splitter, {tone, tone}, 6, kBlock);
}

Signal Sum(const Signal& a, const Signal& b)
{
    Signal sum(a.size());
    std::transform(a.begin(), a.end(), b.begin(), sum.begin(), std::plus<float>());
    return sum;
}

double GainDb(const Signal& signal, float frequency)
{
    return ToDecibels(ToneAmplitude(signal, kFrames / 2, kFrames, frequency, kRate) / 0.5);
}

bool IsSilent(const Signal& signal)
{
    return std::all_of(signal.begin(), signal.end(), [](float x) { return x == 0.0f; });
}

} // namespace

TEST(MultibandSplitter, BothCrossoversOffPassTheSignalThroughTheMidBand)
{
    const Channels out = Split(1000.0f, false, false);
    const Signal tone = Sine(1000.0f, kRate, kFrames, 0.5f);
    EXPECT_EQ(tone, out[2]);
    EXPECT_EQ(tone, out[3]);
    for (uint32_t c : {0u, 1u, 4u, 5u})
        EXPECT_TRUE(IsSilent(out[c])) << "output " << c;
}

TEST(MultibandSplitter, OneCrossoverSumsFlatAndHalvesEachSideAtItsFrequency)
{
    struct Case
    {
        bool mLowOn;
        float mCrossover;
        uint32_t mLower;  // first output of the band below the crossover
        uint32_t mUpper;  // first output of the band above it
        uint32_t mSilent; // the band that stays empty
    };
    for (const Case& split : {Case{true, 400.0f, 0, 2, 4}, Case{false, 4000.0f, 2, 4, 0}})
    {
        for (float frequency : {40.0f, 150.0f, 400.0f, 1000.0f, 4000.0f, 9000.0f})
        {
            const Channels out = Split(frequency, split.mLowOn, !split.mLowOn);
            EXPECT_NEAR(0.0, GainDb(Sum(out[split.mLower], out[split.mUpper]), frequency), 0.01)
                << "crossover " << split.mCrossover << " at " << frequency;
            EXPECT_TRUE(IsSilent(out[split.mSilent]) && IsSilent(out[split.mSilent + 1]));
            if (frequency == split.mCrossover)
            {
                EXPECT_NEAR(-6.02, GainDb(out[split.mLower], frequency), 0.05);
                EXPECT_NEAR(-6.02, GainDb(out[split.mUpper], frequency), 0.05);
            }
        }
    }
}

TEST(MultibandSplitter, WithBothOnTheHighBandComesFromTheInputItself)
{
    for (float frequency : {300.0f, 2000.0f, 6000.0f})
    {
        const Channels both = Split(frequency, true, true);
        const Channels highOnly = Split(frequency, false, true);
        EXPECT_EQ(highOnly[4], both[4]);
        // The mid band is the high-passed input low-passed again.
        EXPECT_LT(GainDb(both[2], frequency), GainDb(highOnly[2], frequency) + 0.01);
    }
}

TEST(MultibandSplitter, MonoWritesOnlyTheFirstChannelAndAMissingSecondInputIsNeverRead)
{
    MultibandSplitter splitter("");
    splitter.SetParameterMapped(MultibandSplitter::kStereo, 0.0f);
    splitter.SetParameterMapped(MultibandSplitter::kLowOnOff, 1.0f);
    splitter.SetParameterMapped(MultibandSplitter::kHighOnOff, 1.0f);
    splitter.Prepare(kRate, kBlock);
    const Signal tone = Sine(500.0f, kRate, 256);
    const Channels out = Render(splitter, {tone, tone}, 6, kBlock, {}, 3.0f);
    for (uint32_t c : {1u, 3u, 5u})
        EXPECT_TRUE(std::all_of(out[c].begin(), out[c].end(), [](float x) { return x == 3.0f; }));
    EXPECT_NE(3.0f, out[2][100]);

    MultibandSplitter stereo("");
    stereo.Prepare(kRate, kBlock);
    const Channels single = Render(stereo, {tone}, 6, kBlock, {}, 3.0f);
    EXPECT_EQ(tone, single[2]);
    EXPECT_EQ(3.0f, single[3][0]);
}

TEST(MultibandSplitter, ProcessingAllocatesNothing)
{
    MultibandSplitter splitter("");
    splitter.Prepare(kRate, kBlock);
    SignalBuffers in(2, kBlock, 0.25f);
    SignalBuffers out(6, kBlock);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 32; ++block)
    {
        splitter.SetParameter(block % 5, static_cast<float>(block % 3) / 2.0f);
        auto context = MakeContext(&in, &out, kBlock);
        splitter.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}
