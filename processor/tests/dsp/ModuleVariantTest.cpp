#include "dsp/ModuleVariant.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using ProcessorTest::FilterVariant;
using ProcessorTest::MakeContext;
using ProcessorTest::NameOf;
using ProcessorTest::SignalBuffers;
using ProcessorTest::SourceVariant;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;

enum SourceVariantId : uint32_t
{
    kQuietLevel = 0,
    kLoudLevel = 2,
    kModuleType = 4,
    kBypass = 5,
    kCopyOnBypass = 6,
    kCrossfadeOnBypass = 7,
    kFadeOnModuleChange = 8,
};

// A prepared generator variant: "Quiet" writes 0.25, "Loud" 0.75.
class SourceVariantTest : public ::testing::Test
{
protected:
    SourceVariantTest()
    {
        mVariant.SetParameter(kQuietLevel, 0.25f);
        mVariant.SetParameter(kLoudLevel, 0.75f);
        mVariant.Prepare(kRate, kBlock);
    }

    // Runs blocks and returns the left output of all of them.
    std::vector<float> Run(uint32_t blocks)
    {
        std::vector<float> left;
        for (uint32_t b = 0; b < blocks; ++b)
        {
            mOutputs.Fill(-1.0f);
            auto context = MakeContext(&mInputs, &mOutputs, kBlock);
            mVariant.RunBlock(context);
            left.insert(left.end(), mOutputs[0], mOutputs[0] + kBlock);
            EXPECT_EQ(mOutputs[0][kBlock - 1], mOutputs[1][kBlock - 1]);
        }
        return left;
    }

    SourceVariant mVariant{"Var"};
    SignalBuffers mInputs{2, kBlock};
    SignalBuffers mOutputs{2, kBlock};
};

} // namespace

TEST(ModuleVariant, NamesIdsAndInputsFollowTheChildren)
{
    SourceVariant source("Var");
    EXPECT_EQ(SourceVariant::kParameterCount, source.GetParameterCount());
    EXPECT_EQ(2u, source.GetInputCount());
    EXPECT_EQ(2u, source.GetOutputCount());
    const std::vector<std::string> names = {"Var_Quiet_Level", "Var_Quiet_Tune", "Var_Loud_Level",
                                            "Var_Loud_Tune", "Var_ModuleType", "Var_Bypass",
                                            "Var_CopyOnBypass", "Var_CrossfadeOnBypass", "Var_FadeOnModuleChange"};
    for (uint32_t id = 0; id < names.size(); ++id)
        EXPECT_EQ(names[id], NameOf(source, id));
    source.SetParameterMapped(kModuleType, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, source.GetParameterNormalized(kModuleType));

    FilterVariant filter("");
    EXPECT_EQ(4u, filter.GetInputCount()) << "2 shared inputs, then one of each gain's own";
    EXPECT_EQ("Low_Gain", NameOf(filter, 0));
    EXPECT_EQ("ModuleType", NameOf(filter, 2));
    EXPECT_EQ("Mix", NameOf(filter, 7));
}

TEST(ModuleVariant, EachChildGetsTheSharedInputsAndItsOwnSlice)
{
    FilterVariant filter("Filter");
    filter.SetParameter(0, 0.5f); // Low gain 1.0
    filter.SetParameter(1, 0.5f); // High gain 1.0
    filter.Prepare(kRate, kBlock);
    SignalBuffers inputs(4, kBlock, 0.5f);
    inputs.Fill(0.1f);
    for (uint32_t i = 0; i < kBlock; ++i)
        inputs[0][i] = inputs[1][i] = 0.5f;
    inputs.SetActive(2, true);
    inputs.SetActive(3, true);
    inputs[3][0] = 0.25f;
    SignalBuffers outputs(2, kBlock);

    auto context = MakeContext(&inputs, &outputs, kBlock);
    ASSERT_TRUE(filter.RunBlock(context));
    EXPECT_FLOAT_EQ(0.5f * 1.2f, outputs[0][5]) << "Low reads input 2 as its modulation";

    filter.SetParameterMapped(2, 1.0f);
    context = MakeContext(&inputs, &outputs, kBlock);
    ASSERT_TRUE(filter.RunBlock(context));
    EXPECT_FLOAT_EQ(0.5f * 1.5f, outputs[1][5]) << "High reads input 3 as its modulation";

    SignalBuffers tooFew(3, kBlock);
    context = MakeContext(&tooFew, &outputs, kBlock);
    EXPECT_FALSE(filter.Process(context));
}

TEST_F(SourceVariantTest, ModuleChangeWithoutFadeSwitchesAtOnceAndSoftResetsTheNewChild)
{
    EXPECT_EQ(0.25f, Run(1).back());
    mVariant.SetParameterMapped(kModuleType, 1.0f);
    const std::vector<float> left = Run(1);
    EXPECT_EQ(0.75f, left.front());
    EXPECT_EQ(0.75f, left.back());
    EXPECT_EQ(1, mVariant.GetChild<1>().mSoftResets);
    EXPECT_EQ(0, mVariant.GetChild<0>().mSoftResets);
    EXPECT_EQ(1, mVariant.GetChild<1>().mBlocks);
}

TEST_F(SourceVariantTest, ModuleChangeWithFadeFadesOutSwitchesAndFadesIn)
{
    mVariant.SetParameterMapped(kFadeOnModuleChange, 1.0f);
    Run(1);
    mVariant.SetParameterMapped(kModuleType, 1.0f);
    const std::vector<float> left = Run(60);
    const size_t fadeSamples = 1200; // 0.025 s at 48 kHz
    for (size_t k = 1; k < fadeSamples; k += 37)
        EXPECT_NEAR(0.25f * (1.0f - static_cast<float>(k) / fadeSamples), left[k - 1], 1e-4f) << k;
    const size_t silent = static_cast<size_t>(std::find(left.begin(), left.end(), 0.0f) - left.begin());
    EXPECT_GE(silent + 1, fadeSamples);
    EXPECT_LE(silent + 1, fadeSamples + 1);
    // The new child runs from the block after the one in which the fade-out ended.
    const size_t switchAt = (silent / kBlock + 1) * kBlock;
    for (size_t i = silent; i < switchAt; ++i)
        EXPECT_EQ(0.0f, left[i]) << i;
    for (size_t k = 1; k < fadeSamples; k += 41)
        EXPECT_NEAR(0.75f * static_cast<float>(k) / fadeSamples, left[switchAt + k - 1], 1e-4f) << k;
    EXPECT_EQ(0.75f, left.back());
    EXPECT_EQ(1u, mVariant.GetActiveType());
}

TEST_F(SourceVariantTest, TurningTheFadeOffDuringAFadeSwitchesAtOnce)
{
    mVariant.SetParameterMapped(kFadeOnModuleChange, 1.0f);
    Run(1);
    mVariant.SetParameterMapped(kModuleType, 1.0f);
    Run(3);
    EXPECT_EQ(0u, mVariant.GetActiveType());
    mVariant.SetParameterMapped(kFadeOnModuleChange, 0.0f);
    EXPECT_EQ(0.75f, Run(1).front());
}

TEST_F(SourceVariantTest, BypassWithoutCrossfadeSilencesAGeneratorFromTheNextBlock)
{
    Run(1);
    mVariant.SetParameterMapped(kBypass, 1.0f);
    for (float value : Run(2))
        ASSERT_EQ(0.0f, value);
    mVariant.SetParameterMapped(kBypass, 0.0f);
    EXPECT_EQ(0.25f, Run(1).front());
}

TEST_F(SourceVariantTest, BypassWithCrossfadeRampsTheRunningModuleOverFiftyMilliseconds)
{
    mVariant.SetParameterMapped(kCrossfadeOnBypass, 1.0f);
    mVariant.Prepare(kRate, kBlock);
    Run(1);
    mVariant.SetParameterMapped(kBypass, 1.0f);
    const std::vector<float> left = Run(60);
    const size_t rampSamples = 2400; // 0.05 s at 48 kHz
    for (size_t k = 1; k < rampSamples; k += 53)
        EXPECT_NEAR(0.25f * (1.0f - static_cast<float>(k) / rampSamples), left[k - 1], 1e-4f) << k;
    for (size_t i = rampSamples; i < left.size(); ++i)
        ASSERT_EQ(0.0f, left[i]) << i;

    mVariant.SetParameterMapped(kBypass, 0.0f);
    const std::vector<float> back = Run(60);
    for (size_t k = 1; k < rampSamples; k += 53)
        EXPECT_NEAR(0.25f * static_cast<float>(k) / rampSamples, back[k - 1], 1e-4f) << k;
    EXPECT_EQ(0.25f, back.back());
}

TEST_F(SourceVariantTest, ResetSettlesTheSelectedChildAndResetsOnlyIt)
{
    mVariant.SetParameterMapped(kModuleType, 1.0f);
    const int quietResets = mVariant.GetChild<0>().mHardResets;
    const int loudResets = mVariant.GetChild<1>().mHardResets;
    mVariant.Reset(true);
    EXPECT_EQ(1u, mVariant.GetActiveType());
    EXPECT_EQ(loudResets + 1, mVariant.GetChild<1>().mHardResets);
    EXPECT_EQ(quietResets, mVariant.GetChild<0>().mHardResets);

    mVariant.SetParameterMapped(kFadeOnModuleChange, 1.0f);
    mVariant.SetParameterMapped(kModuleType, 0.0f);
    mVariant.Reset(false);
    EXPECT_EQ(1, mVariant.GetChild<1>().mSoftResets) << "with the fade on the running child is the one reset";
    EXPECT_EQ(0, mVariant.GetChild<0>().mSoftResets);
    EXPECT_EQ(0u, mVariant.GetActiveType()) << "the state reset then takes the selected child";
}

TEST_F(SourceVariantTest, ModuleTypePastTheChildrenRunsNothing)
{
    mVariant.SetParameterMapped(kModuleType, 7.0f);
    const std::vector<float> left = Run(1);
    EXPECT_EQ(-1.0f, left.front()) << "outputs left as they were";
    EXPECT_EQ(7u, mVariant.GetActiveType());
    mVariant.Reset(true);
    EXPECT_EQ(-1.0f, Run(1).back());
}

TEST(ModuleVariant, PrepareReachesEveryChildActiveOrNot)
{
    SourceVariant variant("Var");
    variant.Prepare(96000.0f, 96);
    EXPECT_EQ(96000.0f, variant.GetChild<0>().mSampleRate);
    EXPECT_EQ(96000.0f, variant.GetChild<1>().mSampleRate);
    EXPECT_EQ(96u, variant.GetChild<1>().mBlockSize);
}

TEST(ModuleVariant, CopyOnBypassPassesTheSharedInputsThrough)
{
    FilterVariant filter("Filter");
    filter.SetParameter(0, 1.0f); // Low gain 2
    filter.SetParameterMapped(3, 1.0f); // Bypass
    filter.SetParameterMapped(4, 1.0f); // CopyOnBypass
    filter.Prepare(kRate, kBlock);
    SignalBuffers inputs(4, kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        inputs[0][i] = 0.01f * static_cast<float>(i);
        inputs[1][i] = -0.02f * static_cast<float>(i);
    }
    SignalBuffers outputs(2, kBlock, 5.0f);
    auto context = MakeContext(&inputs, &outputs, kBlock);
    ASSERT_TRUE(filter.RunBlock(context));
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        EXPECT_EQ(inputs[0][i], outputs[0][i]);
        EXPECT_EQ(inputs[1][i], outputs[1][i]);
    }
    EXPECT_EQ(0, filter.GetChild<0>().mBlocks);

    filter.SetParameterMapped(3, 0.0f);
    context = MakeContext(&inputs, &outputs, kBlock);
    ASSERT_TRUE(filter.RunBlock(context));
    EXPECT_FLOAT_EQ(2.0f * inputs[0][10], outputs[0][10]);
}
