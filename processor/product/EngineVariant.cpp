#include "product/EngineVariant.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvanta::Processor
{

namespace
{

using Sampler = EngineVariant::Sampler;
using dsp::WTOsc;

constexpr auto kLinear = static_cast<int32_t>(MappingTools::kLinearMapping);
constexpr auto kExponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
constexpr auto kHarmonic = static_cast<int32_t>(MappingTools::kHarmonicMapping);

constexpr float kMinFrequency = 0.01f;
constexpr float kMaxFrequency = 40000.0f;
constexpr float kMutedGain = -80.0f;

// Flat ids of the engines' parameters inside the variant.
constexpr uint32_t SamplerId(uint32_t local)
{
    return EngineVariant::kSamplerId + local;
}
constexpr uint32_t SamplerSlotId(uint32_t field, uint32_t slot)
{
    return SamplerId(Sampler::SlotParameter(field, slot));
}
constexpr uint32_t WavetableId(uint32_t local)
{
    return EngineVariant::kWavetableId + local;
}
constexpr uint32_t WavetableOwnId(WTOsc::Own own)
{
    return WavetableId(WTOsc::kChildParameterCount + own);
}
constexpr uint32_t SFZId(uint32_t local)
{
    return EngineVariant::kSFZId + local;
}

// The layout the processor's parameter ids rely on.
static_assert(EngineVariant::kSamplerId == 30 && EngineVariant::kWavetableId == 143);
static_assert(EngineVariant::kOwnId == 186 && EngineVariant::kParameterCount == 230);
static_assert(EngineVariant::kSFZFiltersId == 28 && EngineVariant::kSamplerFiltersId == 141);

// The unison child's detune, the first of the oscillator's ids.
constexpr uint32_t kUnisonDetuneId = 2;

std::vector<std::string> OwnNames()
{
    std::vector<std::string> names{"Vibrato", "Pan", "Fine", "Freq", "Octave", "Pitch", "SFZStartPos"};
    for (const char* field : {"_StartPos", "_LoopMode", "_RootNote_Internal", "_Mute_Internal", "_Level"})
        for (uint32_t slot = 1; slot <= EngineVariant::kSlotCount; ++slot)
            names.push_back("Sampler_Simpler_Slot" + std::to_string(slot) + field);
    for (const char* name : {"WTStartPos", "PitchDispersionAmount", "StartPosDispersionAmount",
                             "WTScanDispersionAmount", "ConfDispersionPitch", "ConfDispersionStartPos",
                             "ConfDispersionWTScan"})
        names.emplace_back(name);
    return names;
}

// Whether all count values are exactly 1.
bool IsUnityBlock(const float* values, uint32_t count)
{
    uint32_t i = 0;
    simd::native_int4 same = {-1, -1, -1, -1};
    const simd::native_float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    for (; i + 4 <= count; i += 4)
        same &= simd::LoadFloat4(values + i) == one;
    bool unity = (same[0] & same[1] & same[2] & same[3]) != 0;
    for (; i < count; ++i)
        unity = unity && values[i] == 1.0f;
    return unity;
}

// The first sample of an active modulation input, else 0.
float BlockValue(const dsp::ProcessContext& context, uint32_t input)
{
    const float* buffer = dsp::GetInputBuffer(context, input);
    return dsp::IsActiveModulation(buffer) ? buffer[0] : 0.0f;
}

} // namespace

float EngineVariant::NoteFrequency(uint32_t note)
{
    static const std::array<float, 128> table = [] {
        std::array<float, 128> frequencies{};
        for (uint32_t n = 0; n < frequencies.size(); ++n)
            frequencies[n] = static_cast<float>(440.0 * std::exp2((static_cast<double>(n) - 69.0) / 12.0));
        return frequencies;
    }();
    return table[std::min<uint32_t>(note, 127)];
}

EngineVariant::EngineVariant(std::string name)
    : EngineVariantBase(std::move(name), OwnNames(), dsp::ChildArguments("SFZ", "SFZVoicePlayer"),
                        dsp::ChildArguments("Sampler", "Simpler"), dsp::ChildArguments(""))
{
    const auto linear = [this](uint32_t own, float min, float max) {
        Own(own).Configure(kLinear, min, max, 1.0f, 0.5f, false);
    };
    linear(kPan, 0.0f, 2.0f);
    linear(kFine, -1.0f, 1.0f);
    linear(kFreq, kMinFrequency, kMaxFrequency);
    linear(kOctave, -2.0f, 2.0f);
    linear(kPitch, -12.0f, 12.0f);
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
    {
        Own(kSlotLoopMode + slot).ConfigureStepped(3, 0.0f, 1.0f);
        Own(kSlotRootNote + slot).ConfigureStepped(128, 0.0f, 1.0f);
        Own(kSlotMute + slot).ConfigureStepped(2, 0.0f, 1.0f);
        linear(kSlotLevel + slot, -20.0f, 20.0f);
    }
    for (uint32_t own : {kConfDispersionPitch, kConfDispersionStartPos, kConfDispersionWTScan})
        linear(own, -1.0f, 1.0f);
    SetChannelCounts(kInputCount, 2);

    SetParameter(SamplerId(Sampler::kStereo), 1.0f);
    SetParameter(SamplerId(Sampler::kKeyTrack), 1.0f);
    SetParameter(SamplerId(Sampler::kMainVolume), 0.5f);
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        ConfigureParameter(SamplerSlotId(Sampler::kGain, slot), kLinear, -80.0f, 20.0f, 1.0f);

    ConfigureParameter(WavetableOwnId(WTOsc::kMainVolume), kExponential, -70.0f, 0.0f, -1.5f);
    ConfigureParameter(WavetableOwnId(WTOsc::kModOscVolume), kExponential, -70.0f, 0.0f, -1.5f);
    ConfigureParameter(WavetableOwnId(WTOsc::kModOscFreq), kExponential, 0.1f, 20000.0f, 8.0f);
    ConfigureParameter(WavetableOwnId(WTOsc::kFreqCoeff), kHarmonic, 0.015625f, 64.0f, 64.0f);
    ConfigureParameter(WavetableOwnId(WTOsc::kFold), kLinear, 0.0f, 6.0f, 1.0f);
    ConfigureParameter(WavetableOwnId(WTOsc::kFMAmount), kExponential, 0.0f, 1.0f, 4.0f);
    ConfigureParameter(WavetableOwnId(WTOsc::kRMAmount), kExponential, 0.0f, 1.0f, 1.0f);
    SetParameterMapped(WavetableOwnId(WTOsc::kFreqCoeff), 1.0f);
    ConfigureParameter(WavetableId(kUnisonDetuneId), kExponential, 0.0f, 100.0f, 4.39f);
    SetParameterMapped(WavetableOwnId(WTOsc::kPhase), 0.0f);
    SetParameterMapped(WavetableOwnId(WTOsc::kKeyTrack), 1.0f);
    SetParameterMapped(WavetableOwnId(WTOsc::kSync), 3.0f);
    SetParameter(WavetableOwnId(WTOsc::kMainVolume), 0.7f);
    SetParameterMapped(WavetableOwnId(WTOsc::kScale), 1.0f);
    SetParameterMapped(WavetableOwnId(WTOsc::kMorph), 1.0f);

    // Coarse takes the fractional transposition total.
    ConfigureParameter(SamplerId(Sampler::kCoarse), kLinear, -36.0f, 36.0f, 1.0f);
    ConfigureParameter(WavetableOwnId(WTOsc::kCoarse), kLinear, -36.0f, 36.0f, 1.0f);
    SetParameterMapped(SamplerId(Sampler::kCoarse), 0.0f);
    SetParameterMapped(WavetableOwnId(WTOsc::kCoarse), 0.0f);
    SetParameterMapped(SFZId(SFZVoicePlayer::kCoarse), 0.0f);
    SetParameter(SFZId(SFZVoicePlayer::kVolume), 0.8f);

    SetParameterMapped(kOwnId + kOctave, 0.0f);
    SetParameterMapped(kOwnId + kPitch, 0.0f);
    SetParameterMapped(kOwnId + kPan, 1.0f);

    for (uint32_t linked : {SFZId(SFZVoicePlayer::kFine), SamplerId(Sampler::kFine), WavetableOwnId(WTOsc::kFine)})
        LinkParameter(kVibrato, linked);
    ConfigureParameter(kOwnId + kVibrato, kLinear, -3.0f, 3.0f, 1.0f);
    for (uint32_t linked : {SFZId(SFZVoicePlayer::kFreq), SamplerId(Sampler::kFreq), WavetableOwnId(WTOsc::kFreq)})
        LinkParameter(kFreq, linked);
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        LinkParameter(kSlotMute + slot, SamplerSlotId(Sampler::kMute, slot));
}

void EngineVariant::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mPanBuffer.assign(dsp::RoundUpToFour(blockSize), 0.0f);
    mPanSmoother.mSampleRate = sampleRate;
    mPanSmoother.mStepsPerCall = 1;
    mPanSmoother.UpdateStep();
    mPanSmoother.SetInterpolationSteps(blockSize);
    EngineVariantBase::SetSampleRate(sampleRate, blockSize);
}

void EngineVariant::ResetState(bool hard)
{
    // A new wavetable start phase at every note start.
    SetParameter(WavetableOwnId(WTOsc::kPhase), std::min(mRandom.NextUnit(), 0.99999994f));
    EngineVariantBase::ResetState(hard);
}

float EngineVariant::GetStartDispersionOffset()
{
    switch (GetSelectedType())
    {
    case kSFZEngine:
    case kSamplerEngine:
        return OwnValue(kConfDispersionStartPos) * 0.5f * OwnValue(kStartPosDispersionAmount);
    case kWavetableEngine:
        return OwnValue(kConfDispersionWTScan) * 0.5f * OwnValue(kWTScanDispersionAmount);
    default:
        return 0.0f;
    }
}

float EngineVariant::GetOctaveSemitones(float modulation)
{
    dsp::ModuleParam& octave = Own(kOctave);
    return std::floor(octave.Map(std::clamp(octave.GetNormalizedValue() + modulation, 0.0f, 1.0f))) * 12.0f;
}

void EngineVariant::UpdateSlots()
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (OwnChanged(kSlotStartPos + slot))
            mStartPositionsDirty = true;
        if (OwnChanged(kSlotLoopMode + slot))
        {
            // 0 off, 1 forward, 2 ping-pong.
            const auto mode = static_cast<int32_t>(OwnValue(kSlotLoopMode + slot));
            SetParameterMapped(SamplerSlotId(Sampler::kLoopOn, slot), mode != 0 ? 1.0f : 0.0f);
            SetParameterMapped(SamplerSlotId(Sampler::kLoopType, slot), mode != 1 ? 1.0f : 0.0f);
        }
        if (OwnChanged(kSlotRootNote + slot))
        {
            const auto note = static_cast<uint32_t>(std::max(OwnValue(kSlotRootNote + slot), 0.0f));
            SetParameterMapped(SamplerSlotId(Sampler::kRootNote, slot),
                               std::clamp(NoteFrequency(note), kMinFrequency, kMaxFrequency));
        }
        const bool muteChanged = OwnChanged(kSlotMute + slot);
        const bool levelChanged = OwnChanged(kSlotLevel + slot);
        if (!muteChanged && !levelChanged)
            continue;
        const bool muted = OwnValue(kSlotMute + slot) > 0.5f;
        if (muteChanged)
            SetParameterMapped(SamplerSlotId(Sampler::kGain, slot), muted ? kMutedGain : mSlotLevels[slot]);
        if (levelChanged)
        {
            mSlotLevels[slot] = OwnValue(kSlotLevel + slot);
            if (!muted)
                SetParameterMapped(SamplerSlotId(Sampler::kGain, slot), mSlotLevels[slot]);
        }
    }
}

void EngineVariant::UpdateStartPositions()
{
    if (!(mStartPositionsDirty || OwnChanged(kWTStartPos) || OwnChanged(kStartPosDispersionAmount) ||
          OwnChanged(kWTScanDispersionAmount) || OwnChanged(kConfDispersionStartPos) ||
          OwnChanged(kConfDispersionWTScan)))
        return;
    const float offset = GetStartDispersionOffset();
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        SetParameterMapped(SamplerSlotId(Sampler::kTrimStart, slot),
                           std::clamp(offset + OwnValue(kSlotStartPos + slot), 0.0f, 1.0f));
    SetParameterMapped(WavetableOwnId(WTOsc::kFrameIndex), std::clamp(offset + OwnValue(kWTStartPos), 0.0f, 1.0f));
    mStartPositionsDirty = false;
}

void EngineVariant::UpdateTransposition(const ProcessContext& context)
{
    const std::array<float, 3> modulation = {BlockValue(context, kFineInput), BlockValue(context, kPitchInput),
                                             BlockValue(context, kOctaveInput)};
    if (!(OwnChanged(kOctave) || OwnChanged(kPitch) || OwnChanged(kFine) || OwnChanged(kPitchDispersionAmount) ||
          OwnChanged(kConfDispersionPitch) || modulation != mLastPitchModulation))
        return;
    mLastPitchModulation = modulation;
    const auto modulated = [this](uint32_t own, float offset) {
        dsp::ModuleParam& parameter = Own(own);
        return parameter.Map(std::clamp(parameter.GetNormalizedValue() + offset, 0.0f, 1.0f));
    };
    const float octave = GetOctaveSemitones(modulation[2]);
    const float dispersion = OwnValue(kPitchDispersionAmount) * OwnValue(kConfDispersionPitch);
    const float fine = modulated(kFine, modulation[0]);
    const float pitch = modulated(kPitch, modulation[1]);
    const float total = ((pitch + octave) + fine) + dispersion;
    SetParameterMapped(SFZId(SFZVoicePlayer::kCoarse), total);
    SetParameterMapped(SamplerId(Sampler::kCoarse), total);
    SetParameterMapped(WavetableOwnId(WTOsc::kCoarse), total);
}

void EngineVariant::FillChildInputs(const ProcessContext& context)
{
    const auto input = [&context](uint32_t index) {
        return context.mInputs != nullptr && index < context.mNumInputs ? context.mInputs[index] : nullptr;
    };
    // SFZ child: entries 0-8, sampler child 9-15, wavetable child 16-38; each
    // child's last two are its filters' cut-off modulations.
    mChildInputs[6] = input(kSFZPlayerInput);
    mChildInputs[7] = input(kSFZHPFInput);
    mChildInputs[8] = input(kSFZLPFInput);
    mChildInputs[14] = input(kSamplerHPFInput);
    mChildInputs[15] = input(kSamplerLPFInput);
    mChildInputs[28] = input(kFrameIndexInput);
    mChildInputs[37] = input(kWavetableHPFInput);
    mChildInputs[38] = input(kWavetableLPFInput);
}

bool EngineVariant::UpdateParameters(ProcessContext& context)
{
    UpdateSlots();
    UpdateStartPositions();
    UpdateTransposition(context);
    FillChildInputs(context);
    return EngineVariantBase::UpdateParameters(context);
}

void EngineVariant::ApplyPan(const ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float pan = Own(kPan).GetModulatedValue(context, kPanInput);
    if (mFirstBlock)
        mPanSmoother.Reset(pan);
    else if (static_cast<double>(pan) != mPanSmoother.GetTarget())
        mPanSmoother.SetTarget(pan);
    float* gain = mPanBuffer.data();
    mPanSmoother.Process(gain, n);
    // The centre leaves both channels as they are.
    if (!mPanSmoother.IsMoving() && mPanSmoother.GetTarget() == 1.0 && IsUnityBlock(gain, n))
        return;
    float* left = context.mOutputs[0];
    float* right = context.mOutputs[1];
    const simd::native_float4 two = {2.0f, 2.0f, 2.0f, 2.0f};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const simd::native_float4 g = simd::LoadFloat4(gain + i);
        simd::StoreFloat4(left + i, simd::LoadFloat4(left + i) * (two - g));
        simd::StoreFloat4(right + i, simd::LoadFloat4(right + i) * g);
    }
    for (; i < n; ++i)
    {
        left[i] *= 2.0f - gain[i];
        right[i] *= gain[i];
    }
}

bool EngineVariant::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (context.mOutputs == nullptr || context.mNumOutputs < 2)
        return true;
    for (uint32_t channel = 0; channel < 2; ++channel)
        std::fill(context.mOutputs[channel], context.mOutputs[channel] + n, 0.0f);
    // A block longer than prepared stays silent.
    if (n > mPanBuffer.size())
        return true;
    ProcessContext variantContext =
        dsp::MakeChildContext(context, mChildInputs.data(), kChildInputCount, context.mOutputs, 2);
    EngineVariantBase::Process(variantContext);
    ApplyPan(context);
    return true;
}

} // namespace Orvanta::Processor
