#include "effects/filter/MultiModeFilterPresetHalcyraFX.h"
#include "effects/filter/MultiModeFilterPresetHalcyraFilter.h"

#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Orvanta::dsp::MultiModeFilter;
using Orvanta::dsp::MultiModeFilterPresetHalcyraFilter;
using Orvanta::dsp::MultiModeFilterPresetHalcyraFX;
using ProcessorTest::NameOf;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kOwn = MultiModeFilterPresetHalcyraFX::kChildParameterCount;

void RunBlocks(Orvanta::dsp::Module& module, SignalBuffers& inputs, SignalBuffers& outputs, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        module.RunBlock(context);
    }
}

} // namespace

TEST(MultiModeFilterPresetHalcyraFX, FamilyAndSlopeChooseTheChildResponse)
{
    MultiModeFilterPresetHalcyraFX preset("MultiModeFilter");
    EXPECT_EQ(18u, preset.GetParameterCount());
    EXPECT_EQ("MultiModeFilter_Wet", NameOf(preset, kOwn + MultiModeFilterPresetHalcyraFX::kWet));
    EXPECT_EQ("MultiModeFilter_MultiModeFilter_Freq", NameOf(preset, MultiModeFilter::kFreq));
    preset.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilterPresetHalcyraFX::kInputCount, kBlock, 0.1f);
    SignalBuffers outputs(2, kBlock);

    const uint32_t expected[5][3] = {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}, {19, 19, 19}, {20, 20, 20}};
    for (uint32_t family = 0; family < 5; ++family)
    {
        for (uint32_t slope = 0; slope < 3; ++slope)
        {
            preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kMode, static_cast<float>(family));
            preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kSlope, 12.0f * (slope + 1));
            RunBlocks(preset, inputs, outputs, 1);
            EXPECT_EQ(static_cast<int32_t>(expected[family][slope]), preset.GetFilter().GetCurrentMode())
                << "family " << family << " slope " << slope;
        }
    }

    // A host writing the child's "Mode" directly holds until "Mode" or "Slope" changes.
    preset.SetParameterMapped(MultiModeFilter::kMode, 0.0f);
    RunBlocks(preset, inputs, outputs, 1);
    EXPECT_EQ(1, preset.GetFilter().GetCurrentMode());
    preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kSlope, 12.0f);
    RunBlocks(preset, inputs, outputs, 1);
    EXPECT_EQ(20, preset.GetFilter().GetCurrentMode());
}

TEST(MultiModeFilterPresetHalcyraFX, OwnControlsMoveTheLinkedChildParameters)
{
    MultiModeFilterPresetHalcyraFX preset("MultiModeFilter");
    preset.SetParameter(kOwn + MultiModeFilterPresetHalcyraFX::kFreq, 0.37f);
    preset.SetParameter(kOwn + MultiModeFilterPresetHalcyraFX::kQ, 0.61f);
    preset.SetParameter(kOwn + MultiModeFilterPresetHalcyraFX::kCombFreq, 0.23f);
    EXPECT_FLOAT_EQ(preset.GetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kFreq),
                    preset.GetParameterMapped(MultiModeFilter::kFreq));
    EXPECT_FLOAT_EQ(preset.GetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kQ),
                    preset.GetParameterMapped(MultiModeFilter::kQ));
    EXPECT_FLOAT_EQ(preset.GetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kCombFreq),
                    preset.GetParameterMapped(MultiModeFilter::kCombFreq));
    EXPECT_FLOAT_EQ(1.0f, preset.GetParameterNormalized(MultiModeFilter::kStereo));
}

TEST(MultiModeFilterPresetHalcyraFX, WetZeroPassesTheInputAndAWetJumpIsSmoothed)
{
    // A high-pass at 20 kHz removes a constant input: the output shows 1 - wet.
    MultiModeFilterPresetHalcyraFX preset("MultiModeFilter");
    preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kMode, 1.0f);
    preset.SetParameter(kOwn + MultiModeFilterPresetHalcyraFX::kFreq, 1.0f);
    preset.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilterPresetHalcyraFX::kInputCount, kBlock, 1.0f);
    SignalBuffers outputs(2, kBlock);
    for (int b = 0; b < 20; ++b)
    {
        RunBlocks(preset, inputs, outputs, 1);
        for (uint32_t i = 0; i < kBlock; ++i)
            ASSERT_EQ(1.0f, outputs[0][i]) << "wet 0 is the input, bit for bit";
    }

    preset.SetParameter(kOwn + MultiModeFilterPresetHalcyraFX::kWet, 1.0f);
    RunBlocks(preset, inputs, outputs, 1);
    for (uint32_t i = 1; i < kBlock; ++i)
        EXPECT_LE(outputs[0][i], outputs[0][i - 1]);
    EXPECT_GT(outputs[0][kBlock - 1], 0.05f) << "the ramp over the block is followed by a 0.01 s lag";
    RunBlocks(preset, inputs, outputs, static_cast<int>(0.012f * kRate / kBlock));
    EXPECT_LT(std::fabs(outputs[0][kBlock - 1]), 0.01f);
    EXPECT_LT(std::fabs(outputs[1][kBlock - 1]), 0.01f);
}

TEST(MultiModeFilterPresetHalcyraFX, WetOneIsTheFilterAlone)
{
    MultiModeFilterPresetHalcyraFX preset("MultiModeFilter");
    preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kWet, 1.0f);
    preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kFreq, 800.0f);
    preset.SetParameterMapped(kOwn + MultiModeFilterPresetHalcyraFX::kSlope, 24.0f);
    preset.Prepare(kRate, kBlock);
    MultiModeFilter bare("Filter");
    bare.SetParameterMapped(MultiModeFilter::kMode, 2.0f);
    bare.SetParameterMapped(MultiModeFilter::kFreq, preset.GetParameterMapped(MultiModeFilter::kFreq));
    bare.SetParameterMapped(MultiModeFilter::kQ, preset.GetParameterMapped(MultiModeFilter::kQ));
    bare.Prepare(kRate, kBlock);
    const Signal tone = ProcessorTest::Sine(3000.0, kRate, 4096);
    const Signal a = Render(preset, {tone, tone}, MultiModeFilterPresetHalcyraFX::kInputCount, 2, kBlock)[0];
    const Signal b = Render(bare, {tone}, MultiModeFilter::kInputCount, 2, kBlock)[0];
    EXPECT_EQ(b, a);
}

TEST(MultiModeFilterPresetHalcyraFilter, ModeChoosesAmongSixteenResponses)
{
    MultiModeFilterPresetHalcyraFilter preset("InputHPF");
    constexpr uint32_t own = MultiModeFilterPresetHalcyraFilter::kChildParameterCount;
    EXPECT_EQ(18u, preset.GetParameterCount());
    EXPECT_EQ("InputHPF_GaindB", NameOf(preset, own + MultiModeFilterPresetHalcyraFilter::kGaindB));
    EXPECT_FLOAT_EQ(0.5f, preset.GetParameterNormalized(own + MultiModeFilterPresetHalcyraFilter::kGaindB));
    EXPECT_FLOAT_EQ(-1.0f, preset.GetFilter().GetModePosition(12)) << "no all-pass";
    preset.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilterPresetHalcyraFilter::kInputCount, kBlock, 0.1f);
    SignalBuffers outputs(2, kBlock);

    const int32_t expected[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 18, 8};
    for (uint32_t choice = 0; choice < 16; ++choice)
    {
        preset.SetParameterMapped(own + MultiModeFilterPresetHalcyraFilter::kMode, static_cast<float>(choice));
        RunBlocks(preset, inputs, outputs, 1);
        EXPECT_EQ(expected[choice], preset.GetFilter().GetCurrentMode()) << "choice " << choice;
    }

    preset.SetParameter(own + MultiModeFilterPresetHalcyraFilter::kFreq, 0.42f);
    EXPECT_FLOAT_EQ(preset.GetParameterMapped(own + MultiModeFilterPresetHalcyraFilter::kFreq),
                    preset.GetParameterMapped(MultiModeFilter::kFreq));
    preset.SetParameterMapped(own + MultiModeFilterPresetHalcyraFilter::kGaindB, -6.0f);
    EXPECT_FLOAT_EQ(-6.0f, preset.GetParameterMapped(MultiModeFilter::kGain));
}

TEST(MultiModeFilterPresetHalcyraFilter, InputsReachTheChildInItsOrder)
{
    // Input 5 is the FM source: 0.1 at full amount doubles the cutoff.
    MultiModeFilterPresetHalcyraFilter preset("InputLPF");
    constexpr uint32_t own = MultiModeFilterPresetHalcyraFilter::kChildParameterCount;
    preset.SetParameterMapped(own + MultiModeFilterPresetHalcyraFilter::kMode, 1.0f);
    preset.SetParameterMapped(own + MultiModeFilterPresetHalcyraFilter::kFreq, 1000.0f);
    preset.SetParameterMapped(own + MultiModeFilterPresetHalcyraFilter::kFMAmount, 1.0f);
    preset.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilterPresetHalcyraFilter::kInputCount, kBlock, 0.0f);
    std::fill(inputs[MultiModeFilterPresetHalcyraFilter::kInputFM],
              inputs[MultiModeFilterPresetHalcyraFilter::kInputFM] + kBlock, 0.1f);
    SignalBuffers outputs(2, kBlock);
    RunBlocks(preset, inputs, outputs, 100);
    EXPECT_NEAR(2000.0f, preset.GetFilter().GetSmoothedCutoff(), 1.0f);

    // Input 4 modulates the FM amount: -1 silences the FM.
    inputs.SetActive(MultiModeFilterPresetHalcyraFilter::kInputFMAmountModulation, true);
    std::fill(inputs[MultiModeFilterPresetHalcyraFilter::kInputFMAmountModulation],
              inputs[MultiModeFilterPresetHalcyraFilter::kInputFMAmountModulation] + kBlock, -1.0f);
    RunBlocks(preset, inputs, outputs, 100);
    EXPECT_NEAR(1000.0f, preset.GetFilter().GetSmoothedCutoff(), 0.5f);

    ProcessorTest::AllocationCounter counter;
    RunBlocks(preset, inputs, outputs, 10);
    EXPECT_EQ(0u, counter.Count());
}
