#include "dsp/ModuleParam.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::ModuleParam;
using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;

TEST(ModuleParam, DefaultIsIdentityOverZeroToOne)
{
    ModuleParam parameter("Amount");
    EXPECT_EQ(ModuleParam::kIdentityType, parameter.mType);
    EXPECT_FLOAT_EQ(0.3f, parameter.Map(0.3f));
    parameter.StoreNormalized(0.8f);
    EXPECT_FLOAT_EQ(0.8f, parameter.GetMappedValue());
    EXPECT_EQ(ModuleParam::kBothValid, parameter.mState);
}

TEST(ModuleParam, SteppedMappingAdvancesOneStepPerSliceAndHoldsTheLast)
{
    struct Case
    {
        float start;
        float step;
        float x;
        float expected;
    };
    const Case cases[] = {
        {0, 1, 0.0f, 0}, {0, 1, 0.19f, 0}, {0, 1, 0.2f, 1}, {0, 1, 0.99f, 4}, {0, 1, 1.0f, 4},
        {2, 1, 0.5f, 4}, {4, -1, 0.0f, 4}, {4, -1, 0.2f, 3}, {4, -1, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        ModuleParam parameter("Mode");
        parameter.ConfigureStepped(5, c.start, c.step);
        EXPECT_FLOAT_EQ(c.expected, parameter.Map(c.x)) << c.start << " " << c.step << " " << c.x;
        float block[4] = {c.x, c.x, c.x, c.x};
        parameter.MapBlock(block, block, 4);
        EXPECT_FLOAT_EQ(c.expected, block[3]);
    }
}

TEST(ModuleParam, MappedValueWrittenLastGivesItsNormalizedValue)
{
    ModuleParam stepped("Mode", 5, 0.0f, 1.0f);
    stepped.StoreMapped(3.0f);
    EXPECT_FLOAT_EQ(0.75f, stepped.GetNormalizedValue());

    ModuleParam reversed("Mode");
    reversed.ConfigureStepped(5, 4.0f, -1.0f);
    reversed.StoreMapped(3.0f);
    EXPECT_FLOAT_EQ(0.25f, reversed.GetNormalizedValue());

    ModuleParam single("Only", 1, 2.0f, 1.0f);
    single.StoreMapped(2.0f);
    EXPECT_EQ(0.0f, single.GetNormalizedValue());
}

TEST(ModuleParam, FactoryMappingsRoundTripThroughTheRange)
{
    ModuleParam cutoff("Cutoff", 4, 20.0f, 20000.0f, 7.1f);
    EXPECT_FLOAT_EQ(20.0f, cutoff.GetMappedValue());
    for (float x : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
    {
        cutoff.StoreNormalized(x);
        const float hz = cutoff.GetMappedValue();
        const float expected = 20.0f + 19980.0f * (std::exp(7.1f * x) - 1.0f) / (std::exp(7.1f) - 1.0f);
        EXPECT_NEAR(expected, hz, expected * 1e-4f);
        cutoff.StoreMapped(hz);
        EXPECT_NEAR(x, cutoff.GetNormalizedValue(), 1e-4f);
    }

    ModuleParam flipped("Tilt");
    flipped.Configure(1, -12.0f, 12.0f, 1.0f, 0.5f, true);
    EXPECT_FLOAT_EQ(12.0f, flipped.Map(0.0f));
    EXPECT_FLOAT_EQ(-12.0f, flipped.Map(1.0f));
    EXPECT_FLOAT_EQ(12.0f, flipped.Map(-3.0f));
}

TEST(ModuleParam, MovedFromRecordKeepsALinearMapping)
{
    ModuleParam source("Cutoff", 4, 20.0f, 20000.0f, 7.1f);
    ModuleParam copy(source);
    EXPECT_FLOAT_EQ(source.Map(0.5f), copy.Map(0.5f));
    ModuleParam moved(std::move(source));
    EXPECT_FLOAT_EQ(copy.Map(0.5f), moved.Map(0.5f));
    EXPECT_EQ("Cutoff", moved.mName);
    EXPECT_EQ(Orvanta::MappingTools::PotardMappingVariant::kLinear, source.mRange.GetMappingVariant().GetKind());
}

TEST(ModuleParam, ModulationCountsOnlyWhileItsMarkerIsSet)
{
    ModuleParam level("Level", 1, 0.0f, 10.0f, 1.0f);
    level.StoreNormalized(0.5f);
    SignalBuffers inputs(2, 8, 0.25f);
    auto context = MakeContext(&inputs, nullptr, 8);

    EXPECT_FLOAT_EQ(5.0f, level.GetModulatedValue(context, 1));
    inputs.SetActive(1, true);
    EXPECT_FLOAT_EQ(7.5f, level.GetModulatedValue(context, 1));
    EXPECT_FLOAT_EQ(5.0f, level.GetMappedValue());
    inputs[1][0] = 0.9f;
    EXPECT_FLOAT_EQ(10.0f, level.GetModulatedValue(context, 1));
    EXPECT_FLOAT_EQ(5.0f, level.GetModulatedValue(context, 2)) << "an input the context does not have";
}

// The same modulated input read again after the mapping changed follows the new mapping.
TEST(ModuleParam, ModulatedValueFollowsAReconfiguredMapping)
{
    ModuleParam level("Level", 1, 0.0f, 10.0f, 1.0f);
    level.StoreNormalized(0.5f);
    SignalBuffers inputs(1, 8, 0.25f);
    inputs.SetActive(0, true);
    auto context = MakeContext(&inputs, nullptr, 8);
    ASSERT_FLOAT_EQ(7.5f, level.GetModulatedValue(context, 0));

    level.Configure(1, 0.0f, 100.0f, 1.0f, 0.5f, false);
    level.StoreNormalized(0.5f);
    EXPECT_FLOAT_EQ(75.0f, level.GetModulatedValue(context, 0));
    level.ConfigureStepped(5, 0.0f, 2.0f);
    level.StoreNormalized(0.5f);
    EXPECT_FLOAT_EQ(6.0f, level.GetModulatedValue(context, 0));
    level.StoreNormalized(0.25f);
    EXPECT_FLOAT_EQ(4.0f, level.GetModulatedValue(context, 0));
}

TEST(ModuleParam, ModulatedBlockMapsEverySample)
{
    ModuleParam level("Level", 1, 0.0f, 10.0f, 1.0f);
    level.StoreNormalized(0.5f);
    SignalBuffers inputs(1, 8);
    for (uint32_t i = 0; i < 8; ++i)
        inputs[0][i] = 0.1f * static_cast<float>(i);
    auto context = MakeContext(&inputs, nullptr, 8);
    float out[8] = {};

    level.GetModulatedBlock(context, 0, out);
    for (float value : out)
        EXPECT_FLOAT_EQ(5.0f, value);

    inputs.SetActive(0, true);
    level.GetModulatedBlock(context, 0, out);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(std::min(10.0f, 5.0f + static_cast<float>(i)), out[i], 1e-5f) << i;
}
