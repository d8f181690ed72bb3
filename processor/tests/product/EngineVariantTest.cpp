#include "product/EngineVariant.h"
#include "product/EngineVariantKernels.h"
#include "product/EngineVariantTestKit.h"
#include "product/SFZMasterTestKit.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ProcessorTest
{
namespace
{

using Orvanta::dsp::FixedStringBuilder;
using Orvanta::dsp::WTOsc;
using Orvanta::Processor::EngineVariant;
using Orvanta::Processor::EngineWithFilter;
using Sampler = EngineVariant::Sampler;

constexpr uint32_t Own(uint32_t own)
{
    return EngineVariant::kOwnId + own;
}
constexpr uint32_t SamplerSlot(uint32_t field, uint32_t slot)
{
    return EngineVariant::kSamplerId + Sampler::SlotParameter(field, slot);
}
constexpr uint32_t WavetableOwn(WTOsc::Own own)
{
    return EngineVariant::kWavetableId + WTOsc::kChildParameterCount + own;
}

class EngineVariantTest : public testing::Test
{
protected:
    EngineVariantTest()
    {
        // Vibrato and fine tuning at their centres: no detune.
        Set(Own(EngineVariant::kVibrato), 0.0f);
        Set(Own(EngineVariant::kFine), 0.0f);
        // A looping 440 Hz sine at full level in slot 1, a sine wavetable.
        Set(Own(EngineVariant::kSlotRootNote), 69.0f);
        Set(Own(EngineVariant::kSlotLoopMode), 1.0f);
        Set(Own(EngineVariant::kSlotLevel), 0.0f);
        mVariant.GetSampler().SetSlotSample(mSample.get(), 0);
        mVariant.GetWavetableOscillator().SetWavetable(mFrames.data(), 1);
        mVariant.Prepare(kEngineRate, kEngineBlock);
    }

    void Set(uint32_t id, float value) { mVariant.SetParameterMapped(id, value); }
    float Get(uint32_t id) { return mVariant.GetParameterMapped(id); }
    std::string Name(uint32_t id)
    {
        char buffer[256] = {};
        FixedStringBuilder builder(buffer, sizeof(buffer));
        mVariant.GetParameterName(id, builder);
        return buffer;
    }
    // Starts a note on the engine "ModuleType" selects.
    void Play(uint32_t type, float hz)
    {
        Set(Own(EngineVariant::kModuleType), static_cast<float>(type));
        Set(Own(EngineVariant::kFreq), hz);
        mRunner.Run();
        mVariant.Reset(false);
    }
    // A looped 400 Hz sine around middle C on engine 0 of the master, played
    // by voice 0 at note 60.
    bool AttachInstrument(ScratchHome& home, Orvanta::Processor::SFZMaster& master)
    {
        SetPath(master, 0, WriteLoopInstrument(home, "tone", 400.0));
        if (!HandOverUntilIdle(master, 0))
            return false;
        Orvanta::SfzEngine::SetDSPSettings(master.GetEngine(0), kEngineRate, kEngineBlock, 0);
        mVariant.GetSFZPlayer().Attach(&master, 0, 0);
        Set(EngineVariant::kSFZId + Orvanta::Processor::SFZVoicePlayer::kMidiNote, 60.0f);
        return true;
    }
    std::vector<float> Render(uint32_t frames, uint32_t output = 0)
    {
        return mRunner.Render(frames / kEngineBlock, output);
    }

    std::unique_ptr<Orvanta::dsp::SampleData> mSample = SineSample(440.0f, 48000);
    std::vector<Orvanta::dsp::WavetableFrame> mFrames = SineWavetable();
    EngineVariant mVariant{"Variant"};
    BlockRunner mRunner{mVariant, EngineVariant::kInputCount, 2, kEngineBlock};
};

TEST_F(EngineVariantTest, ParametersAreNamedThroughTheirEngines)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Variant_SFZ_SFZVoicePlayer_Freq"},
        {28, "Variant_SFZ_EngineFilters_HPFCutoff"},
        {31, "Variant_Sampler_Simpler_Freq"},
        {155, "Variant_WTOsc_Fine"},
        {185, "Variant_EngineFilters_LPFCutoff"},
        {186, "Variant_ModuleType"},
        {191, "Variant_Vibrato"},
        {203, "Variant_Sampler_Simpler_Slot1_LoopMode"},
        {212, "Variant_Sampler_Simpler_Slot5_RootNote_Internal"},
        {220, "Variant_Sampler_Simpler_Slot3_Level"},
        {229, "Variant_ConfDispersionWTScan"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(Name(id), name) << id;
}

TEST_F(EngineVariantTest, VibratoAndFrequencyReachEveryEngine)
{
    Set(Own(EngineVariant::kVibrato), 1.5f);
    Set(Own(EngineVariant::kFreq), 1234.0f);
    for (uint32_t id : {EngineVariant::kSFZId + 3, EngineVariant::kSamplerId + 3, WavetableOwn(WTOsc::kFine)})
        EXPECT_NEAR(Get(id), 1.5f, 1e-4f) << id;
    for (uint32_t id : {EngineVariant::kSFZId + 0, EngineVariant::kSamplerId + 1, WavetableOwn(WTOsc::kFreq)})
        EXPECT_NEAR(Get(id), 1234.0f, 0.01f) << id;
}

TEST_F(EngineVariantTest, SlotLoopModeAndRootNoteReachTheSampler)
{
    struct LoopCase
    {
        float mMode;
        float mLoopOn;
        float mLoopType;
    };
    for (const LoopCase& row : {LoopCase{0, 0, 1}, LoopCase{1, 1, 0}, LoopCase{2, 1, 1}})
    {
        Set(Own(EngineVariant::kSlotLoopMode + 3), row.mMode);
        mRunner.Run();
        EXPECT_EQ(Get(SamplerSlot(Sampler::kLoopOn, 3)), row.mLoopOn) << row.mMode;
        EXPECT_EQ(Get(SamplerSlot(Sampler::kLoopType, 3)), row.mLoopType) << row.mMode;
    }
    const std::pair<float, float> notes[] = {{69.0f, 440.0f}, {0.0f, 8.1758f}, {127.0f, 12543.854f}, {60.0f, kMiddleCHz}};
    for (const auto& [note, hz] : notes)
    {
        Set(Own(EngineVariant::kSlotRootNote + 1), note);
        mRunner.Run();
        EXPECT_NEAR(Get(SamplerSlot(Sampler::kRootNote, 1)), hz, hz * 1e-4f) << note;
    }
}

TEST_F(EngineVariantTest, MutedSlotKeepsItsLevelForTheUnmute)
{
    const uint32_t slot = 2;
    const uint32_t gain = SamplerSlot(Sampler::kGain, slot);
    Set(Own(EngineVariant::kSlotLevel + slot), 6.0f);
    mRunner.Run();
    EXPECT_NEAR(Get(gain), 6.0f, 1e-4f);

    Set(Own(EngineVariant::kSlotMute + slot), 1.0f);
    mRunner.Run();
    EXPECT_EQ(Get(gain), -80.0f);
    EXPECT_EQ(Get(SamplerSlot(Sampler::kMute, slot)), 1.0f);

    Set(Own(EngineVariant::kSlotLevel + slot), -3.0f);
    mRunner.Run();
    EXPECT_EQ(Get(gain), -80.0f);

    Set(Own(EngineVariant::kSlotMute + slot), 0.0f);
    mRunner.Run();
    EXPECT_NEAR(Get(gain), -3.0f, 1e-4f);
    EXPECT_EQ(Get(SamplerSlot(Sampler::kMute, slot)), 0.0f);
}

TEST_F(EngineVariantTest, OctaveIsFlooredAfterModulation)
{
    // A quarter of the normalized range is one octave.
    const std::pair<float, float> cases[] = {{0.125f, 0.0f}, {-0.125f, -12.0f}, {0.25f, 12.0f}, {1.0f, 24.0f}};
    for (const auto& [modulation, semitones] : cases)
        EXPECT_EQ(mVariant.GetOctaveSemitones(modulation), semitones) << modulation;
}

TEST_F(EngineVariantTest, TranspositionSumsIntoEveryEnginesCoarse)
{
    Set(Own(EngineVariant::kPitch), 3.0f);
    Set(Own(EngineVariant::kOctave), 1.0f);
    Set(Own(EngineVariant::kFine), 0.5f);
    Set(Own(EngineVariant::kPitchDispersionAmount), 0.5f);
    Set(Own(EngineVariant::kConfDispersionPitch), 1.0f);
    mRunner.Run();
    const uint32_t coarse[] = {EngineVariant::kSFZId + 2, EngineVariant::kSamplerId + 2, WavetableOwn(WTOsc::kCoarse)};
    for (uint32_t id : coarse)
        EXPECT_NEAR(Get(id), 16.0f, 1e-3f) << id;

    // Unchanged sources leave the engines' coarse alone; new modulation redoes it.
    Set(EngineVariant::kSamplerId + 2, 5.0f);
    mRunner.Run();
    EXPECT_EQ(Get(EngineVariant::kSamplerId + 2), 5.0f);
    mRunner.SetModulation(EngineVariant::kPitchInput, 1.0f / 24.0f);
    mRunner.Run();
    for (uint32_t id : coarse)
        EXPECT_NEAR(Get(id), 17.0f, 1e-3f) << id;
}

TEST_F(EngineVariantTest, StartPositionsFollowTheSelectedEnginesDispersion)
{
    Set(Own(EngineVariant::kSlotStartPos), 0.3f);
    Set(Own(EngineVariant::kStartPosDispersionAmount), 1.0f);
    Set(Own(EngineVariant::kConfDispersionStartPos), 0.4f);
    Set(Own(EngineVariant::kWTScanDispersionAmount), 1.0f);
    Set(Own(EngineVariant::kConfDispersionWTScan), -0.6f);
    Set(Own(EngineVariant::kWTStartPos), 0.5f);

    Set(Own(EngineVariant::kModuleType), 1.0f);
    mRunner.Run();
    EXPECT_NEAR(mVariant.GetStartDispersionOffset(), 0.2f, 1e-6f);
    EXPECT_NEAR(Get(SamplerSlot(Sampler::kTrimStart, 0)), 0.5f, 1e-6f);
    EXPECT_NEAR(Get(WavetableOwn(WTOsc::kFrameIndex)), 0.7f, 1e-6f);

    // Switching the engine alone leaves them; a start parameter redoes them.
    Set(Own(EngineVariant::kModuleType), 2.0f);
    mRunner.Run();
    EXPECT_NEAR(Get(WavetableOwn(WTOsc::kFrameIndex)), 0.7f, 1e-6f);
    Set(Own(EngineVariant::kWTStartPos), 0.4f);
    mRunner.Run();
    EXPECT_NEAR(mVariant.GetStartDispersionOffset(), -0.3f, 1e-6f);
    EXPECT_NEAR(Get(WavetableOwn(WTOsc::kFrameIndex)), 0.1f, 1e-6f);
    EXPECT_EQ(Get(SamplerSlot(Sampler::kTrimStart, 0)), 0.0f);
}

TEST_F(EngineVariantTest, EachNoteStartsTheWavetableAtANewPhase)
{
    std::vector<float> phases;
    for (int note = 0; note < 3; ++note)
    {
        mVariant.Reset(false);
        phases.push_back(mVariant.GetParameterNormalized(WavetableOwn(WTOsc::kPhase)));
        EXPECT_GE(phases.back(), 0.0f);
        EXPECT_LT(phases.back(), 1.0f);
    }
    EXPECT_NE(phases[0], phases[1]);
    EXPECT_NE(phases[1], phases[2]);
}

struct PitchCase
{
    uint32_t mType;
    float mFreq;
    float mPitch;
    float mOctave;
    float mFine;
    double mExpected;
};

TEST_F(EngineVariantTest, RenderedPitchIsTheFrequencyTransposed)
{
    const PitchCase cases[] = {
        {1, 440.0f, 0.0f, 0.0f, 0.0f, 440.0},  {1, 440.0f, 7.0f, 0.0f, 0.0f, 440.0 * std::exp2(7.0 / 12.0)},
        {1, 220.0f, 0.0f, 1.0f, 0.0f, 440.0},  {2, 440.0f, 0.0f, 0.0f, 0.0f, 440.0},
        {2, 440.0f, -5.0f, 0.0f, 0.5f, 440.0 * std::exp2(-4.5 / 12.0)}, {2, 330.0f, 0.0f, -1.0f, 0.0f, 165.0},
    };
    for (const PitchCase& row : cases)
    {
        Set(Own(EngineVariant::kPitch), row.mPitch);
        Set(Own(EngineVariant::kOctave), row.mOctave);
        Set(Own(EngineVariant::kFine), row.mFine);
        Play(row.mType, row.mFreq);
        const std::vector<float> left = Render(24000);
        EXPECT_NEAR(PeakOfTail(left), row.mExpected, row.mExpected * 2e-3) << row.mType << " " << row.mPitch;
        EXPECT_GT(RmsOf(left, 8000), 0.01);
    }
}

TEST_F(EngineVariantTest, PanMovesLevelBetweenTheChannels)
{
    Play(1, 440.0f);
    const double reference = RmsOf(Render(9600, 0));
    ASSERT_GT(reference, 0.05);
    struct PanCase
    {
        float mPan;
        double mLeft;
        double mRight;
    };
    for (const PanCase& row : {PanCase{0.0f, 2.0, 0.0}, PanCase{1.0f, 1.0, 1.0}, PanCase{2.0f, 0.0, 2.0}})
    {
        Set(Own(EngineVariant::kPan), row.mPan);
        mVariant.Reset(false);
        std::vector<float> left;
        std::vector<float> right;
        for (int block = 0; block < 200; ++block)
        {
            mRunner.Run();
            left.insert(left.end(), mRunner.Outputs()[0], mRunner.Outputs()[0] + kEngineBlock);
            right.insert(right.end(), mRunner.Outputs()[1], mRunner.Outputs()[1] + kEngineBlock);
        }
        EXPECT_NEAR(RmsOf(left) / reference, row.mLeft, 0.01) << row.mPan;
        EXPECT_NEAR(RmsOf(right) / reference, row.mRight, 0.01) << row.mPan;
    }
}

// The largest change from one sample to the next.
float LargestStep(const std::vector<float>& x)
{
    float largest = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    return largest;
}

float Peak(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST_F(EngineVariantTest, SwitchingEnginesWhileANotePlaysFadesWithoutAllocating)
{
    ScratchHome home;
    Orvanta::Processor::SFZMaster master("SFZ");
    ASSERT_TRUE(AttachInstrument(home, master));
    const std::string other = WriteLoopInstrument(home, "other", 300.0);

    Set(Own(EngineVariant::kFadeOnModuleChange), 1.0f);
    Play(1, 440.0f);
    master.StartVoice(0, 60, 60, 127, 0);
    Render(9600);

    // 50 ms on each engine in turn: sampler, wavetable, SFZ, sampler.
    const uint32_t order[] = {2, 0, 1};
    constexpr uint32_t kSpan = 2400;
    std::vector<float> output;
    output.reserve(4 * kSpan);
    size_t allocations = 0;
    {
        AllocationCounter counter;
        for (uint32_t block = 0; block < 4 * kSpan / kEngineBlock; ++block)
        {
            if (block % (kSpan / kEngineBlock) == 0 && block > 0)
                Set(Own(EngineVariant::kModuleType), static_cast<float>(order[block / (kSpan / kEngineBlock) - 1]));
            // A new instrument is asked for meanwhile; the worker loads it.
            if (block == kSpan / kEngineBlock + 3)
                SetPath(master, 1, other);
            master.ApplyPendingLoads();
            mRunner.Run();
            output.insert(output.end(), mRunner.Outputs()[0], mRunner.Outputs()[0] + kEngineBlock);
        }
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    HandOverUntilIdle(master, 1);

    // Every engine sounds on its own span, and each change dips to silence
    // within the two fades of 25 ms instead of jumping.
    const float loudest = Peak(output, 0, output.size());
    for (uint32_t span = 0; span < 4; ++span)
    {
        SCOPED_TRACE(span);
        EXPECT_GT(Peak(output, span * kSpan + 1600, (span + 1) * kSpan), 0.2f * loudest);
        if (span > 0)
        {
            EXPECT_LT(Peak(output, span * kSpan + 1100, span * kSpan + 1300), 0.1f * loudest);
        }
    }
    EXPECT_LT(LargestStep(output), 0.1f * loudest);
}

TEST_F(EngineVariantTest, SfzInstrumentPlaysAtTheTransposedFrequency)
{
    ScratchHome home;
    Orvanta::Processor::SFZMaster master("SFZ");
    ASSERT_TRUE(AttachInstrument(home, master));

    for (const float pitch : {0.0f, 7.0f, -12.0f})
    {
        Set(Own(EngineVariant::kPitch), pitch);
        Play(0, kMiddleCHz);
        master.StartVoice(0, 60, 60, 127, 0);
        const std::vector<float> left = Render(24000);
        const double expected = 400.0 * std::exp2(pitch / 12.0);
        EXPECT_NEAR(PeakOfTail(left), expected, expected * 2e-3) << pitch;
        master.EndVoice(0);
    }
}

// An engine that writes a constant and answers what it is told.
class ConstantEngine : public Orvanta::dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 1;
    explicit ConstantEngine(std::string name)
        : UnitModule(std::move(name), 1, 2, std::vector<std::string>{"Unused"})
    {
    }
    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(Orvanta::dsp::ProcessContext&) override { return true; }
    bool Process(Orvanta::dsp::ProcessContext& context) override
    {
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(context.mOutputs[c], context.mOutputs[c] + context.mNumFrames, 0.5f);
        return mResult;
    }
    bool mResult = true;
};

TEST(EngineWithFilter, FiltersRunOnlyAfterTheEngineSucceeded)
{
    for (const bool succeeds : {true, false})
    {
        EngineWithFilter<ConstantEngine> engine("Engine", "Constant");
        engine.Engine().mResult = succeeds;
        // A high high-pass removes the constant when the filters run.
        engine.SetParameter(EngineWithFilter<ConstantEngine>::kFilterId + 0, 1.0f);
        engine.Prepare(kEngineRate, kEngineBlock);
        BlockRunner runner(engine, 3, 2, kEngineBlock);
        const std::vector<float> output = runner.Render(100);
        if (succeeds)
            EXPECT_LT(std::fabs(output.back()), 0.01f);
        else
            EXPECT_EQ(output.back(), 0.5f);
    }
}

TEST(EngineVariantKernels, FadeGainAndCrossfadeFollowTheRamp)
{
    constexpr uint32_t n = 16;
    Orvanta::dsp::SmootherSRL fade(0.01f);
    fade.mSampleRate = 1600.0f; // 16 samples from 0 to 1
    fade.UpdateStep();
    std::vector<float> ramp(n), left(n), right(n), a(n, 2.0f), b(n, 4.0f), out(n);

    for (const float settled : {0.0f, 0.5f, 1.0f})
    {
        fade.Reset(settled);
        std::fill(left.begin(), left.end(), 1.0f);
        std::fill(right.begin(), right.end(), -1.0f);
        Orvanta::Processor::ApplyFadeGain(n, left.data(), right.data(), fade, ramp.data());
        EXPECT_EQ(left[5], settled);
        EXPECT_EQ(right[9], -settled);
        Orvanta::Processor::CrossfadeBlocks(n, out.data(), a.data(), b.data(), fade, ramp.data());
        EXPECT_EQ(out[3], 2.0f + 2.0f * settled);
    }

    fade.Reset(0.0f);
    fade.SetTarget(1.0f);
    std::fill(left.begin(), left.end(), 1.0f);
    std::fill(right.begin(), right.end(), 1.0f);
    Orvanta::Processor::ApplyFadeGain(n, left.data(), right.data(), fade, ramp.data());
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_NEAR(left[i], (i + 1) / 16.0f, 1e-5f) << i;
    fade.Reset(0.0f);
    fade.SetTarget(1.0f);
    Orvanta::Processor::CrossfadeBlocks(n, out.data(), a.data(), b.data(), fade, ramp.data());
    EXPECT_NEAR(out[7], 2.0f + 2.0f * 8.0f / 16.0f, 1e-5f);
    EXPECT_EQ(out[15], 4.0f);
}

} // namespace
} // namespace ProcessorTest
