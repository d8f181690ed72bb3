#include "product/DustlineProcessor.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

using Orvanta::Processor::DustlineProcessor;
using Orvanta::Processor::DustlineRemapCurves;
using Orvanta::Processor::FXVariant;
using Orvanta::Processor::ModulationsManager;
using Orvanta::dsp::ADSR;
using Orvanta::engine::BreakpointPoint;
using Orvanta::engine::VoiceKiller;

namespace
{

constexpr float kSampleRate = 48000.0f;
constexpr uint32_t kBlockSize = 48;
constexpr uint32_t kRoundRobinCounterId = 140;
constexpr uint32_t kVibratoAftertouchAmount = 13765;
constexpr uint32_t kOmbrelPlayMode = 13732;

// The processor with the hooks' state in reach.
class ProbeProcessor : public DustlineProcessor
{
public:
    using DustlineProcessor::mFilterInputs;
    using DustlineProcessor::mLastSamplerSlot;
    using DustlineProcessor::mLegatoGlide;
    using DustlineProcessor::mNoteStarted;
    using DustlineProcessor::mNoteStarts;
};

const std::array<BreakpointPoint, 2> kIdentity{{{0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.5f}}};

// One processor for the suite: every test starts from a reset voice state,
// identity curves that are switched on, and empty output lists.
class DustlineProcessorHooks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sProcessor = std::make_unique<ProbeProcessor>().release();
        sProcessor->Prepare(kSampleRate, kBlockSize);
    }
    static void TearDownTestSuite()
    {
        delete sProcessor;
        sProcessor = nullptr;
    }

    void SetUp() override
    {
        ProbeProcessor& p = Processor();
        p.Reset(true);
        p.SetPlayMode(5);
        p.SetParameter(kOmbrelPlayMode, 1.0f);
        p.mLastSamplerSlot = {0, 0};
        p.mNoteStarts.clear();
        DustlineRemapCurves& remap = p.GetRemapCurves();
        // The curves' own update first, as a block does; the points set afterwards stay.
        Orvanta::dsp::ProcessContext none{};
        remap.RunBlock(none);
        for (uint32_t slot = 0; slot < DustlineRemapCurves::kCurveCount; ++slot)
        {
            remap.GetCurve(slot)->SetPoints(std::span<const BreakpointPoint>(kIdentity));
            SwitchCurve(slot, true);
        }
        int32_t count = 0;
        p.DrainParameterChanges(count);
    }

    static ProbeProcessor& Processor() { return *sProcessor; }

    static void SwitchCurve(uint32_t slot, bool on)
    {
        DustlineRemapCurves& remap = Processor().GetRemapCurves();
        remap.SetParameter(remap.GetSwitchId(slot), on ? 1.0f : 0.0f);
    }

    static void NoteOn(uint8_t note, uint8_t velocity = 100, uint8_t channel = 0)
    {
        Processor().HandleNoteEvent(static_cast<uint8_t>(0x90 | channel), note, velocity);
    }
    static void NoteOff(uint8_t note, uint8_t velocity = 0, uint8_t channel = 0)
    {
        Processor().HandleNoteEvent(static_cast<uint8_t>(0x80 | channel), note, velocity);
    }

    static float VoiceSource(uint32_t voice, uint32_t source)
    {
        return Processor().GetModulations().GetVoiceSourceBuffer(voice, source).mData[0];
    }
    static float SharedSource(uint32_t source)
    {
        return Processor().GetModulations().GetSourceBuffer(source).mData[0];
    }

    // Clears the changed marks of voice v's modules, as a processed block does.
    static void SettleVoice(uint32_t voice)
    {
        ProbeProcessor& p = Processor();
        p.GetAmpEnvs().GetCopy(voice).MarkAllParametersChanged(false);
        p.GetFilterEnvs().GetCopy(voice).MarkAllParametersChanged(false);
        p.GetVoiceKillers().GetCopy(voice).SetFirstBlock(false);
        p.GetEngine(0).GetCopy(voice).SetFirstBlock(false);
        p.GetFilter().GetCopy(voice).SetFirstBlock(false);
    }

    static ProbeProcessor* sProcessor;
};

ProbeProcessor* DustlineProcessorHooks::sProcessor = nullptr;

// A short mono sample for the sampler slots.
std::unique_ptr<Orvanta::dsp::SampleData> MakeSample()
{
    Orvanta::dsp::AlignedVector<float> samples(256, 0.25f);
    return std::make_unique<Orvanta::dsp::SampleData>(std::move(samples), kSampleRate,
                                                      Orvanta::dsp::SampleData::InstrumentBlock{});
}

} // namespace

TEST_F(DustlineProcessorHooks, VelocitySourceFollowsItsCurveSwitchWhileEnvelopesAlwaysGetTheCurve)
{
    struct Case
    {
        bool mSwitch;
        float mSource;
    };
    for (const Case& c : {Case{true, 1.0f}, Case{false, 0.0f}})
    {
        SetUp();
        SwitchCurve(DustlineRemapCurves::kVelocity, c.mSwitch);
        NoteOn(64, 127);
        ProbeProcessor& p = Processor();
        EXPECT_FLOAT_EQ(c.mSource, VoiceSource(0, ModulationsManager::kVelocity)) << c.mSwitch;
        EXPECT_FLOAT_EQ(1.0f, p.GetAmpEnvs().GetCopy(0).GetParameterMapped(Orvanta::Processor::DustlineEnv::kVelocityValue));
        EXPECT_FLOAT_EQ(1.0f,
                        p.GetFilterEnvs().GetCopy(0).GetParameterMapped(Orvanta::Processor::DustlineEnv::kVelocityValue));
        EXPECT_EQ(0.0f, VoiceSource(0, ModulationsManager::kReleaseVelocity));
    }
}

TEST_F(DustlineProcessorHooks, KeyboardTrackingCentresOnNote60AndLimitsTheEnds)
{
    // The keyboard curve is bipolar: an identity curve turns 0, 0.5, 1 into -1, 0, 1.
    const std::array<std::pair<uint8_t, float>, 4> notes{{{60, 0.0f}, {0, -1.0f}, {127, 1.0f}, {90, 0.5f}}};
    for (uint32_t i = 0; i < notes.size(); ++i)
    {
        NoteOn(notes[i].first);
        EXPECT_NEAR(notes[i].second, VoiceSource(i, ModulationsManager::kKeyboardTracking), 1e-5f)
            << static_cast<int>(notes[i].first);
    }
}

TEST_F(DustlineProcessorHooks, NoteStartUpdatesTheMatrixAndLogsTheStart)
{
    ProbeProcessor& p = Processor();
    ModulationsManager& modulations = p.GetModulations();
    // Velocity to destination 0 with amount 1: the voice's value is computed at the start.
    modulations.SetParameterIfChanged(0 * 13 + ModulationsManager::kVelocity, 1.0f);
    NoteOn(60, 127);
    NoteOn(62, 64);
    EXPECT_TRUE(p.mNoteStarted);
    EXPECT_EQ(1, modulations.GetReferenceVoice());
    EXPECT_TRUE(modulations.IsVoiceActive(0));
    EXPECT_FLOAT_EQ(1.0f, modulations.GetVoiceDestinationBuffer(0, 0).mData[0]);
    EXPECT_FLOAT_EQ(64.0f / 127.0f, modulations.GetVoiceDestinationBuffer(1, 0).mData[0]);
    ASSERT_EQ(2u, p.mNoteStarts.size());
    EXPECT_EQ(1u, p.mNoteStarts[1].mVoice);
    EXPECT_EQ(62, p.mNoteStarts[1].mNote);
    EXPECT_EQ(64, p.mNoteStarts[1].mVelocity);
    EXPECT_EQ(0, p.mNoteStarts[1].mLegato);
    // The shared filter copy follows the newest voice: its reference mark and its modulation inputs.
    EXPECT_FALSE(p.GetFilter().GetCopy(0).HasReferenceMark());
    EXPECT_TRUE(p.GetFilter().GetCopy(1).HasReferenceMark());
    using Filter = Orvanta::Processor::EngineVariantVCF;
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(modulations.GetVoiceDestinationBuffer(1, 17 + i).mData,
                  p.mFilterInputs[16 * Filter::kInputCount + Filter::kInputCutoffModulation1 + i]);
    modulations.SetParameterIfChanged(0 * 13 + ModulationsManager::kVelocity, 0.0f);
}

TEST_F(DustlineProcessorHooks, RoundRobinWalksTheEnabledSamplerSlots)
{
    ProbeProcessor& p = Processor();
    std::vector<std::unique_ptr<Orvanta::dsp::SampleData>> samples;
    struct Case
    {
        std::vector<uint32_t> mSlots;
        std::vector<float> mCounters;
    };
    // The walk starts above slot 0, the last slot remembered before any note.
    const std::vector<Case> cases{{{1, 3}, {0, 1, 0, 1, 0}}, {{0, 2, 4}, {1, 2, 0, 1}}};
    for (const Case& c : cases)
    {
        SetUp();
        for (uint32_t v = 0; v < 16; ++v)
            for (uint32_t slot = 0; slot < 5; ++slot)
                p.GetEngine(0).GetCopy(v).GetVariant().GetSampler().SetSlotSample(nullptr, slot);
        for (const uint32_t slot : c.mSlots)
        {
            samples.push_back(MakeSample());
            for (uint32_t v = 0; v < 16; ++v)
                p.GetEngine(0).GetCopy(v).GetVariant().GetSampler().SetSlotSample(samples.back().get(), slot);
        }
        for (uint32_t n = 0; n < c.mCounters.size(); ++n)
        {
            NoteOn(static_cast<uint8_t>(40 + n));
            NoteOff(static_cast<uint8_t>(40 + n));
            EXPECT_EQ(c.mCounters[n], p.GetEngine(0).GetParameterMapped(kRoundRobinCounterId)) << n;
            EXPECT_EQ(c.mSlots[static_cast<uint32_t>(c.mCounters[n])], p.mLastSamplerSlot[0]);
        }
        // Engine 2 has no enabled slot: its counter and memory stay.
        EXPECT_EQ(0.0f, p.GetEngine(1).GetParameterMapped(kRoundRobinCounterId));
        EXPECT_EQ(0u, p.mLastSamplerSlot[1]);
    }
    for (uint32_t v = 0; v < 16; ++v)
        for (uint32_t slot = 0; slot < 5; ++slot)
            p.GetEngine(0).GetCopy(v).GetVariant().GetSampler().SetSlotSample(nullptr, slot);
}

TEST_F(DustlineProcessorHooks, LegatoStartKeepsTheVoiceModulesAndTheVibratoRunning)
{
    ProbeProcessor& p = Processor();
    p.SetPlayMode(1);
    p.SetParameter(kOmbrelPlayMode, 0.2f);
    ASSERT_TRUE(p.IsLegato());

    // Let the vibrato run one block so its phase has moved.
    Orvanta::dsp::LFO& vibrato = p.GetVibrato();
    vibrato.SetParameter(Orvanta::dsp::IGenerator::kRateUnSynced, 1.0f);
    ProcessorTest::SignalBuffers outputs(2, kBlockSize);
    auto runVibrato = [&] {
        Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(nullptr, &outputs, kBlockSize);
        vibrato.RunBlock(context);
    };
    // A restart clears the whole phase block; the last step shows it.
    auto lastPhase = [&] { return vibrato.GetPhaseBuffer()[kBlockSize - 1]; };

    NoteOn(60);
    SettleVoice(0);
    runVibrato();
    const float phase = lastPhase();
    ASSERT_GT(phase, 0.0f);

    NoteOn(64);
    ASSERT_EQ(2u, p.mNoteStarts.size());
    EXPECT_EQ(1, p.mNoteStarts[1].mLegato);
    EXPECT_EQ(64, p.GetVoice(0).note.note);
    EXPECT_EQ(phase, lastPhase());
    EXPECT_FALSE(p.GetAmpEnvs().GetCopy(0).IsParameterChanged(ADSR::kGateIn));
    EXPECT_FALSE(p.GetFilterEnvs().GetCopy(0).IsParameterChanged(ADSR::kGateIn));
    EXPECT_FALSE(p.GetVoiceKillers().GetCopy(0).IsFirstBlock());
    EXPECT_FALSE(p.GetEngine(0).GetCopy(0).IsFirstBlock());
    EXPECT_FALSE(p.GetFilter().GetCopy(0).IsFirstBlock());
    EXPECT_EQ(1.0f, p.GetAmpEnvs().GetCopy(0).GetParameterMapped(ADSR::kGateIn));

    // A fresh start after every key is up restarts all of it.
    NoteOff(64);
    NoteOff(60);
    p.GetAmpEnvs().GetCopy(0).SetParameterMapped(ADSR::kOutState, 0.0f);
    SettleVoice(0);
    NoteOn(67);
    EXPECT_EQ(0, p.mNoteStarts.back().mLegato);
    EXPECT_EQ(0.0f, lastPhase());
    EXPECT_TRUE(p.GetAmpEnvs().GetCopy(0).IsParameterChanged(ADSR::kGateIn));
    EXPECT_TRUE(p.GetVoiceKillers().GetCopy(0).IsFirstBlock());
    EXPECT_TRUE(p.GetEngine(0).GetCopy(0).IsFirstBlock());
}

TEST_F(DustlineProcessorHooks, LegatoGlideStartsALoneKeyWithoutGlide)
{
    ProbeProcessor& p = Processor();
    using Glider = Orvanta::Processor::DustlineGlider;
    for (const bool legatoGlide : {true, false})
    {
        SetUp();
        p.mLegatoGlide = legatoGlide;
        p.GetGlider().SetParameterMapped(Glider::kOn, 1.0f);
        p.GetGlider().SetParameterMapped(Glider::kTime, 1.0f);
        NoteOn(60);
        NoteOff(60);
        NoteOn(72);
        // Without the reset the new voice starts from the previous note and glides.
        EXPECT_EQ(legatoGlide ? 72.0f : 60.0f, p.GetGlider().GlideOutput(1)) << legatoGlide;
        EXPECT_EQ(72.0f, p.GetGlider().GetSmoother(1).GetTarget());
    }
    p.mLegatoGlide = false;
}

TEST_F(DustlineProcessorHooks, ReleaseClosesTheGatesAndWritesTheReleaseVelocity)
{
    ProbeProcessor& p = Processor();
    NoteOn(60);
    EXPECT_FALSE(p.IsVoiceFinished(0));
    NoteOff(60, 127);
    EXPECT_EQ(0.0f, p.GetAmpEnvs().GetCopy(0).GetParameterMapped(ADSR::kGateIn));
    EXPECT_EQ(0.0f, p.GetFilterEnvs().GetCopy(0).GetParameterMapped(ADSR::kGateIn));
    EXPECT_FLOAT_EQ(1.0f, VoiceSource(0, ModulationsManager::kReleaseVelocity));

    // Finished once the amplitude envelope reports idle.
    p.GetAmpEnvs().GetCopy(0).SetParameterMapped(ADSR::kOutState, 4.0f);
    EXPECT_FALSE(p.IsVoiceFinished(0));
    p.GetAmpEnvs().GetCopy(0).SetParameterMapped(ADSR::kOutState, 0.0f);
    EXPECT_TRUE(p.IsVoiceFinished(0));

    SwitchCurve(DustlineRemapCurves::kReleaseVelocity, false);
    NoteOn(62);
    NoteOff(62, 127);
    EXPECT_EQ(0.0f, VoiceSource(1, ModulationsManager::kReleaseVelocity));
}

TEST_F(DustlineProcessorHooks, KilledVoicesFadeAndCountUntilSilent)
{
    ProbeProcessor& p = Processor();
    NoteOn(60);
    NoteOn(62);
    EXPECT_EQ(0u, p.GetStoppingVoiceCount());
    p.StealVoice(0);
    p.StealVoice(1);
    EXPECT_EQ(static_cast<float>(VoiceKiller::kFadingOut),
              p.GetVoiceKillers().GetCopy(0).GetParameterMapped(VoiceKiller::kState));
    EXPECT_EQ(2u, p.GetStoppingVoiceCount());
    // Held gates keep a killed voice alive until its killer is silent.
    EXPECT_FALSE(p.IsVoiceFinished(0));
    p.GetVoiceKillers().GetCopy(0).SetParameterMapped(VoiceKiller::kState, static_cast<float>(VoiceKiller::kSilent));
    EXPECT_TRUE(p.IsVoiceFinished(0));
    EXPECT_EQ(1u, p.GetStoppingVoiceCount());
    // The shared copy counts as well.
    p.OnFadeOutVoice(16);
    EXPECT_EQ(2u, p.GetStoppingVoiceCount());
    p.GetVoiceKillers().GetCopy(16).Reset(false);
}

TEST_F(DustlineProcessorHooks, ChannelPressureScalesTheVibratoDepth)
{
    ProbeProcessor& p = Processor();
    // "Vibrato_Aftertouch Amount" spans 0 .. 1/3: 0.6 of it is 0.2.
    p.SetParameter(kVibratoAftertouchAmount, 0.6f);
    p.SetChannelPressure(0.5f);
    EXPECT_NEAR(0.1f, p.GetVibratoDepth(), 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, SharedSource(ModulationsManager::kAftertouch));
    EXPECT_TRUE(p.GetModulations().GetDirtySources().Test(ModulationsManager::kAftertouch));
    p.SetChannelPressure(0.0f);
    p.SetParameter(kVibratoAftertouchAmount, 0.0f);
}

TEST_F(DustlineProcessorHooks, NotePressureAndSlideShareTheLeadingVoice)
{
    ProbeProcessor& p = Processor();
    NoteOn(60);
    NoteOn(64);
    Orvanta::engine::VoiceIndexList found;
    p.FindNoteVoices(64, 0, found);
    ASSERT_EQ(1u, found.mCount);
    EXPECT_EQ(1, found.mVoices[0]);
    found.Clear();
    p.FindNoteVoices(64, 1, found);
    EXPECT_EQ(0u, found.mCount);

    // Both voices hold a note and no pressure smoother moved: the first record leads.
    p.SetVoicePressure(1, 0.75f);
    EXPECT_FLOAT_EQ(0.75f, VoiceSource(1, ModulationsManager::kAftertouch));
    EXPECT_FLOAT_EQ(VoiceSource(0, ModulationsManager::kAftertouch), SharedSource(ModulationsManager::kAftertouch));

    // Key pressure on the second note moves its smoother: that voice leads now.
    Orvanta::Processor::EngineEventList events;
    events.Append({Orvanta::Processor::EngineEvent::kShortMidi, 0, 0xA0, 64, 127, {}});
    p.HandlePolyPressure(events);
    p.UpdateChannels(p.GetActiveVoices().data(), static_cast<uint32_t>(p.GetActiveVoices().size()));
    const float notePressure = VoiceSource(1, ModulationsManager::kAftertouch);
    EXPECT_GT(notePressure, 0.0f);
    EXPECT_EQ(0.0f, VoiceSource(0, ModulationsManager::kAftertouch));
    EXPECT_FLOAT_EQ(notePressure, SharedSource(ModulationsManager::kAftertouch));

    // Once the voice manager frees that voice it holds no note and leads no more.
    NoteOff(64);
    p.UpdateVoices();
    ASSERT_FALSE(p.GetVoice(1).active);
    p.SetVoicePressure(0, 0.2f);
    EXPECT_FLOAT_EQ(0.2f, SharedSource(ModulationsManager::kAftertouch));

    p.SetVoiceSlide(0, 0.4f);
    EXPECT_FLOAT_EQ(0.4f, VoiceSource(0, ModulationsManager::kMpeSlide));
    EXPECT_FLOAT_EQ(0.4f, SharedSource(ModulationsManager::kMpeSlide));
    SwitchCurve(DustlineRemapCurves::kMpeSlide, false);
    p.SetVoiceSlide(0, 0.4f);
    EXPECT_EQ(0.0f, VoiceSource(0, ModulationsManager::kMpeSlide));
    EXPECT_EQ(0.0f, SharedSource(ModulationsManager::kMpeSlide));

    // A pending channel pressure makes the aftertouch one value for all voices.
    p.OnPressurePending(true);
    EXPECT_TRUE(p.GetModulations().IsSourceMono(ModulationsManager::kAftertouch));
    p.OnPressurePending(false);
    EXPECT_FALSE(p.GetModulations().IsSourceMono(ModulationsManager::kAftertouch));
}

TEST_F(DustlineProcessorHooks, FreedVoiceLeavesItsMpeChannel)
{
    ProbeProcessor& p = Processor();
    p.SetMpe(true);
    NoteOn(60, 100, 3);
    ASSERT_EQ(1u, p.GetChannelVoices(3).mCount);
    p.OnVoiceEnded(0);
    EXPECT_EQ(0u, p.GetChannelVoices(3).mCount);
    p.SetMpe(false);
}

TEST_F(DustlineProcessorHooks, DestinationBaseValuesReadTheModulatedParameters)
{
    ProbeProcessor& p = Processor();
    struct Case
    {
        uint32_t mDestination;
        uint32_t mId;
        float mValue;
    };
    const std::vector<Case> cases{
        {0, 8958, 0.3f},  {8, 9156, 0.7f},   {14, 9263, 0.45f}, {17, 9313, 0.6f},   {21, 9305, 0.25f},
        {24, 9538, 0.8f}, {30, 9565, 0.15f}, {32, 13763, 0.5f}, {33, 9585, 0.35f},  {36, 13797, 0.9f},
        {39, 13794, 0.75f}, {40, 13784, 0.2f}};
    for (const Case& c : cases)
    {
        p.SetParameter(c.mId, c.mValue);
        EXPECT_FLOAT_EQ(c.mValue, p.GetDestinationBaseValue(c.mDestination)) << c.mDestination;
    }

    // With the lo-fi filter model, 17 reads "ZiruFilter_Frequency".
    p.SetParameter(9314, 0.4f);
    p.GetFilter().SetParameterMapped(26, 2.0f);
    EXPECT_FLOAT_EQ(0.4f, p.GetDestinationBaseValue(17));
    p.GetFilter().SetParameterMapped(26, 0.0f);

    // Effect slot 2: its level is "Dry_Wet" outside the send routing, then its key parameters.
    FXVariant& slot = p.GetEffects().GetChild<1>();
    slot.SetParameter(FXVariant::kOwnId + FXVariant::kDryWet, 0.65f);
    EXPECT_FLOAT_EQ(0.65f, p.GetDestinationBaseValue(42));
    EXPECT_EQ(slot.GetKeyParameterValue(3), p.GetDestinationBaseValue(53 + 3));

    // Modulator slot 3: random-and-hold "Smooth" and the voice modulator's "Scale".
    auto& modulator = p.GetModulatorSlots().GetSlot(2);
    modulator.GetRandoms().SetParameter(Orvanta::dsp::RandomAndHold::kSmooth, 0.55f);
    EXPECT_FLOAT_EQ(0.55f, p.GetDestinationBaseValue(115 + 5));
    modulator.GetVoiceModulator().SetParameter(Orvanta::engine::VoiceModulator8<16>::kScale, 0.85f);
    EXPECT_FLOAT_EQ(0.85f, p.GetDestinationBaseValue(133));
    modulator.GetEnvelopes().SetParameter(Orvanta::dsp::DADSR::kSustain, 0.3f);
    EXPECT_FLOAT_EQ(0.3f, p.GetDestinationBaseValue(115 + 12));

    EXPECT_EQ(0.0f, p.GetDestinationBaseValue(134));
    EXPECT_EQ(0.0f, p.GetDestinationBaseValue(1000));
}

TEST_F(DustlineProcessorHooks, ListenerReportsLandInTheOutputListInIdOrder)
{
    ProbeProcessor& p = Processor();
    struct Case
    {
        void (DustlineProcessor::*mHook)(uint32_t);
        uint32_t mSlot;
        uint32_t mFirst;
        uint32_t mCount;
    };
    const std::vector<Case> cases{{&DustlineProcessor::OnStepValuesChanged, 0, 9660, 16},
                                  {&DustlineProcessor::OnStepValuesChanged, 2, 10732, 16},
                                  {&DustlineProcessor::OnRandomValuesChanged, 1, 10212, 16},
                                  {&DustlineProcessor::OnValuesRandomized, 0, 10135, 8},
                                  {&DustlineProcessor::OnValuesRandomized, 2, 11207, 8}};
    for (const Case& c : cases)
    {
        // Distinct values so that a shifted id shows.
        for (uint32_t i = 0; i < c.mCount; ++i)
            p.SetParameter(c.mFirst + i, static_cast<float>(i + 1) / 32.0f);
        (p.*c.mHook)(c.mSlot);
        int32_t count = 0;
        const Orvanta::Processor::ParameterChange* changes = p.DrainParameterChanges(count);
        ASSERT_EQ(static_cast<int32_t>(c.mCount), count) << c.mFirst;
        for (uint32_t i = 0; i < c.mCount; ++i)
        {
            EXPECT_EQ(c.mFirst + i, changes[i].mId);
            EXPECT_EQ(0, changes[i].mSampleOffset);
            EXPECT_FLOAT_EQ(p.GetParameterNormalized(c.mFirst + i), changes[i].mValue) << c.mFirst + i;
        }
    }
}

TEST_F(DustlineProcessorHooks, CueSamplerWaitsWhileAPresetLoads)
{
    ProbeProcessor& p = Processor();
    EXPECT_EQ(&p.GetSampleManager(), &p.GetSampleManager());
    EXPECT_FALSE(p.IsCueLoading());
    p.SetParameter(p.OwnId(Orvanta::Processor::kPresetLoading), 1.0f);
    EXPECT_TRUE(p.IsCueLoading());
    p.SetParameter(p.OwnId(Orvanta::Processor::kPresetLoading), 0.0f);
    EXPECT_FALSE(p.IsCueLoading());
}

TEST_F(DustlineProcessorHooks, NoteHooksAllocateNothingOnceTheLogIsReserved)
{
    ProbeProcessor& p = Processor();
    ProcessorTest::AllocationCounter counter;
    for (uint8_t note = 40; note < 52; ++note)
        NoteOn(note, 90);
    for (uint8_t note = 40; note < 52; ++note)
        NoteOff(note, 30);
    p.SetChannelPressure(0.3f);
    p.SetVoicePressure(2, 0.6f);
    p.SetVoiceSlide(3, 0.2f);
    p.GetDestinationBaseValue(44);
    p.GetStoppingVoiceCount();
    EXPECT_EQ(0u, counter.Count());
}
