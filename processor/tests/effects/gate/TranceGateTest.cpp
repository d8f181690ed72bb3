#include "effects/gate/TranceGate.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using Orvanta::dsp::IGenerator;
using Orvanta::dsp::TranceGate;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
// A sixteenth note at 120 BPM.
constexpr uint32_t kStep = 6000;

using Pattern = std::array<uint8_t, TranceGate::kStepCount>;

Pattern Steps(std::initializer_list<uint32_t> on)
{
    Pattern pattern{};
    for (const uint32_t step : on)
        pattern[step] = 1;
    return pattern;
}

struct GateSettings
{
    Pattern mSteps{};
    Pattern mTies{};
    uint32_t mLength = 8;
    int32_t mEnvelopeMode = TranceGate::kTrapezoid;
    // Sixteenths (4) or thirty-seconds (5).
    uint32_t mRateIndex = 4;
    float mShape = 0.99f;
    float mDryWetNormalized = 1.0f;
    uint32_t mRatchet = 1;
    uint32_t mResetPeriod = 0;
};

// A gate clocked in sixteenths by a playing host at 120 BPM, fed with a
// constant 1 on both channels so that its outputs show its gain.
class GateRig
{
public:
    explicit GateRig(const GateSettings& settings)
    {
        mGate.SetParameter(IGenerator::kMidiSync, 1.0f);
        mGate.SetParameterMapped(IGenerator::kRateSynced, static_cast<float>(settings.mRateIndex));
        mGate.SetParameter(TranceGate::kDryWet, settings.mDryWetNormalized);
        mGate.SetParameterMapped(TranceGate::kEnvelopeMode, static_cast<float>(settings.mEnvelopeMode));
        mGate.SetParameterMapped(TranceGate::kEnvelopeShape, settings.mShape);
        mGate.SetParameterMapped(TranceGate::kLength, static_cast<float>(settings.mLength));
        mGate.SetParameterMapped(TranceGate::kRatchet, static_cast<float>(settings.mRatchet));
        mGate.SetParameterMapped(TranceGate::kResetPeriod, static_cast<float>(settings.mResetPeriod));
        mGate.SetGateSteps(settings.mSteps);
        mGate.SetTies(settings.mTies);
        mGate.UpdateTieGroups();
        mGate.Prepare(kRate, kBlock);
        std::fill(mRunner.Inputs()[0], mRunner.Inputs()[0] + kBlock, 1.0f);
        std::fill(mRunner.Inputs()[1], mRunner.Inputs()[1] + kBlock, 1.0f);
        mRunner.mPlaying = true;
    }

    // The left gain over a number of samples (whole blocks).
    std::vector<float> Gain(uint32_t samples)
    {
        const std::vector<float> left = mRunner.Render(samples / kBlock, 0);
        const std::vector<float> right(mRunner.Outputs()[1], mRunner.Outputs()[1] + kBlock);
        EXPECT_TRUE(std::equal(right.begin(), right.end(), left.end() - kBlock));
        return left;
    }

    TranceGate mGate{"TranceGate"};
    BlockRunner mRunner{mGate, 6, 2, kBlock};
};

float Middle(const std::vector<float>& gain, uint32_t step)
{
    return gain[step * kStep + kStep / 2];
}

} // namespace

TEST(TranceGate, StepsOpenAndCloseTheGateInPatternOrder)
{
    GateSettings settings;
    settings.mSteps = Steps({0, 2, 3, 6});
    settings.mLength = 7;
    GateRig rig(settings);
    // Pattern blocks of another size leave the pattern as it is.
    EXPECT_FALSE(rig.mGate.SetGateSteps(std::vector<uint8_t>(31, 1)));
    EXPECT_FALSE(rig.mGate.SetTies(std::vector<uint8_t>(33, 1)));
    const std::vector<float> gain = rig.Gain(15 * kStep);
    const std::array<float, 7> expected{1, 0, 1, 1, 0, 0, 1};
    for (uint32_t step = 0; step < 14; ++step)
        EXPECT_NEAR(expected[step % 7], Middle(gain, step), 1e-4f) << step;
}

TEST(TranceGate, AllStepsOffFullyWetIsSilent)
{
    GateSettings settings;
    settings.mLength = 16;
    GateRig rig(settings);
    const std::vector<float> gain = rig.Gain(4 * kStep);
    EXPECT_EQ(0.0f, *std::max_element(gain.begin(), gain.end(), [](float a, float b) {
        return std::fabs(a) < std::fabs(b);
    }));
}

TEST(TranceGate, DryWetZeroLeavesTheSignalUntouched)
{
    GateSettings settings;
    settings.mSteps = Steps({1, 4});
    settings.mDryWetNormalized = 0.0f;
    GateRig rig(settings);
    for (const float g : rig.Gain(6 * kStep))
        ASSERT_EQ(1.0f, g);
}

TEST(TranceGate, OffStepKeepsTheDryPartReachedWithinOneMillisecond)
{
    // Thirty-seconds: a triangle that falls in the last 30 samples of step 0,
    // faster than the gate may swing; step 1 is off.
    constexpr uint32_t step = kStep / 2;
    GateSettings settings;
    settings.mSteps = Steps({0});
    settings.mRateIndex = 5;
    settings.mEnvelopeMode = TranceGate::kTriangle;
    settings.mDryWetNormalized = 0.4f;
    GateRig rig(settings);
    const float wet = rig.mGate.GetParameterMapped(TranceGate::kDryWet);
    ASSERT_GT(wet, 0.5f);
    const std::vector<float> gain = rig.Gain(3 * step);
    const float dry = 1.0f - wet;
    float steepest = 0.0f;
    for (uint32_t i = step - 200; i < step + 200; ++i)
        steepest = std::max(steepest, gain[i - 1] - gain[i]);
    // A full swing of the gate takes 1 ms (48 samples).
    EXPECT_NEAR(wet / 48.0f, steepest, 1e-4f);
    EXPECT_GT(gain[step - 10], dry + 0.5f * wet);
    for (uint32_t i = step + 48; i < 2 * step - 48; ++i)
        ASSERT_NEAR(dry, gain[i], 1e-5f) << i;
}

TEST(TranceGate, TiedStepsShareOneEnvelope)
{
    GateSettings settings;
    settings.mSteps = Steps({0, 1, 2, 3, 4, 5, 6, 7});
    settings.mTies[3] = 1;
    settings.mEnvelopeMode = TranceGate::kTriangle;
    settings.mShape = 0.5f;
    GateRig rig(settings);
    const std::vector<float> gain = rig.Gain(9 * kStep);
    EXPECT_EQ(2u, rig.mGate.GetGroupLength(3));
    EXPECT_EQ(2u, rig.mGate.GetGroupLength(4));
    EXPECT_EQ(0u, rig.mGate.GetGroupPosition(3));
    EXPECT_EQ(1u, rig.mGate.GetGroupPosition(4));
    EXPECT_EQ(1u, rig.mGate.GetGroupLength(5));
    // A single step peaks in its middle; the tied pair peaks at their boundary.
    EXPECT_NEAR(1.0f, Middle(gain, 2), 0.01f);
    EXPECT_NEAR(0.5f, Middle(gain, 3), 0.01f);
    EXPECT_NEAR(1.0f, gain[4 * kStep - 100], 0.05f);
    EXPECT_NEAR(0.5f, Middle(gain, 4), 0.01f);
    EXPECT_NEAR(1.0f, Middle(gain, 5), 0.01f);
}

TEST(TranceGate, RatchetRepeatsTheEnvelopeWithinAStepOrATiedGroup)
{
    struct Case
    {
        int32_t mMode;
        bool mTied;
        // Gain at 1/6, 2/6 and 3/6 of step 1 (or of the tied group 1-2).
        std::array<float, 3> mExpected;
    };
    const Case cases[] = {
        {TranceGate::kTriangle, false, {1.0f, 0.0f, 1.0f}},
        {TranceGate::kTriangle, true, {1.0f, 0.0f, 1.0f}},
        // The gate envelope ignores the ratchet inside a tied group and holds it open.
        {TranceGate::kGate, true, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        GateSettings settings;
        settings.mSteps = Steps({0, 1, 2, 3});
        settings.mTies[1] = c.mTied ? 1 : 0;
        settings.mEnvelopeMode = c.mMode;
        settings.mShape = 0.5f;
        settings.mRatchet = 3;
        GateRig rig(settings);
        const std::vector<float> gain = rig.Gain(4 * kStep);
        const uint32_t span = c.mTied ? 2 * kStep : kStep;
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(c.mExpected[k], gain[kStep + span * (k + 1) / 6], 0.03f) << c.mMode << " " << k;
    }
}

TEST(TranceGate, ResetPeriodRestartsThePatternOnEveryBar)
{
    // Length 3 in sixteenths, 16 steps a bar: without a reset the pattern runs on
    // across the bars; with a one-bar period every bar starts on step 0.
    for (const uint32_t period : {0u, 1u})
    {
        GateSettings settings;
        settings.mSteps = Steps({0});
        settings.mLength = 3;
        settings.mResetPeriod = period;
        GateRig rig(settings);
        const std::vector<float> gain = rig.Gain(40 * kStep);
        for (uint32_t step = 16; step < 40; ++step)
        {
            const uint32_t patternStep = (period == 0 ? step : step % 16) % 3;
            EXPECT_NEAR(patternStep == 0 ? 1.0f : 0.0f, Middle(gain, step), 1e-4f) << period << " " << step;
        }
    }
}

TEST(TranceGate, KeyRestartStartsThePatternAtStepZero)
{
    GateSettings settings;
    settings.mSteps = Steps({0});
    settings.mLength = 4;
    GateRig rig(settings);
    rig.mGate.SetParameter(TranceGate::kResetOnFirstKeyPressed, 1.0f);
    rig.Gain(kStep + kStep / 2 + 40 * kBlock);
    rig.mGate.SetParameter(TranceGate::kGateIn, 0.0f);
    rig.mGate.SetParameter(TranceGate::kGateIn, 1.0f);
    const std::vector<float> gain = rig.Gain(5 * kStep);
    for (uint32_t step = 0; step < 5; ++step)
        EXPECT_NEAR(step % 4 == 0 ? 1.0f : 0.0f, Middle(gain, step), 1e-3f) << step;
}

TEST(TranceGate, BlocksParameterMovesAndRestartsAllocateNothing)
{
    GateSettings settings;
    settings.mSteps = Steps({0, 1, 5, 7});
    settings.mTies[1] = 1;
    settings.mResetPeriod = 1;
    GateRig rig(settings);
    for (uint32_t input = TranceGate::kDryWetInput; input <= TranceGate::kClockInput; ++input)
        rig.mRunner.SetModulation(input, 0.1f);
    ProcessorTest::AllocationCounter counter;
    for (uint32_t block = 0; block < 400; ++block)
    {
        rig.mGate.SetParameter(block % TranceGate::kParameterCount, static_cast<float>(block % 7) / 6.0f);
        if (block % 50 == 0)
        {
            rig.mGate.SetParameter(TranceGate::kGateIn, 0.0f);
            rig.mGate.SetParameter(TranceGate::kGateIn, 1.0f);
            rig.mGate.UpdateTieGroups();
        }
        rig.mRunner.Run();
    }
    EXPECT_EQ(0u, counter.Count());
}
