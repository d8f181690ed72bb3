#include "product/DustlineProcessor.h"

#include "platform/sfzengine/SfzEngine.h"
#include "processorsdk/tools/VoiceModulatorFeedback.h"
#include "simd/Block.h"
#include "tuning/MtsEspClient.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Orvanta::Processor
{

namespace
{

// Gain stages of the voice path.
constexpr float kVelnBypassGain = 1.4125376f; // +3 dB
constexpr float kTapeInputPad = 0.07943282f;  // -22 dB
constexpr float kTapeOutputGain = 2.5118864f; // +8 dB

// The SFZ engines' per-voice start-offset controller.
constexpr uint32_t kStartOffsetController = 257;

// Resource slots of the sample manager.
constexpr uint32_t kEngineSlots = 5;
constexpr uint32_t kNoiseTextureSlot = 10;
constexpr uint32_t kNoiseTransientSlot = 11;
constexpr uint32_t kCueSlot = 12;

// Modulation destinations the loop reads.
constexpr uint32_t kStartOffsetDestination[2] = {5, 12};
constexpr uint32_t kOctaveDestination[2] = {4, 11};
constexpr uint32_t kFirstDestinationTrack = 3;
constexpr uint32_t kVibratoTrack = 137;

// Effect kinds restarted by a new note.
constexpr uint64_t kUnisonKind = 17;
constexpr uint64_t kTranceGateKind = 18;

// Flat ids inside one copy of a module.
constexpr uint32_t kVariantFreqId = DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kFreq;
constexpr uint32_t kVariantVibratoId = DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kVibrato;
constexpr uint32_t kVariantSFZStartId =
    DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kSFZStartPos;
constexpr uint32_t kVariantWTStartId = DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kWTStartPos;
constexpr uint32_t kFilterTypeId = EngineVariantVCF::kOwnId + EngineVariantVCF::kModuleType;
constexpr uint32_t kFilterBypassId = EngineVariantVCF::kOwnId + EngineVariantVCF::kBypass;
constexpr uint32_t kFilterKeyTrackNoteId = EngineVariantVCF::kOwnId + EngineVariantVCF::kKeyTrackNote;
constexpr uint32_t kFilterCutoffId = EngineVariantVCF::kOwnId + EngineVariantVCF::kCutoff;
constexpr uint32_t kFilterResonanceId = EngineVariantVCF::kOwnId + EngineVariantVCF::kResonance;
constexpr uint32_t kFilterZiruFrequencyId = EngineVariantVCF::kOwnId + EngineVariantVCF::kZiruFilterFrequency;
constexpr uint32_t kNoiseOffOnId = DustlineNoise::kOwnId + DustlineNoise::kOffOn;
// The lo-fi filter model's pre- and post-filter shifts inside the filter copy.
constexpr uint32_t kFilterPreShiftId = 21;
constexpr uint32_t kFilterPostShiftId = 23;
// The tape's input level in decibels, shown by the editor.
constexpr uint32_t kTapeInputLevelId = 172;

using Sampler = EngineVariant::Sampler;

// What a block without a MIDI list reads.
constexpr EngineEventList kNoEvents{};

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// A normalized value as one display byte.
uint8_t DisplayByte(float value)
{
    return static_cast<uint8_t>(Clamp01(value) * 255.0f);
}

// Writes value in the parameter's own units unless it is already there.
template <typename Module>
void SetMappedIfChanged(Module& module, uint32_t id, float value)
{
    if (module.GetParameterMapped(id) != value)
        module.SetParameterMapped(id, value);
}

// Position 0..1 of a sampler's first channel in its zone, or -1 when the zone is empty.
template <typename SamplerT>
float ZonePosition(const SamplerT& sampler, uint32_t zone)
{
    const dsp::SampleData* sample = sampler.GetSlotSample(zone);
    if (sample == nullptr || sample->GetFrameCount() == 0)
        return -1.0f;
    if (sampler.HasFinished(0))
        return 0.0f;
    return static_cast<float>(sampler.GetPosition(0) / static_cast<double>(sample->GetFrameCount()));
}

void AddInto(float* destination, const float* source, uint32_t frames)
{
    simd::AddBlock(destination, source, frames);
}

void ScaleInPlace(float* buffer, float gain, uint32_t frames)
{
    simd::ScaleBlock(buffer, gain, frames);
}

// out[i] = in[i] * amplitude[i] * gain, in that order.
void AmplifyInto(float* out, const float* in, const float* amplitude, float gain, uint32_t frames)
{
    const simd::native_float4 g = {gain, gain, gain, gain};
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        simd::StoreFloat4(out + i, simd::LoadFloat4(in + i) * simd::LoadFloat4(amplitude + i) * g);
    for (; i < frames; ++i)
        out[i] = in[i] * amplitude[i] * gain;
}

} // namespace

bool DustlineProcessor::RunModule(dsp::Module& module, const ProcessContext& context, float** inputs,
                                  uint32_t inputCount, float** outputs, uint32_t outputCount)
{
    ProcessContext child = dsp::MakeChildContext(context, inputs, inputCount, outputs, outputCount);
    return module.RunBlock(child);
}

bool DustlineProcessor::IsVoiceSounding(uint32_t voice) const
{
    const std::vector<uint32_t>& active = VoiceManager::GetActiveVoices();
    return std::binary_search(active.begin(), active.end(), voice);
}

void DustlineProcessor::ApplyPendingLoads()
{
    mSampleManager.RunAudioQueue();
    mReadySlotCount = mSampleManager.TakeChangedSlots(mReadySlots);
    InstallReadySlots();
    mSampleManager.RequestPass();
    mSfzMaster.ApplyPendingLoads();
    for (uint32_t e = 0; e < 2; ++e)
    {
        EngineCloner& engine = GetEngine(e);
        mWavetableLoaders[e].InstallPending([&engine](const dsp::WavetableFrame* frames, uint32_t count) {
            for (uint32_t v = 0; v < EngineCloner::kCopyCount; ++v)
            {
                dsp::WTOsc& oscillator = engine.GetCopy(v).GetVariant().GetWavetableOscillator();
                oscillator.SetWavetable(frames, count);
                oscillator.Reset(false);
            }
        });
    }
}

void DustlineProcessor::InstallReadySlots()
{
    for (uint32_t i = 0; i < mReadySlotCount; ++i)
    {
        const uint32_t slot = mReadySlots[i];
        if (slot >= kSampleSlots)
            continue;
        const dsp::SampleData* sample = mSampleManager.GetSample(slot).get();
        if (slot == kNoiseTextureSlot || slot == kNoiseTransientSlot)
        {
            const uint32_t index = slot == kNoiseTextureSlot ? DustlineNoise::kLoopedSlot : DustlineNoise::kOneShotSlot;
            if (slot == kNoiseTextureSlot)
            {
                mNoiseStereo = sample != nullptr && sample->GetChannelCount() == 2 ? 1 : 0;
                mNoiseStereoChanged = 1;
            }
            // Mode 0 plays the texture, any other mode the transient.
            const uint32_t playing = GetOwnMapped(kNoiseMode) == 0.0f ? DustlineNoise::kLoopedSlot
                                                                       : DustlineNoise::kOneShotSlot;
            for (uint32_t v = 0; v < NoiseCloner::kCopyCount; ++v)
            {
                DustlineNoise::Sampler& sampler = GetNoiseEngine().GetCopy(v).GetSampler();
                sampler.SetSlotSample(sample, index);
                if (index == playing)
                {
                    sampler.Reset(false);
                    sampler.MarkAllParametersChanged(true);
                }
            }
        }
        else if (slot == kCueSlot)
        {
            engine::SampleCue& cue = GetCue();
            cue.SetSlotSample(sample, 0);
            cue.Reset(false);
            cue.MarkAllParametersChanged(true);
        }
        else
        {
            EngineCloner& engine = GetEngine(slot / kEngineSlots);
            for (uint32_t v = 0; v < EngineCloner::kCopyCount; ++v)
            {
                Sampler& sampler = engine.GetCopy(v).GetVariant().GetSampler();
                sampler.SetSlotSample(sample, slot % kEngineSlots);
                sampler.Reset(false);
                sampler.MarkAllParametersChanged(true);
            }
        }
    }
    mReadySlotCount = 0;
}

bool DustlineProcessor::OnProcess(ProcessContext& context)
{
    if (GetOwnMapped(OwnId(kPanic)) > 0.0f)
        return true;
    const uint32_t frames = context.mNumFrames;
    // Blocks longer than the rate hook prepared for, or before it ran, stay silent.
    if (frames == 0 || frames > mMaxBlock || mBlockPool.empty())
        return true;

    engine::CpuUsageLimiter& limiter = GetCpuLimiter();
    limiter.BeginBlock();
    ApplyPendingLoads();

    if (!mPresetLoading && mMeteringArmed && mNoiseStereoChanged != 0)
    {
        // A report dropped by a full list is not repeated.
        AddOutputParameterChange(kIsNoiseStereo, mNoiseStereo != 0 ? 1.0f : 0.0f);
        mNoiseStereoChanged = 0;
    }

    const EngineEventList& midi = context.mMidiIn != nullptr ? *context.mMidiIn : kNoEvents;
    const uint32_t eventCount = std::min(midi.mCount, EngineEventList::kCapacity);

    HandlePolyPressure(midi);
    UpdateChannels(VoiceManager::GetActiveVoices().data(),
                   static_cast<uint32_t>(VoiceManager::GetActiveVoices().size()));

    VoiceManager::BeginBlock();
    for (uint32_t i = 0; i < eventCount; ++i)
    {
        const EngineEvent& event = midi.mEvents[i];
        if (event.mKind == EngineEvent::kShortMidi || event.mKind == EngineEvent::kShortMidiAlternate)
            HandleNoteEvent(event.mStatus, event.mData1, event.mData2);
    }
    UpdateVoices();

    const std::vector<uint32_t>& active = VoiceManager::GetActiveVoices();
    mWorkingVoiceCount = 0;
    for (const uint32_t voice : active)
        if (voice < kVoices && mWorkingVoiceCount < kSharedCopy)
            mWorkingVoices[mWorkingVoiceCount++] = voice;
    mWorkingVoices[mWorkingVoiceCount++] = kSharedCopy;
    const std::span<const uint32_t> activeSpan(mWorkingVoices.data(), mWorkingVoiceCount - 1);
    const std::span<const uint32_t> workingSpan(mWorkingVoices.data(), mWorkingVoiceCount);

    ApplyContinuousTuning();

    RunModule(GetGlider(), context, mGliderInputs.data(), 1, nullptr, 0);
    RunModule(GetVibrato(), context, mVibratoInputs.data(), 3, mVibratoOutputs.data(), 2);
    RunModule(GetNoiseGenerator(), context, nullptr, 0, mNoiseGeneratorOutputs.data(), 1);

    *mVibratoFilterBuffer.Value() = GetOwnMapped(kVibratoFilter) > 0.5f ? mVibratoOutputs[0][0] : 0.0f;

    HandlePolyPressure(midi);
    UpdateChannels(activeSpan.data(), static_cast<uint32_t>(activeSpan.size()));
    RunModule(GetModulatorSlots(), context, nullptr, 0, nullptr, 0);
    RunModule(GetModulations(), context, nullptr, 0, nullptr, 0);

    limiter.StartMeasure(engine::CpuUsageLimiter::kVoicesProcess);
    RunEnvelopes(context, frames);
    StartLoggedNotes();
    UpdateVoicePitches();
    ApplyAmplitudeVibrato(frames);
    ApplyPitchVibrato();
    UpdateLoFi();

    for (uint32_t e = 0; e < 2; ++e)
    {
        ProcessContext engineContext =
            dsp::MakeChildContext(context, mEngineInputs[e].data(), static_cast<uint32_t>(mEngineInputs[e].size()),
                                  mEngineOutputs[e].data(), static_cast<uint32_t>(mEngineOutputs[e].size()));
        GetEngine(e).ProcessVoices(engineContext, activeSpan);
    }
    ProcessContext noiseContext =
        dsp::MakeChildContext(context, mNoiseInputs.data(), static_cast<uint32_t>(mNoiseInputs.size()),
                              mNoiseOutputs.data(), static_cast<uint32_t>(mNoiseOutputs.size()));
    GetNoiseEngine().ProcessVoices(noiseContext, activeSpan);
    limiter.Measure(engine::CpuUsageLimiter::kVoicesProcess);

    ApplyVoiceRange(kNoiseFMMin, kNoiseFMMax, kNoiseFMAmount, workingSpan.data(), mWorkingVoiceCount,
                    mNoiseFMOffsets);
    ProcessContext filterContext =
        dsp::MakeChildContext(context, mFilterInputs.data(), static_cast<uint32_t>(mFilterInputs.size()),
                              mFilterOutputs.data(), static_cast<uint32_t>(mFilterOutputs.size()));
    GetFilter().ProcessVoices(filterContext, workingSpan);

    std::fill_n(mVoiceMix[0], frames, 0.0f);
    std::fill_n(mVoiceMix[1], frames, 0.0f);
    RunAmplifier(context, frames);

    // The voice killer works in place: it only touches its buffers while fading or silent.
    for (const uint32_t voice : workingSpan)
        for (uint32_t channel = 0; channel < 2; ++channel)
            std::copy_n(mVoiceOutputs[2 * voice + channel], frames, mKillerOutputs[2 * voice + channel]);
    ProcessContext killerContext =
        dsp::MakeChildContext(context, mKillerOutputs.data(), static_cast<uint32_t>(mKillerOutputs.size()),
                              mKillerOutputs.data(), static_cast<uint32_t>(mKillerOutputs.size()));
    GetVoiceKillers().ProcessVoices(killerContext, workingSpan);
    RunTapePath(context, frames);

    mFirstNote = CountHeldKeys(midi);
    RestartEffects(mFirstNote);

    RunModule(GetEffects(), context, mEffectInputs.data(), static_cast<uint32_t>(mEffectInputs.size()),
              context.mOutputs, context.mNumOutputs);
    RunModule(GetCue(), context, nullptr, 0, context.mOutputs, context.mNumOutputs);

    const float* tapeGain = mTapeGainRamp.data();
    for (uint32_t channel = 0; channel < std::min(context.mNumOutputs, 2u); ++channel)
        if (float* out = dsp::GetOutputBuffer(context, channel))
            simd::MultiplyBlock(out, tapeGain, frames);

    if (context.mOffline != 1 && IsGuiVisible() && !mPresetLoading && mMeteringArmed)
        UpdateEditorFeedback();

    mNoteStarted = false;
    limiter.Measure(engine::CpuUsageLimiter::kFullProcess);
    ShedVoicesOverBudget();
    return true;
}

void DustlineProcessor::ApplyContinuousTuning()
{
    tuning::MtsEspClient* client = GetMtsEspClient();
    DustlineGlider& glider = GetGlider();
    if (client == nullptr || !glider.IsContinuousTuning())
        return;
    for (const uint32_t voice : VoiceManager::GetActiveVoices())
    {
        const uint16_t key = glider.GetNoteKey(voice);
        const auto note = static_cast<int8_t>(key & 0xFF);
        const auto channel = static_cast<uint8_t>(key >> 8);
        const double retuning = tuning::MtsEspNoteRetuning(client, static_cast<uint8_t>(note), channel);
        glider.SetGlideTarget(voice, static_cast<float>(note + retuning));
    }
}

void DustlineProcessor::RunEnvelopes(ProcessContext& context, uint32_t frames)
{
    const std::span<const uint32_t> voices(mWorkingVoices.data(), mWorkingVoiceCount - 1);
    ProcessContext filterContext = dsp::MakeChildContext(context, mFilterEnvInputs.data(),
                                                         static_cast<uint32_t>(mFilterEnvInputs.size()),
                                                         mCopyValuePointers.data(), kVoices);
    GetFilterEnvs().ProcessVoices(filterContext, voices);
    ProcessContext ampContext = dsp::MakeChildContext(
        context, mAmpEnvInputs.data(), static_cast<uint32_t>(mAmpEnvInputs.size()), mAmpBuffers.data(), kVoices);
    GetAmpEnvs().ProcessVoices(ampContext, voices);

    // The shared copy follows the loudest voice and, separately, the most open filter
    // envelope; the earliest voice wins a tie and voice 0 stands in when none sounds.
    uint32_t loudest = 0;
    uint32_t widest = 0;
    float loudestValue = -1.0f;
    float widestValue = -1.0f;
    for (const uint32_t voice : voices)
    {
        if (mAmpBuffers[voice][0] > loudestValue)
        {
            loudestValue = mAmpBuffers[voice][0];
            loudest = voice;
        }
        if (mCopyValues[voice] > widestValue)
        {
            widestValue = mCopyValues[voice];
            widest = voice;
        }
    }
    std::copy_n(mAmpBuffers[loudest], frames, mAmpBuffers[kSharedCopy]);
    mCopyValues[kSharedCopy] = mCopyValues[widest];
}

void DustlineProcessor::StartLoggedNotes()
{
    ModulationsManager& modulations = GetModulations();
    for (const NoteStartEntry& entry : mNoteStarts)
    {
        if (entry.mLegato != 0 || entry.mVoice >= kVoices)
            continue;
        std::array<int32_t, 2> octave{};
        for (uint32_t e = 0; e < 2; ++e)
        {
            EngineCloner& engine = GetEngine(e);
            EngineVariant& variant = engine.GetCopy(entry.mVoice).GetVariant();
            const auto modulation = [&](uint32_t destination) {
                const ModulationBuffer buffer = modulations.GetVoiceDestinationBuffer(entry.mVoice, destination);
                return buffer.mData != nullptr ? buffer.mData[0] : 0.0f;
            };
            const float offset = Clamp01(variant.GetStartDispersionOffset() +
                                         modulation(kStartOffsetDestination[e]) +
                                         engine.GetParameterNormalized(kVariantSFZStartId));
            if (mSfzMaster.IsEngineReady(e))
                SfzEngine::SetController(mSfzMaster.GetEngine(e), static_cast<int32_t>(entry.mVoice),
                                         kStartOffsetController, offset);
            const float semitones = variant.GetOctaveSemitones(modulation(kOctaveDestination[e]));
            octave[e] = static_cast<int32_t>(semitones);
            SFZVoicePlayer& player = variant.GetSFZPlayer();
            player.mPitchOffset = -semitones;
            player.mPitchOffsetChanged = 1;
        }
        mSfzMaster.StartVoice(entry.mVoice, static_cast<uint8_t>(entry.mNote + octave[0]),
                              static_cast<uint8_t>(entry.mNote + octave[1]), entry.mVelocity, entry.mLegato);
        for (uint32_t e = 0; e < 2; ++e)
            GetEngine(e).GetCopy(entry.mVoice).GetVariant().GetSFZPlayer().SetParameterMapped(
                SFZVoicePlayer::kMidiNote, static_cast<float>(entry.mNote));
    }
    mNoteStarts.clear();
}

void DustlineProcessor::UpdateVoicePitches()
{
    DustlineGlider& glider = GetGlider();
    const float masterTune = GetOwnMapped(kMasterTune);
    const int32_t referenceVoice = GetModulations().GetReferenceVoice();
    for (const uint32_t voice : VoiceManager::GetActiveVoices())
    {
        if (voice >= kVoices)
            continue;
        const float pitch = glider.GlideOutput(voice) + GetVoiceBend(voice);
        if (!std::isfinite(pitch))
            continue;
        // Outside the table the nearest entry is transposed by the remaining distance.
        const float note = std::clamp(std::floor(pitch), 0.0f, 127.0f);
        const float frequency = std::exp2((pitch - note) / 12.0f) *
                                EngineVariant::NoteFrequency(static_cast<uint32_t>(note)) * masterTune;
        const float keyTrackNote = std::clamp(pitch, 0.0f, 120.0f);

        for (uint32_t e = 0; e < 2; ++e)
        {
            DustlineOsc& copy = GetEngine(e).GetCopy(voice);
            SetMappedIfChanged(copy, kVariantFreqId, frequency);
            EngineVariant& variant = copy.GetVariant();
            if (variant.GetSelectedType() == EngineVariant::kSFZEngine)
            {
                // The SFZ voice started octave-shifted; its frequency carries the shift back.
                SFZVoicePlayer& player = variant.GetSFZPlayer();
                SetMappedIfChanged(player, SFZVoicePlayer::kFreq,
                                   frequency * std::exp2(-player.mPitchOffset / 12.0f));
            }
        }
        SetMappedIfChanged(GetNoiseEngine().GetCopy(voice).GetSampler(), DustlineNoise::Sampler::kFreq, frequency);
        SetMappedIfChanged(GetFilter().GetCopy(voice), kFilterKeyTrackNoteId, keyTrackNote);

        if (static_cast<int32_t>(voice) == referenceVoice)
        {
            SetMappedIfChanged(GetNoiseEngine().GetCopy(0).GetSampler(), DustlineNoise::Sampler::kFreq, frequency);
            SetMappedIfChanged(GetFilter().GetCopy(kSharedCopy), kFilterKeyTrackNoteId, keyTrackNote);
        }
    }
}

void DustlineProcessor::ApplyAmplitudeVibrato(uint32_t frames)
{
    if (!(GetOwnMapped(kVibratoAmplitude) > 0.5f))
        return;
    const float base = GetVibratoAmount() + GetVibratoDepth();
    const float* vibrato = mVibratoOutputs[0];
    for (const uint32_t voice : VoiceManager::GetActiveVoices())
    {
        if (voice >= kVoices)
            continue;
        float* amplitude = mAmpBuffers[voice];
        for (uint32_t i = 0; i < frames; ++i)
            amplitude[i] *= 1.0f - std::clamp((base + vibrato[i]) * 1.125f, 0.0f, 1.0f);
    }
}

void DustlineProcessor::ApplyPitchVibrato()
{
    const float value = (mVibratoOutputs[0][0] + 1.0f) * 0.5f;
    if (GetOwnMapped(kVibratoEngine1Pitch) > 0.5f)
        GetEngine(0).SetParameter(kVariantVibratoId, value);
    if (GetOwnMapped(kVibratoEngine2Pitch) > 0.5f)
        GetEngine(1).SetParameter(kVariantVibratoId, value);
}

void DustlineProcessor::RunAmplifier(ProcessContext& context, uint32_t frames)
{
    const std::span<const uint32_t> voices(mWorkingVoices.data(), mWorkingVoiceCount);
    FilterCloner& filter = GetFilter();
    const auto type = static_cast<int32_t>(filter.GetParameterMapped(kFilterTypeId));
    const bool velnFilter = type == 1;
    if (velnFilter && !(filter.GetParameterMapped(kFilterBypassId) > 0.5f))
    {
        ProcessContext vcaContext =
            dsp::MakeChildContext(context, mVCAInputs.data(), static_cast<uint32_t>(mVCAInputs.size()),
                                  mVoiceOutputs.data(), static_cast<uint32_t>(mVoiceOutputs.size()));
        GetVCA().ProcessVoices(vcaContext, voices);
        return;
    }
    const float gain = velnFilter ? kVelnBypassGain : 1.0f;
    for (const uint32_t voice : voices)
    {
        const float* amplitude = mAmpBuffers[voice];
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            AmplifyInto(mVoiceOutputs[2 * voice + channel], mFilterOutputs[2 * voice + channel], amplitude, gain,
                        frames);
        }
    }
}

void DustlineProcessor::RunTapePath(ProcessContext& context, uint32_t frames)
{
    const std::span<const uint32_t> voices(mWorkingVoices.data(), mWorkingVoiceCount);
    if (mTapeBypass)
    {
        for (const uint32_t voice : voices)
            for (uint32_t channel = 0; channel < 2; ++channel)
                AddInto(mVoiceMix[channel], mKillerOutputs[2 * voice + channel], frames);
        return;
    }

    ApplyVoiceRange(kDriveMin, kDriveMax, ChildId(kDriveChild) + DriveVariant::kOwnId + DriveVariant::kDrive,
                    voices.data(), static_cast<uint32_t>(voices.size()), mDriveOffsets);
    for (const uint32_t voice : voices)
        for (uint32_t channel = 0; channel < 2; ++channel)
            ScaleInPlace(mKillerOutputs[2 * voice + channel], kTapeInputPad, frames);
    ProcessContext driveContext =
        dsp::MakeChildContext(context, mDriveInputs.data(), static_cast<uint32_t>(mDriveInputs.size()),
                              mDriveOutputs.data(), static_cast<uint32_t>(mDriveOutputs.size()));
    GetDrive().ProcessVoices(driveContext, voices);

    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        std::fill_n(mTapeBuses[channel], frames, 0.0f);
        for (const uint32_t voice : voices)
            AddInto(mTapeBuses[channel], mDriveOutputs[2 * voice + channel], frames);
    }
    RunModule(GetTape(), context, mTapeInputs.data(), static_cast<uint32_t>(mTapeInputs.size()),
              mTapeOutputs.data(), static_cast<uint32_t>(mTapeOutputs.size()));

    const float gain = kTapeOutputGain * std::pow(10.0f, GetOwnMapped(kConfTapeProcessorGainStagingOut) / 20.0f);
    for (uint32_t channel = 0; channel < 2; ++channel)
        simd::AddScaledBlock(mVoiceMix[channel], mTapeOutputs[channel], gain, frames);
}

bool DustlineProcessor::CountHeldKeys(const EngineEventList& midi)
{
    const int32_t before = mHeldKeys;
    const uint32_t count = std::min(midi.mCount, EngineEventList::kCapacity);
    for (uint32_t i = 0; i < count; ++i)
    {
        const EngineEvent& event = midi.mEvents[i];
        const uint8_t kind = event.mStatus & 0xF0;
        if (kind == 0x90 && event.mData2 > 0)
            ++mHeldKeys;
        else if ((kind == 0x80 || kind == 0x90) && mHeldKeys > 0)
            --mHeldKeys;
    }
    return before == 0 && mHeldKeys > 0;
}

void DustlineProcessor::RestartEffects(bool firstNote)
{
    const bool monoRetrigger = GetOwnMapped(kOmbrelPlayMode) == 0.0f && mNoteStarted;
    DustlineEffects& effects = GetEffects();
    const auto restart = [&](FXVariant& slot) {
        const uint64_t kind = slot.GetActiveType();
        if (kind == kTranceGateKind && firstNote)
        {
            dsp::TranceGate& gate = slot.GetChild<kTranceGateKind>();
            gate.SetParameter(dsp::TranceGate::kGateIn, 0.0f);
            gate.SetParameter(dsp::TranceGate::kGateIn, 1.0f);
        }
        else if (kind == kUnisonKind && (firstNote || monoRetrigger))
        {
            slot.GetChild<kUnisonKind>().ResetLfoPhases();
        }
    };
    restart(effects.GetChild<0>());
    restart(effects.GetChild<1>());
    restart(effects.GetChild<2>());
    restart(effects.GetChild<3>());
}

void DustlineProcessor::UpdateEditorFeedback()
{
    const int32_t reference = GetModulations().GetReferenceVoice();
    const auto voice = static_cast<uint32_t>(reference);
    const bool sounding = reference >= 0 && voice < kVoices && IsVoiceSounding(voice);
    UpdatePlayheads(voice, sounding);
    UpdateEnvelopeFeedback(voice, sounding);

    if (mFeedbackCounter % 4 == 0)
        TakeDisplaySnapshot(mFeedbackCounter / 4);
    if (mFeedbackCounter == kFeedbackCycle - 1)
    {
        SendFeedbackPackets();
        mFeedbackCounter = 0;
        mFeedbackIndex = (mFeedbackIndex + 1) % kFeedbackBuffers;
    }
    else
    {
        ++mFeedbackCounter;
    }
}

void DustlineProcessor::UpdatePlayheads(uint32_t voice, bool sounding)
{
    static constexpr uint32_t kFirstPlayhead[2] = {kEngine1Slot1PlayheadPosition, kEngine2Slot1PlayheadPosition};
    for (uint32_t e = 0; e < 2; ++e)
    {
        uint32_t zone = Sampler::kNoSlot;
        float position = 0.0f;
        if (sounding)
        {
            EngineVariant& variant = GetEngine(e).GetCopy(voice).GetVariant();
            const dsp::SmootherSRL& crossfade = variant.GetBypassSmoother();
            const bool fading = variant.GetParameterMapped(EngineVariant::kOwnId + EngineVariant::kCrossfadeOnBypass) >
                                    0.5f &&
                                (crossfade.GetCurrent() != 0.0f || crossfade.GetTarget() != 0.0f);
            const bool playing =
                !(variant.GetParameterMapped(EngineVariant::kOwnId + EngineVariant::kBypass) > 0.5f) || fading;
            Sampler& sampler = variant.GetSampler();
            const uint32_t current = sampler.GetCurrentSlot();
            if (variant.GetActiveType() == EngineVariant::kSamplerEngine && playing && current < kEngineSlots)
            {
                const float zonePosition = ZonePosition(sampler, current);
                if (zonePosition >= 0.0f)
                {
                    zone = current;
                    const bool muted = sampler.GetParameterMapped(Sampler::SlotParameter(Sampler::kMute, zone)) != 0.0f;
                    position = muted ? 0.0f : zonePosition;
                }
            }
        }
        for (uint32_t i = 0; i < kEngineSlots; ++i)
            SetParameter(kFirstPlayhead[e] + i, i == zone ? Clamp01(position) : 0.0f);
    }

    float noisePosition = 0.0f;
    if (sounding)
    {
        DustlineNoise& noise = GetNoiseEngine().GetCopy(mNoiseMono ? 0 : voice);
        DustlineNoise::Sampler& sampler = noise.GetSampler();
        if (noise.GetParameterMapped(kNoiseOffOnId) != 0.0f && !sampler.HasFinished(0))
            noisePosition = std::max(ZonePosition(sampler, sampler.GetCurrentSlot()), 0.0f);
    }
    SetParameter(kNoisePlayheadPosition, Clamp01(noisePosition));
}

void DustlineProcessor::UpdateEnvelopeFeedback(uint32_t voice, bool sounding)
{
    float values[4] = {};
    if (sounding)
    {
        DustlineEnv& amp = GetAmpEnvs().GetCopy(voice);
        DustlineEnv& filter = GetFilterEnvs().GetCopy(voice);
        values[0] = amp.GetParameterMapped(dsp::ADSR::kOutState);
        values[1] = amp.GetParameterMapped(dsp::ADSR::kOutStatePhase);
        values[2] = filter.GetParameterMapped(dsp::ADSR::kOutState);
        values[3] = filter.GetParameterMapped(dsp::ADSR::kOutStatePhase);
    }
    for (uint32_t i = 0; i < 4; ++i)
        if (dsp::ModuleParam* parameter = GetOwnParameter(kAmpEnvState + i))
            parameter->StoreMapped(values[i]);
}

void DustlineProcessor::TakeDisplaySnapshot(uint32_t snapshot)
{
    std::array<uint8_t, kDisplayRecordBytes>& record = mDisplayRecords[mFeedbackIndex];
    const auto write = [&](uint32_t track, float value) { record[track * kDisplaySnapshots + snapshot] = DisplayByte(value); };
    ModulationsManager& modulations = GetModulations();
    for (uint32_t k = 0; k < DustlineModulatorSlots::kSlotCount; ++k)
    {
        const float* source = modulations.GetIndependentSourceView(ModulationsManager::kModulator1 + k);
        write(k, ((source != nullptr ? source[0] : 0.0f) + 1.0f) * 0.5f);
    }
    for (uint32_t d = 0; d < kDestinationCount; ++d)
        write(kFirstDestinationTrack + d, GetDestinationBaseValue(d) + modulations.GetReferenceValue(d));
    write(kVibratoTrack, (mVibratoOutputs[0][0] + 1.0f) * 0.5f);
}

void DustlineProcessor::FillFloatRecord(std::array<float, kFloatRecordValues>& record)
{
    const auto modulated = [this](float value, uint32_t destination) {
        return Clamp01(value + GlobalModulation(destination));
    };
    for (uint32_t s = 0; s < 4; ++s)
    {
        record[s] = modulated(GetDestinationBaseValue(41 + s), 41 + s);
        for (uint32_t k = 0; k < 5; ++k)
            record[4 + 5 * s + k] = modulated(GetDestinationBaseValue(45 + 8 * s + k), 45 + 8 * s + k);
    }
    record[24] = Clamp01(GetTape().GetParameterNormalized(kTapeInputLevelId));

    static constexpr std::array<std::pair<uint32_t, uint32_t>, 7> kLoFi{{{kZiruAmount, 34},
                                                                          {kLoFiDrive, 35},
                                                                          {kWear, 38},
                                                                          {kTiltEQ, 39},
                                                                          {kFluctuation, 37},
                                                                          {kSpeaker, 36},
                                                                          {kAnalog, 40}}};
    for (uint32_t i = 0; i < kLoFi.size(); ++i)
        record[25 + i] = modulated(GetOwnNormalized(kLoFi[i].first), kLoFi[i].second);

    static constexpr std::array<std::pair<uint32_t, uint32_t>, 5> kFilter{{{kFilterCutoffId, 17},
                                                                            {kFilterResonanceId, 18},
                                                                            {kFilterZiruFrequencyId, 17},
                                                                            {kFilterPreShiftId, 20},
                                                                            {kFilterPostShiftId, 21}}};
    for (uint32_t i = 0; i < kFilter.size(); ++i)
        record[32 + i] = modulated(GetFilter().GetParameterNormalized(kFilter[i].first), kFilter[i].second);

    record[37] = modulated(GetEngine(0).GetParameterNormalized(kVariantWTStartId), 6);
    record[38] = modulated(GetEngine(1).GetParameterNormalized(kVariantWTStartId), 13);
}

void DustlineProcessor::SendFeedbackPackets()
{
    AddDataPacket(kFeedbackChunk, kDisplayRecordBytes, mDisplayRecords[mFeedbackIndex].data());
    std::array<float, kFloatRecordValues>& floats = mFloatRecords[mFeedbackIndex];
    FillFloatRecord(floats);
    AddDataPacket(kFloatFeedbacks, sizeof(float) * kFloatRecordValues, floats.data());

    ModulationsManager& modulations = GetModulations();
    bool assignedChanged = false;
    for (uint32_t d = 0; d < kDestinationCount; ++d)
    {
        const uint8_t assigned = modulations.IsDestinationModulated(d) ? 1 : 0;
        assignedChanged = assignedChanged || assigned != mDestAssigned[d];
        mDestAssigned[d] = assigned;
    }
    if (assignedChanged)
        AddDataPacket(kDestAssigned, kDestinationCount, mDestAssigned.data());

    // A voice's feedback is its amplitude envelope's level in this block.
    UpdateVoiceModulatorFeedback(GetModulatorSlots(), VoiceManager::GetActiveVoices(), *this, kModulator1Feedback1,
                                 [this](uint32_t voice) { return voice < kVoices ? Clamp01(mAmpBuffers[voice][0]) : 0.0f; });
}

void DustlineProcessor::ShedVoicesOverBudget()
{
    engine::CpuUsageLimiter& limiter = GetCpuLimiter();
    if (!limiter.IsEnabled())
        return;
    const uint32_t count = limiter.GetVoicesToShed();
    mVoicesShed = count > 0;
    StealVoices(count);
}

} // namespace Orvanta::Processor
