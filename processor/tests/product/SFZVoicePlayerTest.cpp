#include "product/SFZVoicePlayer.h"
#include "product/SFZMasterTestKit.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ProcessorTest
{
namespace
{

using Orvanta::Processor::SFZMaster;
using Orvanta::Processor::SFZVoicePlayer;
namespace Sfz = Orvanta::SfzEngine;

constexpr uint32_t kBlock = 48;
constexpr uint32_t kVoice = 2;
constexpr uint32_t kWindowBegin = kSfzRate / 20;
constexpr uint32_t kWindowEnd = kWindowBegin + kSfzRate / 10;
constexpr float kMiddleC = 261.62558f;

class SFZVoicePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPath(mMaster, 1, WriteLoopInstrument(mHome, "tone", 400.0));
        ASSERT_TRUE(HandOverUntilIdle(mMaster, 1));
        Sfz::SetDSPSettings(Engine(), kSfzRate, kBlock, 0);
        mPlayer.Attach(&mMaster, 1, kVoice);
        mPlayer.Prepare(kSfzRate, kBlock);
    }

    Sfz::SFZPlayerV31* Engine() { return mMaster.GetEngine(1); }
    float Controller(uint32_t number) { return Engine()->GetController(kVoice, number); }

    // Starts the engine voice at middle C with the player's note and frequency to match.
    void StartNote()
    {
        mPlayer.SetParameterMapped(SFZVoicePlayer::kMidiNote, 60.0f);
        mPlayer.SetParameterMapped(SFZVoicePlayer::kFreq, kMiddleC);
        mMaster.StartVoice(kVoice, 60, 60, 127, 0);
    }

    Channels RenderWithInputs(uint32_t frames, const std::function<void(uint32_t)>& beforeBlock)
    {
        return Render(mPlayer, Channels(SFZVoicePlayer::kInputCount, Signal(frames, 0.0f)), 2, kBlock, beforeBlock, 1.0f);
    }

    ScratchHome mHome;
    SFZMaster mMaster{"SFZ"};
    SFZVoicePlayer mPlayer{"SFZPlayer"};
};

struct PitchCase
{
    float mFreq;
    float mNote;
    float mCoarse;
    float mFine;
    float mPitchOffset;
    float mCents;
};

TEST_F(SFZVoicePlayerTest, PitchSentIsTheDistanceOfFrequencyAndTranspositionFromTheNote)
{
    const PitchCase cases[] = {
        {440.0f, 69.0f, 0.0f, 0.0f, 0.0f, 0.0f},       {880.0f, 69.0f, 0.0f, 0.0f, 0.0f, 1200.0f},
        {kMiddleC, 60.0f, 7.0f, 0.5f, 0.0f, 750.0f},   {kMiddleC, 60.0f, 0.0f, -1.0f, -12.0f, -1300.0f},
        {8.175799f, 0.0f, -36.0f, 0.0f, 0.0f, -3600.0f}, {220.0f, 69.0f, 36.0f, 1.0f, 0.0f, 2500.0f},
    };
    for (const PitchCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.mFreq << " Hz, note " << row.mNote << ", coarse " << row.mCoarse);
        mPlayer.SetParameterMapped(SFZVoicePlayer::kFreq, row.mFreq);
        mPlayer.SetParameterMapped(SFZVoicePlayer::kMidiNote, row.mNote);
        mPlayer.SetParameterMapped(SFZVoicePlayer::kCoarse, row.mCoarse);
        mPlayer.SetParameterMapped(SFZVoicePlayer::kFine, row.mFine);
        mPlayer.mPitchOffset = row.mPitchOffset;
        mPlayer.mPitchOffsetChanged = 1;
        RenderWithInputs(kBlock, {});
        EXPECT_NEAR(row.mCents, Engine()->GetVoicePitch(kVoice), 0.5);
    }
}

TEST_F(SFZVoicePlayerTest, CoarseModulationIsHeldAtThirtySixSemitones)
{
    mPlayer.SetParameterMapped(SFZVoicePlayer::kFreq, 440.0f);
    mPlayer.SetParameterMapped(SFZVoicePlayer::kMidiNote, 69.0f);
    SignalBuffers in(SFZVoicePlayer::kInputCount, kBlock);
    SignalBuffers out(2, kBlock);
    for (float modulation : {0.25f, 2.0f})
    {
        in.SetActive(SFZVoicePlayer::kCoarseInput, true);
        std::fill(in[SFZVoicePlayer::kCoarseInput], in[SFZVoicePlayer::kCoarseInput] + kBlock, modulation);
        auto context = MakeContext(&in, &out, kBlock);
        mPlayer.RunBlock(context);
        EXPECT_NEAR(modulation == 0.25f ? 18.0f * 100.0f : 3600.0f, Engine()->GetVoicePitch(kVoice), 0.5) << modulation;
    }
}

struct CutoffCase
{
    float mHz;
    float mValue;
};

TEST_F(SFZVoicePlayerTest, CutoffIsSentAsAFractionOfTenOctavesAboveTwentyHertz)
{
    const CutoffCase cases[] = {{20.0f, 0.0f}, {20000.0f, 0.9966f}, {640.0f, 0.5f}, {10.0f, 0.0f}};
    for (const CutoffCase& row : cases)
    {
        mPlayer.SetParameterMapped(SFZVoicePlayer::kFilterCutoff, row.mHz);
        RenderWithInputs(kBlock, {});
        EXPECT_NEAR(row.mValue, Controller(258), 1e-3) << row.mHz;
    }
}

TEST_F(SFZVoicePlayerTest, FirstBlockSendsEveryControllerAndLaterBlocksOnlyChangedOnes)
{
    // Distinct values, so that each controller shows which parameter it carries.
    for (uint32_t id = SFZVoicePlayer::kDynamics; id < SFZVoicePlayer::kVolume; ++id)
        mPlayer.SetParameter(id, 0.02f * static_cast<float>(id));
    mPlayer.Prepare(kSfzRate, kBlock);
    RenderWithInputs(kBlock, {});
    const std::pair<uint32_t, uint32_t> plain[] = {
        {SFZVoicePlayer::kDynamics, 262},      {SFZVoicePlayer::kAmpAttack, 263},     {SFZVoicePlayer::kAmpDecay, 264},
        {SFZVoicePlayer::kAmpSustain, 265},    {SFZVoicePlayer::kAmpRelease, 266},    {SFZVoicePlayer::kFilterAttack, 267},
        {SFZVoicePlayer::kFilterDecay, 268},   {SFZVoicePlayer::kFilterSustain, 269}, {SFZVoicePlayer::kFilterRelease, 270},
        {SFZVoicePlayer::kEnvFilterAmount, 271}, {SFZVoicePlayer::kEQ1Freq, 272},     {SFZVoicePlayer::kEQ2Freq, 273},
        {SFZVoicePlayer::kEQ3Freq, 274},       {SFZVoicePlayer::kEQ1Gain, 275},       {SFZVoicePlayer::kEQ2Gain, 276},
        {SFZVoicePlayer::kEQ3Gain, 277},       {SFZVoicePlayer::kPitchRandom, 278},   {SFZVoicePlayer::kFilterVelTrack, 279},
        {SFZVoicePlayer::kReleaseSamplesOnOff, 280}, {SFZVoicePlayer::kFilterRes, 259},
        {SFZVoicePlayer::kTremoloAmount, 260}, {SFZVoicePlayer::kTremoloRate, 261},
    };
    for (const auto& [parameter, controller] : plain)
        EXPECT_FLOAT_EQ(mPlayer.GetParameterMapped(parameter), Controller(controller)) << controller;

    // Steady parameters are not sent again; a changed one is, alone.
    for (uint32_t number = 258; number <= 280; ++number)
        Sfz::SetController(Engine(), kVoice, number, -1.0f);
    Sfz::SetVoicePitch(Engine(), kVoice, -5.0f);
    RenderWithInputs(kBlock, {});
    mPlayer.SetParameterMapped(SFZVoicePlayer::kAmpDecay, 0.5f);
    RenderWithInputs(kBlock, {});
    for (uint32_t number = 258; number <= 280; ++number)
        EXPECT_EQ(number == 264 ? 0.5f : -1.0f, Controller(number)) << number;
    EXPECT_EQ(-5.0f, Engine()->GetVoicePitch(kVoice));
}

TEST_F(SFZVoicePlayerTest, RendersTheEngineVoiceAtItsVolume)
{
    struct VolumeCase
    {
        float mDecibels;
        float mGain;
    };
    const VolumeCase cases[] = {{-12.0f, 0.2511886f}, {0.0f, 1.0f}, {6.0f, 1.9952623f}};
    for (const VolumeCase& row : cases)
    {
        SCOPED_TRACE(row.mDecibels);
        mPlayer.SetParameterMapped(SFZVoicePlayer::kVolume, row.mDecibels);
        StartNote();
        const Channels out = RenderWithInputs(kWindowEnd, {});
        EXPECT_NEAR(row.mGain, mPlayer.GetGain(), 1e-5);
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_NEAR(0.5 * row.mGain, AmplitudeAt(out[c], kWindowBegin, kWindowEnd, 400.0), 0.01 * row.mGain);
        mMaster.EndVoice(kVoice);
    }
}

TEST_F(SFZVoicePlayerTest, PitchAndCutoffChangeWhatTheVoiceSounds)
{
    StartNote();
    mPlayer.SetParameterMapped(SFZVoicePlayer::kVolume, 0.0f);
    mPlayer.SetParameterMapped(SFZVoicePlayer::kCoarse, 12.0f);
    const Channels octave = RenderWithInputs(kWindowEnd, {});
    EXPECT_NEAR(0.5, AmplitudeAt(octave[0], kWindowBegin, kWindowEnd, 800.0), 0.01);

    mPlayer.SetParameterMapped(SFZVoicePlayer::kCoarse, 0.0f);
    mPlayer.SetParameterMapped(SFZVoicePlayer::kFilterCutoff, 40.0f);
    const Channels filtered = RenderWithInputs(kWindowEnd, {});
    EXPECT_LT(AmplitudeAt(filtered[0], kWindowBegin, kWindowEnd, 400.0), 0.01);
}

TEST_F(SFZVoicePlayerTest, PlayerOfAnEngineWithoutInstrumentOutputsSilence)
{
    SFZVoicePlayer player("SFZPlayer");
    player.Attach(&mMaster, 0, kVoice);
    player.Prepare(kSfzRate, kBlock);
    SignalBuffers in(SFZVoicePlayer::kInputCount, kBlock);
    SignalBuffers out(2, kBlock);
    out.Fill(1.0f);
    auto context = MakeContext(&in, &out, kBlock);
    EXPECT_TRUE(player.RunBlock(context));
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::all_of(out[c], out[c] + kBlock, [](float x) { return x == 0.0f; }));
}

TEST_F(SFZVoicePlayerTest, BlocksDoNotAllocate)
{
    StartNote();
    SignalBuffers in(SFZVoicePlayer::kInputCount, kBlock);
    SignalBuffers out(2, kBlock);
    in.SetActive(SFZVoicePlayer::kFilterCutoffInput, true);
    auto context = MakeContext(&in, &out, kBlock);
    mPlayer.RunBlock(context);
    AllocationCounter counter;
    for (int block = 0; block < 100; ++block)
    {
        mPlayer.SetParameterMapped(SFZVoicePlayer::kFine, 0.01f * static_cast<float>(block % 7));
        mPlayer.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}

} // namespace
} // namespace ProcessorTest
