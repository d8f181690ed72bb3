#include "product/DustlineProcessor.h"

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Orvanta::Processor
{

namespace
{

using Sources = ModulationsManager::Source;
using Envelope = dsp::ADSR;
using Killer = engine::VoiceKiller;
using Remap = DustlineRemapCurves;
using ModulatorSlot = DustlineModulatorSlots::Slot;

constexpr uint32_t kFirstModulatorDestination = 77;
constexpr uint32_t kFirstFilterVoiceDestination = 17;
constexpr uint32_t kFilterVoiceDestinationCount = 6;
constexpr uint32_t kFirstEffectLevelDestination = 41;
constexpr uint32_t kFirstEffectParameterDestination = 45;
constexpr uint32_t kCueSampleSlot = 12;

// The sampler's round-robin counter as an engine copy's parameter.
constexpr uint32_t kRoundRobinCounterId =
    DustlineOsc::kVariantId + EngineVariant::kSamplerId + EngineVariant::Sampler::kRoundRobinCounter;
static_assert(kRoundRobinCounterId == 140);

// The parameter each destination 0..40 adds to, by flat id; 17 and 31 are
// answered apart (filter model, vibrato rate).
constexpr uint32_t kNoParameter = UINT32_MAX;
constexpr uint32_t kZiruFrequencyId = 9314;
constexpr uint32_t kFilterModuleTypeId = 9308;
constexpr float kLoFiFilterModel = 2.0f;
constexpr std::array<uint32_t, 41> kDestinationParameters{
    // "Engine1": Volume, Pan, Fine, Pitch, Octave, SFZStartPos, WTStartPos.
    8958, 8902, 8903, 8906, 8905, 8907, 8933,
    // "Engine2", the same.
    9212, 9156, 9157, 9160, 9159, 9161, 9187,
    // "NoiseEngine": MainVolume and Coarse of "Noise", MidSideMix of "StereoEnhancer".
    9263, 9220, 9272,
    // "GlobalVCF": Cutoff (ZiruFilter_Frequency with the lo-fi model), Resonance,
    // EnvelopeAmount, PreFilterFreqShift, PostFilterFreqShift, Jitter.
    9313, 9315, 9317, 9303, 9305, 9301,
    // "FilterEnvs", then "AmpEnvs": Attack, Decay, Sustain, Release.
    9536, 9538, 9540, 9541, 9560, 9562, 9564, 9565,
    // Vibrato rate, "Vibrato_Amount", "Glider_Time".
    kNoParameter, kVibratoAmount, 9585,
    // "Ziru Amount", "Drive", "Speaker", "Fluctuation", "Wear", "Tilt EQ", "Analog".
    kZiruAmount, kLoFiDrive, kSpeaker, kFluctuation, kWear, kTiltEQ, kAnalog};
static_assert(DustlineProcessor::ChildId(DustlineProcessor::kEngine1Child) + DustlineOsc::kOwnId +
                  DustlineOsc::kVolume ==
              8958);

// First ids of the values a modulator slot reports, per slot.
constexpr uint32_t kSlotIdStride = ModulatorSlot::kParameterCount;
constexpr uint32_t kStepValueIds =
    DustlineProcessor::ChildId(DustlineProcessor::kModulatorSlotsChild) + engine::Sequencer::StepValueId(0);
constexpr uint32_t kStepRandomIds =
    DustlineProcessor::ChildId(DustlineProcessor::kModulatorSlotsChild) + engine::Sequencer::StepRandomId(0);
constexpr uint32_t kVoiceModulatorValueIds = DustlineProcessor::ChildId(DustlineProcessor::kModulatorSlotsChild) +
                                             ModulatorSlot::kChildOffsets[4] + ModulatorSlot::Modulator::kFirstValue;
static_assert(kStepValueIds == 9660 && kStepRandomIds == 9676 && kVoiceModulatorValueIds == 10135);
static_assert(kSlotIdStride == 536);
constexpr uint32_t kStepCount = engine::Sequencer::kStepCount;
constexpr uint32_t kVoiceModulatorValueCount = 8;

FXVariant& EffectSlot(DustlineEffects& effects, uint32_t slot)
{
    switch (slot)
    {
    case 0:
        return effects.GetChild<0>();
    case 1:
        return effects.GetChild<1>();
    case 2:
        return effects.GetChild<2>();
    default:
        return effects.GetChild<3>();
    }
}

} // namespace

// --- Voice manager hooks ---

void DustlineProcessor::OnStartVoice(uint32_t voice, engine::NoteInfo note, bool legato)
{
    if (voice >= kVoices)
        return;
    engine::CpuUsageLimiter& limiter = GetCpuLimiter();
    limiter.BeginVoiceStart();
    engine::CpuUsageLimiter::MeasureScope measure(limiter, engine::CpuUsageLimiter::kStartVoice);

    const uint32_t heldKeys = HeldKeyCount();
    const int32_t playMode = static_cast<int32_t>(GetOwnMapped(kOmbrelPlayMode));
    DustlineGlider& glider = GetGlider();
    if (mLegatoGlide && heldKeys < 2 && playMode != 1)
        glider.ResetState(false);
    glider.GlideNoteOn(voice, static_cast<float>(note.note), GetMtsEspClient(), note.channel);

    mNoteStarted = true;
    ModulationsManager& modulations = GetModulations();
    const int32_t previousReference = modulations.GetReferenceVoice();
    modulations.AddActiveVoice(voice);
    modulations.SetReferenceVoice(static_cast<int32_t>(voice));

    const uint32_t channel = note.channel & 0x0F;
    ChannelValues values;
    values.mChannelBend = mChannelBend[channel];
    values.mChannelPressure = mChannelPressure[channel];
    values.mChannelSlide = mChannelBrightness[channel];
    values.mGlobalBend = GetGlobalBend().GetCurrent();
    values.mGlobalSlide = GetGlobalSlide();
    StartChannelVoice(channel, voice, legato, values);

    if (!legato)
        ResetVoiceModules(voice, previousReference);

    // The shared copy of the filter follows the voice that started last.
    for (uint32_t i = 0; i < kFilterVoiceDestinationCount; ++i)
        mFilterInputs[kSharedCopy * EngineVariantVCF::kInputCount + EngineVariantVCF::kInputCutoffModulation1 + i] =
            modulations.GetVoiceDestinationBuffer(voice, kFirstFilterVoiceDestination + i).mData;

    DustlineEnv& ampEnvelope = GetAmpEnvs().GetCopy(voice);
    const bool keepVibrato =
        heldKeys > 1 || (heldKeys == 1 && legato && ampEnvelope.GetParameterMapped(Envelope::kGateIn) >= 0.5f);
    if (!keepVibrato)
        GetVibrato().ResetPhase();

    GetFilterEnvs().GetCopy(voice).SetParameter(Envelope::kGateIn, 1.0f);
    ampEnvelope.SetParameter(Envelope::kGateIn, 1.0f);

    mNoteStarts.push_back({voice, note.note, note.velocity, static_cast<uint8_t>(legato ? 1 : 0)});
    GetModulatorSlots().NoteOn(voice, note.note, note.velocity, keepVibrato, !legato);

    Remap& remap = GetRemapCurves();
    SetVoiceSourceValue(voice, Sources::kVelocity, remap.VelocitySource(note.velocity));
    SetVoiceSourceValue(voice, Sources::kKeyboardTracking, remap.KeyboardSource(note.note));
    SetVoiceSourceValue(voice, Sources::kReleaseVelocity, 0.0f);

    // The velocity reaches the envelopes whether its curve is switched on or
    // not; the gate's change from 0 above retriggers them unless legato.
    const float envelopeVelocity = remap.EnvelopeVelocity(note.velocity);
    GetFilterEnvs().GetCopy(voice).SetParameterMapped(DustlineEnv::kVelocityValue, envelopeVelocity);
    ampEnvelope.SetParameterMapped(DustlineEnv::kVelocityValue, envelopeVelocity);

    AdvanceRoundRobin(0, voice);
    AdvanceRoundRobin(1, voice);

    SourceSet noteSources;
    noteSources.Set(Sources::kKeyboardTracking);
    noteSources.Set(Sources::kVelocity);
    noteSources.Set(Sources::kReleaseVelocity);
    modulations.UpdateSources(noteSources, mControlBlock);
}

bool DustlineProcessor::IsVoiceFinished(uint32_t voice)
{
    if (voice >= kVoices)
        return true;
    if (GetVoiceKillers().GetCopy(voice).GetParameterMapped(Killer::kState) == static_cast<float>(Killer::kSilent) &&
        GetVoice(voice).stolen)
        return true;
    DustlineEnv& ampEnvelope = GetAmpEnvs().GetCopy(voice);
    return !(ampEnvelope.GetParameterMapped(Envelope::kGateIn) >= 0.5f) &&
           ampEnvelope.GetParameterMapped(Envelope::kOutState) == 0.0f;
}

void DustlineProcessor::OnReleaseVoice(uint32_t voice)
{
    if (voice >= kVoices)
        return;
    GetFilterEnvs().GetCopy(voice).SetParameter(Envelope::kGateIn, 0.0f);
    GetAmpEnvs().GetCopy(voice).SetParameter(Envelope::kGateIn, 0.0f);
    mSfzMaster.ReleaseVoice(voice);
    GetModulatorSlots().NoteOff(voice);
    const uint8_t releaseVelocity = GetVoice(voice).note.velocity;
    SetVoiceSourceValue(voice, Sources::kReleaseVelocity,
                        GetRemapCurves().RemapValue(Remap::kReleaseVelocity, releaseVelocity / 127.0f));
}

tuning::MtsEspClient* DustlineProcessor::GetTuningClient()
{
    return GetMtsEspClient();
}

void DustlineProcessor::OnFadeOutVoice(uint32_t voice)
{
    if (voice < kCopies)
        GetVoiceKillers().GetCopy(voice).SetParameterMapped(Killer::kState, static_cast<float>(Killer::kFadingOut));
}

// The voice manager has cleared the voice's playing flag, which ends its hold
// on the pressure and slide choice.
void DustlineProcessor::OnVoiceEnded(uint32_t voice)
{
    if (voice >= kVoices)
        return;
    if (IsMpe())
        RemoveVoice(voice);
    mSfzMaster.EndVoice(voice);
}

uint32_t DustlineProcessor::GetStoppingVoiceCount()
{
    uint32_t count = 0;
    VoiceKillerCloner& killers = GetVoiceKillers();
    for (uint32_t copy = 0; copy < kCopies; ++copy)
        if (killers.GetCopy(copy).GetParameterMapped(Killer::kState) == static_cast<float>(Killer::kFadingOut))
            ++count;
    return count;
}

void DustlineProcessor::ResetVoiceModules(uint32_t voice, int32_t previousReferenceVoice)
{
    GetFilterEnvs().GetCopy(voice).SetParameter(Envelope::kGateIn, 0.0f);
    GetAmpEnvs().GetCopy(voice).SetParameter(Envelope::kGateIn, 0.0f);
    GetVoiceKillers().GetCopy(voice).Reset(false);
    GetEngine(0).GetCopy(voice).Reset(false);
    GetEngine(1).GetCopy(voice).Reset(false);
    if (!mNoiseMono)
        GetNoiseEngine().GetCopy(voice).Reset(false);
    else if (mNoiseRestartRequests[0] != 0 || mNoiseRestartRequests[1] != 0 || GetOwnMapped(kOmbrelPlayMode) == 0.0f)
        GetNoiseEngine().GetCopy(0).Reset(false);
    mNoiseRestartRequests.fill(0);

    FilterCloner& filter = GetFilter();
    filter.GetCopy(voice).Reset(false);
    if (previousReferenceVoice >= 0 && previousReferenceVoice < static_cast<int32_t>(kCopies))
        filter.GetCopy(static_cast<uint32_t>(previousReferenceVoice)).SetReferenceMark(false);
    filter.GetCopy(voice).SetReferenceMark(true);
}

void DustlineProcessor::AdvanceRoundRobin(uint32_t engine, uint32_t voice)
{
    std::array<uint32_t, EngineVariant::kSlotCount> slots{};
    EngineCloner& cloner = GetEngine(engine);
    const uint32_t count = cloner.GetCopy(voice).GetVariant().GetSampler().CollectEnabledSlots(slots);
    if (count == 0)
        return;
    uint32_t position = 0;
    while (position < count && slots[position] <= mLastSamplerSlot[engine])
        ++position;
    if (position == count)
        position = 0;
    mLastSamplerSlot[engine] = slots[position];
    cloner.SetParameterMapped(kRoundRobinCounterId, static_cast<float>(position));
}

uint32_t DustlineProcessor::HeldKeyCount() const
{
    uint32_t count = 0;
    for (const uint8_t keys : mKeyDownCount)
        count += keys > 0 ? 1 : 0;
    return count;
}

// --- Aftertouch and MPE manager ---

void DustlineProcessor::OnPressurePending(bool pending)
{
    GetModulations().SetSourceMono(Sources::kAftertouch, pending);
}

void DustlineProcessor::FindNoteVoices(uint8_t note, uint8_t channel, engine::VoiceIndexList& out)
{
    for (uint32_t voice = 0; voice < kVoices; ++voice)
    {
        const engine::VoiceInfoT<engine::NoteInfo>& record = GetVoice(voice);
        if (record.active && !record.released && record.note.note == note && record.note.channel == channel)
            out.Append(static_cast<uint8_t>(voice));
    }
}

void DustlineProcessor::SetVoicePressure(uint32_t voice, float value)
{
    if (voice >= kVoices)
        return;
    SetVoiceSourceValue(voice, Sources::kAftertouch, GetRemapCurves().ApplyCurve(Remap::kAftertouch, value));
    mPressure = ShareLeadingVoiceSource(Sources::kAftertouch);
    UpdateVibratoDepth();
}

void DustlineProcessor::SetChannelPressure(float value)
{
    SetSourceValue(Sources::kAftertouch, GetRemapCurves().ApplyCurve(Remap::kAftertouch, value));
    mPressure = value;
    UpdateVibratoDepth();
}

void DustlineProcessor::SetVoiceSlide(uint32_t voice, float value)
{
    if (voice >= kVoices)
        return;
    SetVoiceSourceValue(voice, Sources::kMpeSlide, GetRemapCurves().RemapValue(Remap::kMpeSlide, value));
    ShareLeadingVoiceSource(Sources::kMpeSlide);
}

uint32_t DustlineProcessor::LeadingVoice() const
{
    const bool mpe = IsMpe();
    uint32_t winner = 0;
    bool winnerHolds = false;
    float winnerPressure = 0.0f;
    for (uint32_t record = 0; record < kChannelCount; ++record)
    {
        const bool holds = mpe ? GetChannelVoices(record).mCount > 0 : GetVoice(record).active != 0;
        const float pressure = GetPolyPressure(record).GetCurrent();
        const bool better = record == 0 || (holds && !winnerHolds) || (holds == winnerHolds && pressure > winnerPressure);
        if (!better)
            continue;
        winner = record;
        winnerHolds = holds;
        winnerPressure = pressure;
    }
    if (!mpe)
        return winner;
    const engine::VoiceIndexList& list = GetChannelVoices(winner);
    return list.mCount > 0 ? list.mVoices[0] : 0;
}

void DustlineProcessor::SetVoiceSourceValue(uint32_t voice, uint32_t source, float value)
{
    ModulationsManager& modulations = GetModulations();
    if (float* buffer = modulations.GetVoiceSourceBuffer(voice, source).mData)
        buffer[0] = value;
    modulations.MarkSourceDirty(source);
}

float DustlineProcessor::ShareLeadingVoiceSource(uint32_t source)
{
    const float* leading = GetModulations().GetVoiceSourceBuffer(LeadingVoice(), source).mData;
    const float value = leading != nullptr ? leading[0] : 0.0f;
    SetSourceValue(source, value);
    return value;
}

// --- Cue sampler ---

void DustlineProcessor::SetCuePath(std::string_view path)
{
    if (path.size() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    {
        ORV_LOG("audio_engine", CLog::kError, "DustlineProcessor::SetCuePath: narrowing error, path length ",
                static_cast<uint64_t>(path.size()));
        return;
    }
    mSampleManager.SetSamplePath(kCueSampleSlot, path);
}

bool DustlineProcessor::IsCueLoading()
{
    return IsPresetLoading();
}

// --- Destination base values ---

float DustlineProcessor::GetDestinationBaseValue(uint32_t destination)
{
    if (destination == 17)
    {
        float model = 0.0f;
        GetParameterValue(kFilterModuleTypeId, model);
        return GetParameterNormalized(model == kLoFiFilterModel ? kZiruFrequencyId : kDestinationParameters[17]);
    }
    if (destination == 31)
        return GetVibrato().ActiveRateNormalized();
    if (destination < kDestinationParameters.size())
        return GetParameterNormalized(kDestinationParameters[destination]);
    DustlineEffects& effects = GetEffects();
    if (destination < kFirstEffectParameterDestination)
    {
        FXVariant& slot = EffectSlot(effects, destination - kFirstEffectLevelDestination);
        return slot.GetParameterNormalized(FXVariant::kOwnId +
                                           (slot.IsSendActive() ? FXVariant::kSendLevel : FXVariant::kDryWet));
    }
    if (destination < kFirstModulatorDestination)
    {
        const uint32_t index = destination - kFirstEffectParameterDestination;
        return EffectSlot(effects, index / FXVariant::kKeyParameterCount)
            .GetKeyParameterValue(index % FXVariant::kKeyParameterCount);
    }
    if (destination < ProductModulations::kDestinationCount)
        return ModulatorDestinationBaseValue(destination);
    return 0.0f;
}

// Which generator parameter each of a slot's 19 destinations feeds is the
// slot binding's: sequencer rate and "Scale", function rate and "Scale",
// random-and-hold rate, "Smooth", "Scale", "Jitter", "Distance", envelope
// "DelayTime", "Attack", "Decay", "Sustain", "Release", "Scale",
// "KeyboardTimeAmount", "VelocityTimeAmount", "VelocityScaleAmount", and the
// voice modulator's "Scale".
float DustlineProcessor::ModulatorDestinationBaseValue(uint32_t destination)
{
    using Function = engine::ModFunction<72, 1>;
    using Random = dsp::RandomAndHold;
    using Dadsr = dsp::DADSR;
    const uint32_t index = destination - kFirstModulatorDestination;
    ModulatorSlot& slot = GetModulatorSlots().GetSlot(index / ModulatorSlot::kDestinationCount);
    switch (index % ModulatorSlot::kDestinationCount)
    {
    case 0:
        return slot.GetSequencer().GetStepClock().ActiveRateNormalized();
    case 1:
        return slot.GetSequencer().GetParameterNormalized(engine::Sequencer::OwnId(engine::Sequencer::kScale));
    case 2:
        return slot.GetFunctions().GetCopy(0).ActiveRateNormalized();
    case 3:
        return slot.GetFunctions().GetParameterNormalized(Function::kScale);
    case 4:
        return slot.GetRandoms().GetCopy(0).ActiveRateNormalized();
    case 5:
        return slot.GetRandoms().GetParameterNormalized(Random::kSmooth);
    case 6:
        return slot.GetRandoms().GetParameterNormalized(Random::kScale);
    case 7:
        return slot.GetRandoms().GetParameterNormalized(Random::kJitter);
    case 8:
        return slot.GetRandoms().GetParameterNormalized(Random::kDistance);
    case 9:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kDelayTime);
    case 10:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kAttack);
    case 11:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kDecay);
    case 12:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kSustain);
    case 13:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kRelease);
    case 14:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kScale);
    case 15:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kKeyboardTimeAmount);
    case 16:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kVelocityTimeAmount);
    case 17:
        return slot.GetEnvelopes().GetParameterNormalized(Dadsr::kVelocityScaleAmount);
    default:
        return slot.GetVoiceModulator().GetParameterNormalized(ModulatorSlot::Modulator::kScale);
    }
}

// --- Modulator slot listeners ---

void DustlineProcessor::OnStepValuesChanged(uint32_t slotIndex)
{
    ReportParameters(kStepValueIds + kSlotIdStride * slotIndex, kStepCount);
}

void DustlineProcessor::OnRandomValuesChanged(uint32_t slotIndex)
{
    ReportParameters(kStepRandomIds + kSlotIdStride * slotIndex, kStepCount);
}

void DustlineProcessor::OnValuesRandomized(uint32_t slotIndex)
{
    ReportParameters(kVoiceModulatorValueIds + kSlotIdStride * slotIndex, kVoiceModulatorValueCount);
}

// A report repeated before the plug-in drained the list (a reset right after
// a block, for one) updates the queued entries instead of filling the list.
void DustlineProcessor::ReportParameters(uint32_t first, uint32_t count)
{
    for (uint32_t id = first; id < first + count; ++id)
        UpdateOutputParameterChange(id, GetParameterNormalized(id));
}

} // namespace Orvanta::Processor
