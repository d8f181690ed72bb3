#include "dsp/UnitModule.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <string>

using ProcessorTest::Gain;
using ProcessorTest::LevelSource;
using ProcessorTest::NameOf;

TEST(UnitModule, ChangeMarksFollowDifferingWritesUntilConsumed)
{
    LevelSource source("Osc");
    source.MarkAllParametersChanged(false);
    EXPECT_FALSE(source.AnyParameterChanged());

    source.SetParameter(0, 0.0f);
    EXPECT_FALSE(source.IsParameterChanged(0)) << "same value as before";
    source.SetParameter(0, 0.4f);
    source.SetParameter(0, 0.0f);
    EXPECT_TRUE(source.IsParameterChanged(0)) << "changed and back before the block";
    EXPECT_TRUE(source.AnyParameterChanged());

    source.MarkAllParametersChanged(false);
    EXPECT_FALSE(source.IsParameterChanged(0));
    source.SetParameterMapped(1, 0.0f);
    EXPECT_FALSE(source.IsParameterChanged(1));
    source.SetParameterMapped(1, 3.0f);
    EXPECT_TRUE(source.IsParameterChanged(1));
    EXPECT_FLOAT_EQ(0.75f, source.GetParameterNormalized(1));
    EXPECT_FLOAT_EQ(3.0f, source.GetParameterMapped(1));

    source.MarkAllParametersChanged(true);
    EXPECT_TRUE(source.IsParameterChanged(0));
    EXPECT_TRUE(source.IsParameterChanged(1));
}

TEST(UnitModule, PrepareAndHardResetMarkEverythingSoftResetKeepsTheMarks)
{
    LevelSource source("Osc");
    source.Prepare(48000.0f, 48);
    EXPECT_EQ(48000.0f, source.mSampleRate);
    EXPECT_EQ(48u, source.mBlockSize);
    EXPECT_EQ(1, source.mHardResets);
    EXPECT_TRUE(source.IsFirstBlock());
    EXPECT_TRUE(source.IsParameterChanged(0) && source.IsParameterChanged(1));

    source.MarkAllParametersChanged(false);
    source.SetFirstBlock(false);
    source.Reset(false);
    EXPECT_EQ(1, source.mSoftResets);
    EXPECT_TRUE(source.IsFirstBlock());
    EXPECT_FALSE(source.AnyParameterChanged());

    source.Reset(true);
    EXPECT_EQ(2, source.mHardResets);
    EXPECT_TRUE(source.IsParameterChanged(0));
}

TEST(UnitModule, NamesCarryTheModulePrefixOnlyWhenItHasOne)
{
    EXPECT_EQ("Env_Level", NameOf(LevelSource("Env"), 0));
    EXPECT_EQ("Tune", NameOf(LevelSource(""), 1));
}

TEST(UnitModule, IdsPastTheRecordsAreRefusedWithoutTouchingAnything)
{
    Gain gain("Amp");
    EXPECT_FALSE(gain.SetParameter(1, 0.5f));
    EXPECT_FALSE(gain.SetParameterMapped(7, 0.5f));
    EXPECT_EQ(0.0f, gain.GetParameterNormalized(1));
    EXPECT_EQ(0.0f, gain.GetParameterMapped(1));
    EXPECT_EQ("", NameOf(gain, 1));
    EXPECT_EQ(nullptr, gain.GetParameterRecord(1));
}

TEST(UnitModule, CopyKeepsMappingsValuesAndMarks)
{
    Gain gain("Amp");
    gain.MarkAllParametersChanged(false);
    gain.SetParameter(0, 0.25f);
    Gain copy(gain);
    EXPECT_FLOAT_EQ(0.5f, copy.GetParameterMapped(0));
    EXPECT_TRUE(copy.IsParameterChanged(0));
    EXPECT_EQ("Amp_Gain", NameOf(copy, 0));
}

TEST(UnitModule, BlockProtocolSkipsRefusedBlocksAndKeepsTheirMarks)
{
    LevelSource source("Osc");
    source.Prepare(48000.0f, 8);
    ProcessorTest::SignalBuffers outputs(2, 8);
    auto context = ProcessorTest::MakeContext(nullptr, &outputs, 8);

    source.mAcceptBlocks = false;
    EXPECT_FALSE(source.RunBlock(context));
    EXPECT_EQ(0, source.mBlocks);
    EXPECT_TRUE(source.IsFirstBlock());
    EXPECT_TRUE(source.AnyParameterChanged());

    source.mAcceptBlocks = true;
    ProcessorTest::SignalBuffers tooMany(3, 8);
    auto wide = ProcessorTest::MakeContext(nullptr, &tooMany, 8);
    EXPECT_FALSE(source.RunBlock(wide)) << "more outputs than the module has";
    EXPECT_EQ(0, source.mBlocks);

    source.SetParameter(0, 0.5f);
    EXPECT_TRUE(source.RunBlock(context));
    EXPECT_TRUE(source.mSawChange);
    EXPECT_FALSE(source.IsFirstBlock());
    EXPECT_FALSE(source.AnyParameterChanged());
    EXPECT_FLOAT_EQ(0.5f, outputs[1][7]);
}
