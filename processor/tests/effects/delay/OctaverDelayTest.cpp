#include "effects/delay/OctaverDelay.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Orvanta::dsp::OctaverDelay;
using Orvanta::dsp::PitchShiftDelay;
using ProcessorTest::BlockRunner;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

void SetOwn(OctaverDelay& octaver, OctaverDelay::OwnParameter own, float plainValue)
{
    octaver.SetParameterMapped(OctaverDelay::OwnId(own), plainValue);
}

// Full band, no detune or offset, 50 ms.
void SetCleanOctaver(OctaverDelay& octaver, float mode, float semitones, float feedback, float dryWet)
{
    SetOwn(octaver, OctaverDelay::kMode, mode);
    SetOwn(octaver, OctaverDelay::kPitchShift, semitones);
    SetOwn(octaver, OctaverDelay::kFeedback, feedback);
    SetOwn(octaver, OctaverDelay::kDryWet, dryWet);
    SetOwn(octaver, OctaverDelay::kDelayTimeMs, 50.0f);
    SetOwn(octaver, OctaverDelay::kDetune, 0.0f);
    SetOwn(octaver, OctaverDelay::kDelayOffset, 0.0f);
    octaver.SetParameter(OctaverDelay::OwnId(OctaverDelay::kHPFreq), 0.0f);
    octaver.SetParameter(OctaverDelay::OwnId(OctaverDelay::kLPFreq), 1.0f);
}

} // namespace

struct SecondStageCase
{
    float mMode;
    float mPitch;
    float mSecondPitch;
};

class OctaverSecondStage : public testing::TestWithParam<SecondStageCase>
{
};

TEST_P(OctaverSecondStage, CompletesTheOctaveOfTheMode)
{
    const SecondStageCase& c = GetParam();
    OctaverDelay octaver("OctaverDelay");
    SetCleanOctaver(octaver, c.mMode, c.mPitch, 0.5f, 1.0f);
    octaver.Prepare(kRate, kBlock);
    BlockRunner runner(octaver, 2, 2, kBlock);
    runner.Run();
    EXPECT_EQ(c.mPitch, octaver.GetChild<0>().GetParameterMapped(PitchShiftDelay::kPitchShift));
    EXPECT_EQ(c.mSecondPitch, octaver.GetChild<1>().GetParameterMapped(PitchShiftDelay::kPitchShift));
}

INSTANTIATE_TEST_SUITE_P(Modes, OctaverSecondStage,
                         testing::Values(SecondStageCase{0.0f, 5.0f, 5.0f}, SecondStageCase{1.0f, 5.0f, 7.0f},
                                         SecondStageCase{2.0f, 5.0f, -17.0f}, SecondStageCase{2.0f, -24.0f, 12.0f},
                                         SecondStageCase{1.0f, -24.0f, 36.0f}));

TEST(OctaverDelay, OctaveUpLoopSoundsTheIntervalAndTheOctave)
{
    OctaverDelay octaver("OctaverDelay");
    SetCleanOctaver(octaver, 1.0f, 5.0f, 0.7f, 1.0f);
    octaver.Prepare(kRate, kBlock);

    // Half windows of both stages hold whole periods, so their taps add in phase.
    const double input = 321.23;
    const Signal sine = ProcessorTest::Sine(static_cast<float>(input), kRate, 96000, 0.5f);
    const Channels out = Render(octaver, {sine, sine}, 2, kBlock);

    const double fifthUp = ToneAmplitude(out[0], 48000, 96000, input * std::exp2(5.0 / 12.0), kRate);
    const double octaveUp = ToneAmplitude(out[0], 48000, 96000, input * 2.0, kRate);
    const double unshifted = ToneAmplitude(out[0], 48000, 96000, input, kRate);
    EXPECT_GT(fifthUp, 0.1);
    EXPECT_GT(octaveUp, 0.05);
    EXPECT_GT(fifthUp, 5.0 * unshifted);
    EXPECT_GT(octaveUp, 5.0 * unshifted);
}

TEST(OctaverDelay, HalfDryWetKeepsTheDryAtFullLevelBesideTheEcho)
{
    OctaverDelay octaver("OctaverDelay");
    SetCleanOctaver(octaver, 0.0f, 0.0f, 0.0f, 0.5f);
    octaver.Prepare(kRate, kBlock);

    Signal impulse(9600, 0.0f);
    impulse[10] = 1.0f;
    const Channels out = Render(octaver, {impulse, impulse}, 2, kBlock);
    EXPECT_FLOAT_EQ(1.0f, out[0][10]);
    const auto echo = std::max_element(out[0].begin() + 100, out[0].end());
    EXPECT_NEAR(10 + 2400 + 1, echo - out[0].begin(), 2);
    EXPECT_GT(*echo, 0.5f);
}

TEST(OctaverDelay, ModeChangeEmptiesTheDelaysAndTheSameModeChangesNothing)
{
    for (const bool change : {false, true})
    {
        OctaverDelay octaver("OctaverDelay");
        SetCleanOctaver(octaver, 0.0f, 0.0f, 0.0f, 1.0f);
        octaver.Prepare(kRate, kBlock);
        BlockRunner runner(octaver, 2, 2, kBlock);
        runner.Inputs()[0][0] = 1.0f;
        runner.Inputs()[1][0] = 1.0f;
        runner.Run();
        runner.Inputs()[0][0] = 0.0f;
        runner.Inputs()[1][0] = 0.0f;
        SetOwn(octaver, OctaverDelay::kMode, change ? 2.0f : 0.0f);
        const std::vector<float> out = runner.Render(80);
        const float peak = std::fabs(*std::max_element(out.begin(), out.end(),
                                                       [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
        if (change)
            EXPECT_EQ(0.0f, peak);
        else
            EXPECT_GT(peak, 0.5f);
    }
}

TEST(OctaverDelay, LinkedParametersReachBothDelaysAtOnce)
{
    OctaverDelay octaver("OctaverDelay");
    const struct
    {
        OctaverDelay::OwnParameter mOwn;
        uint32_t mChildId;
        float mNormalized;
    } links[] = {{OctaverDelay::kStereo, PitchShiftDelay::kStereo, 0.0f},
                 {OctaverDelay::kMidiSync, PitchShiftDelay::kMidiSync, 1.0f},
                 {OctaverDelay::kRateSyncedType, PitchShiftDelay::kRateSyncedType, 0.9f}};
    for (const auto& link : links)
    {
        octaver.SetParameter(OctaverDelay::OwnId(link.mOwn), link.mNormalized);
        EXPECT_EQ(link.mNormalized, octaver.GetChild<0>().GetParameterNormalized(link.mChildId));
        EXPECT_EQ(link.mNormalized, octaver.GetChild<1>().GetParameterNormalized(link.mChildId));
    }

    octaver.ConfigureSteppedParameter(OctaverDelay::OwnId(OctaverDelay::kRateSyncedType), 5, 0.0f, 1.0f);
    for (const PitchShiftDelay* child : {&octaver.GetChild<0>(), &octaver.GetChild<1>()})
    {
        const Orvanta::dsp::ModuleParam* record = child->GetParameterRecord(PitchShiftDelay::kRateSyncedType);
        EXPECT_EQ(4.0f, record->mMax);
        EXPECT_EQ(0.0f, record->mMapped);
    }
}

TEST(OctaverDelay, FlatNamesJoinTheChildNamesAndIdsPastTheEndStayEmpty)
{
    OctaverDelay octaver("FX1");
    const struct
    {
        uint32_t mId;
        const char* mName;
    } names[] = {{0, "FX1_PitchShiftDelay1_Stereo"},
                 {31, "FX1_PitchShiftDelay2_ModPitchShiftConnected"},
                 {32, "FX1_Mode"},
                 {46, "FX1_Detune"},
                 {47, ""}};
    for (const auto& entry : names)
    {
        char buffer[128] = {};
        Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer), 1);
        octaver.GetParameterName(entry.mId, builder);
        EXPECT_EQ(std::string(entry.mName), std::string(builder.GetText())) << entry.mId;
    }
    EXPECT_EQ(0.0f, octaver.GetParameterNormalized(47));
}

TEST(OctaverDelay, RunsEveryModeWithoutAllocating)
{
    OctaverDelay octaver("OctaverDelay");
    SetCleanOctaver(octaver, 0.0f, 7.0f, 0.8f, 0.7f);
    octaver.Prepare(kRate, kBlock);
    BlockRunner runner(octaver, OctaverDelay::kInputCount, 2, kBlock);
    std::fill(runner.Inputs()[0], runner.Inputs()[0] + kBlock, 0.3f);
    std::fill(runner.Inputs()[1], runner.Inputs()[1] + kBlock, -0.3f);
    runner.SetModulation(7, 0.2f);
    runner.Run();

    ProcessorTest::AllocationCounter allocations;
    for (const float mode : {1.0f, 2.0f, 0.0f})
    {
        SetOwn(octaver, OctaverDelay::kMode, mode);
        for (uint32_t block = 0; block < 50; ++block)
            runner.Run();
    }
    EXPECT_EQ(0u, allocations.Count());
    // The pitch modulation keeps the shifters running.
    EXPECT_EQ(1.0f, octaver.GetChild<0>().GetParameterMapped(PitchShiftDelay::kModPitchShiftConnected));
}
