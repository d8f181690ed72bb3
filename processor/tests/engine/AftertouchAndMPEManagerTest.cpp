#include "engine/VoiceTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

using ProcessorTest::ChannelPressureAt;
using ProcessorTest::NoteOffAt;
using ProcessorTest::NoteOnAt;
using ProcessorTest::PitchBendAt;
using ProcessorTest::PolyPressureAt;
using ProcessorTest::SlideAt;
using ProcessorTest::VoiceHarness;

namespace
{

constexpr uint32_t kBlock = 32;
// 40 ms at 48 kHz in blocks of 32.
constexpr uint32_t kRampBlocks = 60;

uint32_t At(uint32_t block)
{
    return block * kBlock;
}

// The voice's bend after each of count blocks.
std::vector<float> BendPerBlock(VoiceHarness& harness, uint32_t voice, uint32_t count)
{
    std::vector<float> bends;
    for (uint32_t i = 0; i < count; ++i)
    {
        harness.RunBlocks(1);
        bends.push_back(harness.GetVoiceBend(voice));
    }
    return bends;
}

} // namespace

TEST(AftertouchAndMPE, PitchBendReachesTheRangeIn40MillisecondsInBlockSteps)
{
    VoiceHarness harness;
    harness.mBendRange = 2.0f;
    harness.Schedule({NoteOnAt(At(0), 60), PitchBendAt(At(1), 1.0f)});
    harness.RunBlocks(1);
    const std::vector<float> bends = BendPerBlock(harness, 0, kRampBlocks + 2);
    const float full = harness.mGlobalBend;
    EXPECT_NEAR(2.0f, full, 1e-3f);
    EXPECT_NEAR(full / kRampBlocks, bends[0], 1e-5f);
    EXPECT_LT(bends[kRampBlocks - 2], full - 0.5f * full / kRampBlocks);
    EXPECT_NEAR(full, bends[kRampBlocks - 1], 1e-5f);
    EXPECT_EQ(full, bends[kRampBlocks]);
    for (size_t i = 1; i < bends.size(); ++i)
        EXPECT_GE(bends[i], bends[i - 1]);
}

TEST(AftertouchAndMPE, ANewBendDuringARampStartsAFresh40MillisecondRamp)
{
    VoiceHarness harness;
    harness.Schedule({NoteOnAt(At(0), 60), PitchBendAt(At(1), 1.0f), PitchBendAt(At(31), -1.0f)});
    harness.RunBlocks(31);
    const float start = harness.GetVoiceBend(0);
    EXPECT_NEAR(1.0f, start, 0.05f);
    const std::vector<float> bends = BendPerBlock(harness, 0, kRampBlocks + 1);
    EXPECT_NEAR(start + (-2.0f - start) / kRampBlocks, bends[0], 1e-4f);
    EXPECT_NEAR(-2.0f, bends[kRampBlocks - 1], 1e-5f);
    EXPECT_EQ(-2.0f, bends[kRampBlocks]);
}

TEST(AftertouchAndMPE, MpeNoteStartsAtItsChannelBendWithoutARamp)
{
    VoiceHarness harness;
    harness.SetMpe(true);
    harness.mMpeBendRange = 48.0f;
    harness.Schedule({PitchBendAt(At(0), 0.5f, 2), PitchBendAt(At(0), 0.5f, 0), NoteOnAt(At(10), 60, 100, 2),
                      NoteOnAt(At(10), 64, 100, 3)});
    harness.RunBlocks(11);
    // 0.5 of 48 semitones on channel 2, plus half the global range of 2.
    EXPECT_EQ(25.0f, harness.GetVoiceBend(0));
    EXPECT_EQ(1.0f, harness.GetVoiceBend(1));
    EXPECT_TRUE(harness.GetChannelVoices(2).Contains(0));
    EXPECT_TRUE(harness.IsChannelUsed(3));

    // A channel's later bend ramps only that channel's voices.
    harness.Schedule({PitchBendAt(At(11), 0.0f, 2)});
    const std::vector<float> bends = BendPerBlock(harness, 0, kRampBlocks + 1);
    EXPECT_EQ(1.0f, bends.back());
    EXPECT_EQ(1.0f, harness.GetVoiceBend(1));
}

TEST(AftertouchAndMPE, MpePressureJumpsAndSlideRamps)
{
    VoiceHarness harness;
    harness.SetMpe(true);
    harness.Schedule({NoteOnAt(At(0), 60, 100, 1), NoteOnAt(At(0), 62, 100, 2), ChannelPressureAt(At(1), 127, 1),
                      SlideAt(At(1), 127, 1)});
    harness.RunBlocks(2);
    EXPECT_EQ(1.0f, harness.mVoicePressure[0]);
    EXPECT_EQ(0.0f, harness.mVoicePressure[1]);
    EXPECT_NEAR(1.0f / kRampBlocks, harness.mVoiceSlide[0], 1e-5f);
    harness.RunBlocks(kRampBlocks);
    EXPECT_EQ(1.0f, harness.mVoiceSlide[0]);
    EXPECT_EQ(0.0f, harness.mVoiceSlide[1]);

    // The global brightness is added to every channel's slide, limited to 1.
    harness.SetGlobalSlide(0.25f);
    EXPECT_EQ(1.0f, harness.mVoiceSlide[0]);
    EXPECT_EQ(0.25f, harness.mVoiceSlide[1]);
}

TEST(AftertouchAndMPE, PolyPressureRampsTheNotesVoiceOnlyAndIsIgnoredInMpeMode)
{
    for (const bool mpe : {false, true})
    {
        VoiceHarness harness;
        harness.SetMpe(mpe);
        harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(0), 64), PolyPressureAt(At(1), 64, 127)});
        harness.RunBlocks(2 + kRampBlocks);
        EXPECT_EQ(0.0f, harness.mVoicePressure[0]) << mpe;
        EXPECT_EQ(mpe ? 0.0f : 1.0f, harness.mVoicePressure[1]) << mpe;
    }
}

TEST(AftertouchAndMPE, ChannelPressureRampsForAllVoicesOutsideMpe)
{
    VoiceHarness harness;
    harness.Schedule({NoteOnAt(At(0), 60), ChannelPressureAt(At(1), 127)});
    harness.RunBlocks(2);
    EXPECT_TRUE(harness.mPressurePendingSeen);
    EXPECT_NEAR(1.0f / kRampBlocks, harness.mChannelPressureOut, 1e-5f);
    harness.RunBlocks(kRampBlocks);
    EXPECT_EQ(1.0f, harness.mChannelPressureOut);
    // A voice started now gets the pressure's target at once.
    harness.mChannelPressureOut = 0.0f;
    harness.Schedule({NoteOnAt(At(harness.GetBlockIndex()), 67)});
    harness.RunBlocks(1);
    EXPECT_EQ(1.0f, harness.mChannelPressureOut);
}

TEST(AftertouchAndMPE, LegatoStartMovesTheVoiceToItsNewChannelAndEndedVoicesLeave)
{
    VoiceHarness harness;
    harness.SetMpe(true);
    harness.SetPlayMode(1); // mono legato
    harness.Schedule({NoteOnAt(At(0), 60, 100, 1), NoteOnAt(At(1), 62, 100, 4), NoteOffAt(At(2), 62, 0, 4),
                      NoteOffAt(At(2), 60, 0, 1)});
    harness.RunBlocks(2);
    EXPECT_FALSE(harness.GetChannelVoices(1).Contains(0));
    EXPECT_TRUE(harness.GetChannelVoices(4).Contains(0));
    harness.RunBlocks(2 + VoiceHarness::kReleaseBlocks);
    EXPECT_EQ(0u, harness.GetChannelVoices(4).mCount);
    EXPECT_EQ(0u, harness.GetChannelVoices(1).mCount);
}

TEST(AftertouchAndMPE, SwitchingMpeClearsEveryChannel)
{
    VoiceHarness harness;
    harness.SetMpe(true);
    harness.Schedule({PitchBendAt(At(0), 1.0f, 5), NoteOnAt(At(0), 60, 100, 5), SlideAt(At(0), 64, 5)});
    harness.RunBlocks(3);
    harness.SetMpe(false);
    EXPECT_EQ(0u, harness.GetChannelVoices(5).mCount);
    EXPECT_FALSE(harness.IsChannelUsed(5));
    EXPECT_EQ(0.0f, harness.GetVoiceBend(0));
    EXPECT_EQ(0.0f, harness.GetChannelBend(5).GetCurrent());
    EXPECT_EQ(0.0f, harness.GetChannelSlide(5).GetTarget());
}

TEST(AftertouchAndMPE, ChannelsAndVoicesOutOfRangeAreRefused)
{
    VoiceHarness harness;
    harness.SetMpe(true);
    harness.StartChannelVoice(16, 0, false, {});
    harness.StartChannelVoice(0, 16, false, {});
    harness.StartChannelVoice(200, 255, true, {});
    harness.SetChannelBendTarget(16, 12.0f);
    harness.SetChannelPressureMpe(99, 1.0f);
    harness.SetChannelSlideTarget(17, 1.0f);
    harness.RemoveVoice(40);
    for (uint32_t channel = 0; channel < 16; ++channel)
        EXPECT_EQ(0u, harness.GetChannelVoices(channel).mCount);
    EXPECT_EQ(0.0f, harness.GetVoiceBend(99));
}
