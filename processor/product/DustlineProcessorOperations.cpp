#include "product/DustlineProcessor.h"

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"
#include "effects/eq/TiltEQ.h"
#include "platform/sfzengine/SfzEngine.h"
#include "product/DustlineProcessorTables.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace Orvanta::Processor
{

namespace
{

constexpr uint32_t kEngine1 = DustlineProcessor::ChildId(DustlineProcessor::kEngine1Child);
constexpr uint32_t kEngine2 = DustlineProcessor::ChildId(DustlineProcessor::kEngine2Child);
constexpr uint32_t kNoise = DustlineProcessor::ChildId(DustlineProcessor::kNoiseEngineChild);
constexpr uint32_t kFilter = DustlineProcessor::ChildId(DustlineProcessor::kGlobalVCFChild);
constexpr uint32_t kDrive = DustlineProcessor::ChildId(DustlineProcessor::kDriveChild);
constexpr uint32_t kTape = DustlineProcessor::ChildId(DustlineProcessor::kTapeChild);
constexpr uint32_t kFilterEnvs = DustlineProcessor::ChildId(DustlineProcessor::kFilterEnvsChild);
constexpr uint32_t kAmpEnvs = DustlineProcessor::ChildId(DustlineProcessor::kAmpEnvsChild);
constexpr uint32_t kVibrato = DustlineProcessor::ChildId(DustlineProcessor::kVibratoChild);
constexpr uint32_t kNoiseGenerator = DustlineProcessor::ChildId(DustlineProcessor::kNoiseGeneratorChild);
constexpr uint32_t kTilt = kTape + TapeProcessor::kChildOffsets[5] + dsp::TiltEQ::kChildParameterCount + dsp::TiltEQ::kTilt;
static_assert(kTilt == 9462);

constexpr uint32_t kSynthOwn = DustlineSynth::kChildParameterCount;
constexpr uint32_t Own(uint32_t index)
{
    return kSynthOwn + index;
}

// Engine parameters the processor writes (ids inside one engine copy).
constexpr uint32_t kEngineVibrato = 191;
constexpr uint32_t kPitchDispersionAmount = 224;
constexpr uint32_t kStartPosDispersionAmount = 225;
constexpr uint32_t kWTScanDispersionAmount = 226;
// Noise copy: its sampler "Noise".
constexpr uint32_t kNoiseSelectedSlot = 42;
constexpr uint32_t kNoiseKeyTrack = 46;
constexpr uint32_t kNoisePhaseRetrigMode = 47;
// Filter copy.
constexpr uint32_t kFilterFMAmount = 41;
constexpr uint32_t kFilterCutoffDispAmount = 42;
constexpr uint32_t kFilterResonanceDispAmount = 44;
constexpr uint32_t kFilterTapeBypass = 46;
constexpr uint32_t kEnvelopeDispersionAmount = 17;
constexpr uint32_t kDriveDispersionAmount = 29;

// Play modes 0..5 use 1, 1, 4, 8, 12 and 16 voices (the voice manager's
// play-mode table); "NoiseColour" 0..3 selects generator colours 3..0.
constexpr std::array<float, 4> kNoiseColours = {3.0f, 2.0f, 1.0f, 0.0f};

// A lo-fi control, its modulation destination and its (min, max) -> target pairs.
struct LoFiRange
{
    uint32_t mMin;
    uint32_t mTarget;
};
struct LoFiControl
{
    uint32_t mControl;
    uint32_t mDestination;
    std::span<const LoFiRange> mRanges;
};
constexpr LoFiRange kDriveRanges[] = {{kDriveMin, kDrive + 27}, {kNoiseFMMin, kNoiseFMAmount}};
constexpr LoFiRange kSpeakerRanges[] = {
    {13804, 9510}, {13806, 9439}, {13808, 9441}, {13810, 9442}, {13812, 9534}};
constexpr LoFiRange kFluctuationRanges[] = {{13814, 9363}, {13816, 9366}};
constexpr LoFiRange kWearRanges[] = {{13818, 9364}, {13820, 9532}, {13822, 9531}};
constexpr std::array<LoFiControl, 4> kLoFiControls = {{
    {kLoFiDrive, 35, kDriveRanges},
    {kSpeaker, 36, kSpeakerRanges},
    {kFluctuation, 37, kFluctuationRanges},
    {kWear, 38, kWearRanges},
}};

// Remap-curve data ids in order: Modulation Wheel, Keyboard Tracking,
// Velocity, Release Velocity, MPE Slide, Aftertouch; the curves are kept in
// the order Modulation Wheel, Keyboard Tracking, Velocity, Release Velocity,
// Aftertouch, MPE Slide.
constexpr std::array<uint32_t, 6> kRemapCurveOfData = {0, 1, 2, 3, 5, 4};

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// ((maxBlock - 1) rounded down to a multiple of 4) + 4.
uint32_t BufferLength(uint32_t maxBlock)
{
    return maxBlock > 0 ? ((maxBlock - 1) & ~3u) + 4 : 4;
}

} // namespace

// --- Rate hook ---

void DustlineProcessor::OnSampleRateChanged(float sampleRate, uint32_t maxBlock)
{
    mSampleRate = sampleRate;
    mMaxBlock = maxBlock;
    mCpuLoadScale = maxBlock > 0 ? 1e-9f * sampleRate / static_cast<float>(maxBlock) : 0.0f;
    mCpuLimiter.SetBlockTiming(sampleRate, maxBlock);

    mBufferLength = BufferLength(maxBlock);
    WireBlockBuffers();
    mTapeGainRamp.assign(std::max(maxBlock, 1u), 0.0f);
    mTapeGain.mSampleRate = sampleRate;
    mTapeGain.mStepsPerCall = 1;
    mTapeGain.mRange = 1.0f;
    mTapeGain.UpdateStep();

    for (uint32_t engine = 0; engine < SFZMaster::kEngineCount; ++engine)
        SfzEngine::SetDSPSettings(mSfzMaster.GetEngine(engine), sampleRate, maxBlock, 0);

    CollectModulationBuffers();

    SetRampTiming(sampleRate, maxBlock);
    GetModulations().AddActiveVoice(0);
    GetModulations().SetReferenceVoice(0);
}

void DustlineProcessor::WireBlockBuffers()
{
    enum Pool : uint32_t
    {
        kEngineOut = 0,
        kNoiseOut = kEngineOut + 2 * 32,
        kFilterOut = kNoiseOut + 2 * kCopies,
        kAmp = kFilterOut + 2 * kCopies,
        kVoiceOut = kAmp + kCopies,
        kKillerOut = kVoiceOut + 2 * kCopies,
        kDriveOut = kKillerOut + 2 * kCopies,
        kTapeBus = kDriveOut + 2 * kCopies,
        kTapeOut = kTapeBus + 2,
        kMix = kTapeOut + 2,
        kVibratoOut = kMix + 2,
        kNoiseGeneratorOut = kVibratoOut + 2,
        kSilence = kNoiseGeneratorOut + 1,
        kPoolBuffers,
    };
    mBlockPool.assign(static_cast<size_t>(kPoolBuffers) * mBufferLength, 0.0f);
    const auto buffer = [this](uint32_t index) { return mBlockPool.data() + static_cast<size_t>(index) * mBufferLength; };

    for (uint32_t engine = 0; engine < 2; ++engine)
        for (uint32_t channel = 0; channel < 32; ++channel)
            mEngineOutputs[engine][channel] = buffer(kEngineOut + 32 * engine + channel);
    for (uint32_t channel = 0; channel < 2 * kCopies; ++channel)
    {
        mNoiseOutputs[channel] = buffer(kNoiseOut + channel);
        mFilterOutputs[channel] = buffer(kFilterOut + channel);
        mVoiceOutputs[channel] = buffer(kVoiceOut + channel);
        mKillerOutputs[channel] = buffer(kKillerOut + channel);
        mDriveOutputs[channel] = buffer(kDriveOut + channel);
    }
    for (uint32_t k = 0; k < kCopies; ++k)
        mAmpBuffers[k] = buffer(kAmp + k);
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        mTapeBuses[channel] = buffer(kTapeBus + channel);
        mTapeOutputs[channel] = buffer(kTapeOut + channel);
        mVoiceMix[channel] = buffer(kMix + channel);
        mVibratoOutputs[channel] = buffer(kVibratoOut + channel);
    }
    mNoiseGeneratorOutputs[0] = buffer(kNoiseGeneratorOut);
    float* silence = buffer(kSilence);

    mTapeInputs = {mTapeBuses[0], mTapeBuses[1], nullptr};
    mEffectInputs[0] = mVoiceMix[0];
    mEffectInputs[1] = mVoiceMix[1];
    WireNoiseSources();

    constexpr uint32_t filterInputs = EngineVariantVCF::kInputCount;
    for (uint32_t k = 0; k < kCopies; ++k)
    {
        float** filter = mFilterInputs.data() + k * filterInputs;
        const bool voice = k < kVoices;
        filter[EngineVariantVCF::kInputEngine1Left] = voice ? mEngineOutputs[0][2 * k] : silence;
        filter[EngineVariantVCF::kInputEngine1Right] = voice ? mEngineOutputs[0][2 * k + 1] : silence;
        filter[EngineVariantVCF::kInputEngine2Left] = voice ? mEngineOutputs[1][2 * k] : silence;
        filter[EngineVariantVCF::kInputEngine2Right] = voice ? mEngineOutputs[1][2 * k + 1] : silence;
        filter[EngineVariantVCF::kInputEnvelope] = mCopyValuePointers[k];
        filter[EngineVariantVCF::kInputFM] = mNoiseGeneratorOutputs[0];
        filter[EngineVariantVCF::kInputCutoffModulation2] = mVibratoFilterBuffer.Value();
        filter[EngineVariantVCF::kInputFMAmountModulation] = mNoiseFMOffsets[k].Value();

        float** vca = mVCAInputs.data() + k * DustlineVCA::kInputCount;
        vca[DustlineVCA::kInputLeft] = mFilterOutputs[2 * k];
        vca[DustlineVCA::kInputRight] = mFilterOutputs[2 * k + 1];
        vca[DustlineVCA::kInputGainControl] = mAmpBuffers[k];
        vca[DustlineVCA::kInputLevel] = nullptr;

        mDriveInputs[3 * k] = mKillerOutputs[2 * k];
        mDriveInputs[3 * k + 1] = mKillerOutputs[2 * k + 1];
        mDriveInputs[3 * k + 2] = mDriveOffsets[k].Value();
    }
    mVibratoInputs[1] = mVibratoDepth;
    mVibratoInputs[2] = nullptr;
}

void DustlineProcessor::WireNoiseSources()
{
    constexpr uint32_t filterInputs = EngineVariantVCF::kInputCount;
    for (uint32_t k = 0; k < kCopies; ++k)
    {
        const uint32_t slice = mNoiseMono ? kSharedCopy : k;
        mNoiseSources[2 * k] = mNoiseOutputs[2 * slice];
        mNoiseSources[2 * k + 1] = mNoiseOutputs[2 * slice + 1];
        float** filter = mFilterInputs.data() + k * filterInputs;
        filter[EngineVariantVCF::kInputNoiseLeft] = mNoiseSources[2 * k];
        filter[EngineVariantVCF::kInputNoiseRight] = mNoiseSources[2 * k + 1];
    }
    // The noise copies read the shared modulation while the noise is one shared noise.
    for (uint32_t k = 0; k < kCopies; ++k)
    {
        float** noise = mNoiseInputs.data() + k * DustlineNoise::kInputCount;
        const uint32_t voice = k < kVoices && !mNoiseMono ? k : kSharedCopy;
        noise[DustlineNoise::kVolumeInput] = ModulationBufferOf(voice, 14);
        noise[DustlineNoise::kCoarseInput] = ModulationBufferOf(voice, 15);
        noise[DustlineNoise::kWidthInput] = ModulationBufferOf(voice, 16);
    }
}

float* DustlineProcessor::ModulationBufferOf(uint32_t voice, uint32_t destination)
{
    ModulationsManager& matrix = GetModulations();
    if (voice >= kVoices || matrix.IsDestinationIndependent(destination))
        return matrix.GetDestinationBuffer(destination).mData;
    return matrix.GetVoiceDestinationBuffer(voice, destination).mData;
}

void DustlineProcessor::CollectModulationBuffers()
{
    mVibratoRateModulation = ModulationBufferOf(kSharedCopy, 31);
    for (uint32_t engine = 0; engine < 2; ++engine)
    {
        const uint32_t first = 7 * engine;
        for (uint32_t v = 0; v < kVoices; ++v)
        {
            float** lanes = mEngineInputs[engine].data() + v * DustlineOsc::kInputCount;
            lanes[DustlineOsc::kVolumeInput] = ModulationBufferOf(v, first);
            lanes[EngineVariant::kPanInput] = ModulationBufferOf(v, first + 1);
            lanes[EngineVariant::kFineInput] = ModulationBufferOf(v, first + 2);
            lanes[EngineVariant::kPitchInput] = ModulationBufferOf(v, first + 3);
            lanes[EngineVariant::kOctaveInput] = ModulationBufferOf(v, first + 4);
            lanes[EngineVariant::kFrameIndexInput] = ModulationBufferOf(v, first + 6);
        }
    }
    WireNoiseSources();

    constexpr uint32_t filterInputs = EngineVariantVCF::kInputCount;
    constexpr std::array<std::pair<uint32_t, uint32_t>, 6> kFilterModulation = {{
        {EngineVariantVCF::kInputCutoffModulation1, 17},
        {EngineVariantVCF::kInputResonanceModulation, 18},
        {EngineVariantVCF::kInputEnvelopeAmountModulation, 19},
        {EngineVariantVCF::kInputPreFilterShiftModulation, 20},
        {EngineVariantVCF::kInputPostFilterShiftModulation, 21},
        {EngineVariantVCF::kInputJitterModulation, 22},
    }};
    for (uint32_t k = 0; k < kCopies; ++k)
    {
        // The shared copy follows voice 0 until a note points it elsewhere.
        const uint32_t voice = k < kVoices ? k : 0;
        for (const auto& [input, destination] : kFilterModulation)
            mFilterInputs[k * filterInputs + input] = ModulationBufferOf(voice, destination);
    }

    constexpr std::array<std::pair<uint32_t, uint32_t>, 4> kEnvelopeModulation = {{
        {dsp::ADSR::kAttack, 0}, {dsp::ADSR::kDecay, 1}, {dsp::ADSR::kSustain, 2}, {dsp::ADSR::kRelease, 3}}};
    for (uint32_t v = 0; v < kVoices; ++v)
        for (const auto& [input, offset] : kEnvelopeModulation)
        {
            mFilterEnvInputs[v * dsp::ADSR::kInputCount + input] = ModulationBufferOf(v, 23 + offset);
            mAmpEnvInputs[v * dsp::ADSR::kInputCount + input] = ModulationBufferOf(v, 27 + offset);
        }

    for (uint32_t d = 41; d <= 76; ++d)
        mEffectInputs[2 + d - 41] = ModulationBufferOf(kSharedCopy, d);
    mGliderInputs[0] = ModulationBufferOf(kSharedCopy, 33);
    mVibratoInputs[0] = mVibratoRateModulation;
}

// --- Reset hook ---

void DustlineProcessor::OnResetState(bool)
{
    mHeldNoteCount = 0;
    std::fill(std::begin(mKeyDownCount), std::end(mKeyDownCount), uint8_t{0});
    VoiceManager::Reset();

    SetMpe(IsMpe());
    mSfzMaster.ResetVoices();

    mTapeGain.Reset(1.0f);
    RenderTapeGain(mMaxBlock);
    mTapeChange = false;
    ApplyTapeMode();
}

void DustlineProcessor::RenderTapeGain(uint32_t frames)
{
    const uint32_t count = std::min(frames, static_cast<uint32_t>(mTapeGainRamp.size()));
    dsp::StepValues(mTapeGain, mTapeGainRamp.data(), count);
}

// --- Tape modes ---

bool DustlineProcessor::RequestedTapeBypass()
{
    return GetOwnMapped(kTapeProcessorBypass) > 0.5f;
}

int32_t DustlineProcessor::RequestedTapeMode()
{
    return std::clamp(static_cast<int32_t>(GetOwnMapped(kTapeMode)), 0, static_cast<int32_t>(kTapeModeCount) - 1);
}

bool DustlineProcessor::TapeSettingsDiffer()
{
    return RequestedTapeBypass() != mTapeBypass || RequestedTapeMode() != mTapeMode;
}

void DustlineProcessor::ApplyTapeMode()
{
    mTapeBypass = RequestedTapeBypass();
    mTapeChange = false;
    mTapeMode = RequestedTapeMode();
    mTapeGain.SetTarget(1.0f);

    const auto& values = kTapeModeValues[static_cast<size_t>(mTapeMode)];
    for (uint32_t t = 0; t < kTapeModeTargetCount; ++t)
        SetParameter(kTapeModeTargets[t], values[t]);

    LoadImpulseResponse(mImpulseResponsePaths[static_cast<size_t>(mTapeMode)]);
    ApplyAnalogSpread();
}

void DustlineProcessor::LoadImpulseResponse(std::string_view path)
{
    if (path.size() > kMaxDataPathBytes)
    {
        ORV_LOG("audio_engine", CLog::kError, "DustlineProcessor: impulse response path longer than ",
                kMaxDataPathBytes, " bytes refused");
        return;
    }
    GetTape().GetReverb().GetConvolution().LoadImpulseResponse(path.data(), path.size(), mSampleRate, false, true);
}

// --- Update hook ---

float DustlineProcessor::GlobalModulation(uint32_t destination)
{
    const float* buffer = GetModulations().GetDestinationBuffer(destination).mData;
    return buffer != nullptr ? buffer[0] : 0.0f;
}

float DustlineProcessor::ClampedControl(uint32_t id, uint32_t destination)
{
    return Clamp01(GlobalModulation(destination) + GetOwnNormalized(id));
}

void DustlineProcessor::SetSourceValue(uint32_t source, float value)
{
    const ModulationBuffer buffer = GetModulations().GetSourceBuffer(source);
    if (buffer.mData != nullptr)
        std::fill(buffer.mData, buffer.mData + buffer.mLength, value);
    GetModulations().MarkSourceDirty(source);
}

bool DustlineProcessor::OnUpdateParameters(ProcessContext& context)
{
    DustlineRemapCurves& curves = GetRemapCurves();
    ProcessContext curveContext = dsp::MakeChildContext(context, nullptr, 0, nullptr, 0);
    curves.RunBlock(curveContext);
    curves.MarkAllParametersChanged(false);

    // The wheel through its curve, 0 while the curve is switched off.
    const float wheel = curves.RemapValue(DustlineRemapCurves::kModulationWheel, GetOwnNormalized(Own(kVST3_CtrlModWheel)));
    if (IsOwnChanged(Own(kVST3_CtrlModWheel)) || wheel != mLastWheel)
    {
        mLastWheel = wheel;
        SetSourceValue(ModulationsManager::kModulationWheel, wheel);
    }

    const float vibrato = ClampedControl(kVibratoAmount, 32);
    mVibratoAmount = GetOwnParameter(kVibratoAmount)->Map(vibrato);
    SetParameter(kVibrato + dsp::LFO::kAmp, mVibratoAmount);

    const bool bypassChanged = IsOwnChanged(kTapeProcessorBypass);
    const bool modeChanged = IsOwnChanged(kTapeMode);
    if ((bypassChanged || (modeChanged && !mTapeBypass)) && !IsFirstBlock())
    {
        mTapeGain.SetTarget(0.0f);
        mTapeChange = true;
    }
    else if ((bypassChanged || modeChanged) && IsFirstBlock() && TapeSettingsDiffer())
    {
        // Set after the last prepare or reset, which applied the old settings:
        // apply at once, as the reset does.
        mTapeGain.Reset(1.0f);
        ApplyTapeMode();
    }
    if (mTapeChange && !mTapeGain.IsMoving())
        ApplyTapeMode();
    RenderTapeGain(context.mNumFrames);

    if (!AnyOwnChanged())
        return true;

    if (IsOwnChanged(kNoiseMode))
        ApplyNoiseMode();
    UpdateMpe();
    if (IsOwnChanged(kPolyMaxAllowedCPU))
        mCpuLimiter.SetAllowedLoad(GetOwnMapped(kPolyMaxAllowedCPU));
    if (IsOwnChanged(kAssignMode))
        SetAssignMode(GetOwnMapped(kAssignMode));
    if (IsOwnChanged(kOmbrelPlayMode))
        SetPlayMode(static_cast<uint32_t>(std::max(GetOwnMapped(kOmbrelPlayMode), 0.0f)));
    if (IsOwnChanged(Own(kVST3_CtrlModWheel)) || IsOwnChanged(kVibratoModwheelAmount) ||
        IsOwnChanged(kVibratoAftertouchAmount))
    {
        mBaseDepth = GetOwnMapped(kVibratoModwheelAmount) * GetOwnMapped(Own(kVST3_CtrlModWheel));
        UpdateVibratoDepth();
    }
    if (IsOwnChanged(kVibratoEngine1Pitch))
        SetParameterMapped(kEngine1 + kEngineVibrato, 0.0f);
    if (IsOwnChanged(kVibratoEngine2Pitch))
        SetParameterMapped(kEngine2 + kEngineVibrato, 0.0f);
    if (IsOwnChanged(kVibratoFilter))
        mVibratoFilterBuffer.SetLive(GetOwnMapped(kVibratoFilter) > 0.5f);
    if (IsOwnChanged(kNoiseColour))
    {
        const int32_t colour = static_cast<int32_t>(GetOwnMapped(kNoiseColour));
        const float value = colour >= 0 && colour < 4 ? kNoiseColours[static_cast<size_t>(colour)] : 3.0f;
        SetParameterMapped(kNoiseGenerator + 0, value);
    }
    if (IsOwnChanged(kLegatoGlide))
        mLegatoGlide = GetOwnMapped(kLegatoGlide) > 0.5f;
    if (IsOwnChanged(Own(kVST3_PitchBend)) || IsOwnChanged(kPitchBendRange))
        SetGlobalBendTarget(GetOwnMapped(kPitchBendRange) * GetOwnMapped(Own(kVST3_PitchBend)));
    if (IsOwnChanged(Own(kVST3_CtrlSustainOnOff)))
        ApplySustain();
    for (uint32_t n = 0; n < 4; ++n)
        if (IsOwnChanged(kMacro1 + n) || IsOwnChanged(kMacro1Switch + n))
            SetSourceValue(ModulationsManager::kMacro1 + n,
                           GetOwnMapped(kMacro1 + n) * GetOwnMapped(kMacro1Switch + n));
    return true;
}

void DustlineProcessor::ApplyNoiseMode()
{
    mNoiseMono = GetOwnMapped(kNoiseMode) < 0.5f;
    ModulationsManager& matrix = GetModulations();
    for (uint32_t d = 14; d <= 16; ++d)
        matrix.SetDestinationIndependent(d, mNoiseMono);

    NoiseCloner& noise = GetNoiseEngine();
    noise.SetPolyphonic(!mNoiseMono);
    SetParameter(kNoise + kNoiseSelectedSlot, mNoiseMono ? 0.0f : 1.0f);
    SetParameter(kNoise + kNoisePhaseRetrigMode, mNoiseMono ? 1.0f : 0.0f);
    for (uint32_t v = 0; v < NoiseCloner::kCopyCount; ++v)
    {
        DustlineNoise& copy = noise.GetCopy(v);
        copy.SetParameter(kNoiseKeyTrack, mNoiseMono ? 0.0f : copy.GetKeytrack());
    }
    if (mNoiseMono && !mActiveVoices.empty())
        mNoiseRestartRequests[0] = 1;

    WireNoiseSources();
    // The buffers the new mode leaves unread start silent.
    const uint32_t length = mBufferLength;
    for (uint32_t k = 0; k < kCopies; ++k)
    {
        if ((k == kSharedCopy) == mNoiseMono || mNoiseOutputs[2 * k] == nullptr)
            continue;
        std::fill_n(mNoiseOutputs[2 * k], length, 0.0f);
        std::fill_n(mNoiseOutputs[2 * k + 1], length, 0.0f);
    }
}

void DustlineProcessor::UpdateMpe()
{
    if (IsOwnChanged(Own(kMPE_Enabled)))
    {
        const bool on = GetOwnMapped(Own(kMPE_Enabled)) > 0.5f;
        if (on != mMpeOn)
            SetMpe(on);
        mMpeOn = on;
    }
    if (IsOwnChanged(Own(kVST3_AfterTouch)))
        SetChannelPressureTarget(GetOwnMapped(Own(kVST3_AfterTouch)));
    if (IsOwnChanged(Own(kMPE_GlobalBrightness)))
        SetGlobalSlide(GetOwnMapped(Own(kMPE_GlobalBrightness)));
    if (!mMpeOn)
        return;
    const float range = GetOwnMapped(Own(kMPE_PitchRange));
    for (uint32_t c = 0; c < 16; ++c)
    {
        if (IsOwnChanged(Own(kMPE_PitchBend_0 + c)))
        {
            mChannelBend[c] = range * GetOwnMapped(Own(kMPE_PitchBend_0 + c));
            SetChannelBendTarget(c, mChannelBend[c]);
        }
        if (IsOwnChanged(Own(kMPE_Aftertouch_0 + c)))
        {
            mChannelPressure[c] = GetOwnMapped(Own(kMPE_Aftertouch_0 + c));
            SetChannelPressureMpe(c, mChannelPressure[c]);
        }
        if (IsOwnChanged(Own(kMPE_Brightness_0 + c)))
        {
            mChannelBrightness[c] = GetOwnMapped(Own(kMPE_Brightness_0 + c));
            SetChannelSlideTarget(c, mChannelBrightness[c]);
        }
    }
}

void DustlineProcessor::ApplySustain()
{
    const float sustain = GetOwnMapped(Own(kVST3_CtrlSustainOnOff));
    bool busy = false;
    for (uint32_t engine = 0; engine < SFZMaster::kEngineCount; ++engine)
    {
        const int32_t state = mSfzMaster.GetLoadState(engine);
        busy = busy || state == SFZMaster::kRequested || state == SFZMaster::kLoading;
    }
    if (!busy)
        for (uint32_t engine = 0; engine < SFZMaster::kEngineCount; ++engine)
            SfzEngine::SetController(mSfzMaster.GetEngine(engine), -1, 64, sustain);
    SetSustain(sustain != 0.0f);
}

// --- Lo-fi controls ---

bool DustlineProcessor::LoFiRangeChanged(uint32_t control) const
{
    for (const LoFiRange& range : kLoFiControls[control].mRanges)
        if (IsOwnChanged(range.mMin) || IsOwnChanged(range.mMin + 1))
            return true;
    return false;
}

void DustlineProcessor::UpdateLoFi()
{
    const float master = ClampedControl(kZiruAmount, 34);
    for (uint32_t c = 0; c < kLoFiControls.size(); ++c)
    {
        const LoFiControl& control = kLoFiControls[c];
        const float amount = ClampedControl(control.mControl, control.mDestination) * master;
        if (amount != mLastLoFiAmounts[c])
            mLastLoFiAmounts[c] = amount;
        else if (!LoFiRangeChanged(c))
            continue;
        for (const LoFiRange& range : control.mRanges)
        {
            const float low = GetOwnNormalized(range.mMin);
            const float high = GetOwnNormalized(range.mMin + 1);
            SetParameter(range.mTarget, low + (high - low) * amount);
        }
    }

    SetParameter(kFilter + kFilterTapeBypass, mTapeBypass ? 1.0f : 0.0f);
    SetParameter(kFilter + kFilterFMAmount, GetOwnNormalized(kNoiseFMAmount));

    const float tilt = GetOwnParameter(kTiltEQ)->Map(ClampedControl(kTiltEQ, 39));
    SetParameterMapped(kTilt, tilt * master);

    const float analog = ClampedControl(kAnalog, 40);
    bool spreadChanged = IsOwnChanged(kAnalog);
    for (uint32_t id = kDispersionPitch; id <= kDispersionDrive; ++id)
        spreadChanged = spreadChanged || IsOwnChanged(id);
    if (!spreadChanged && analog == mLastAnalog && master == mLastZiruAmount && mTapeBypass == mLastTapeBypass)
        return;
    mLastZiruAmount = master;
    mLastAnalog = analog;
    mLastTapeBypass = mTapeBypass;
    ApplyAnalogSpread();
}

void DustlineProcessor::ApplyAnalogSpread()
{
    const float depth = mTapeBypass ? 0.0f : ClampedControl(kAnalog, 40) * ClampedControl(kZiruAmount, 34);
    const std::array<std::pair<uint32_t, uint32_t>, 11> targets = {{
        {kEngine1 + kPitchDispersionAmount, kDispersionPitch},
        {kEngine2 + kPitchDispersionAmount, kDispersionPitch},
        {kEngine1 + kStartPosDispersionAmount, kDispersionSampleStart},
        {kEngine2 + kStartPosDispersionAmount, kDispersionSampleStart},
        {kEngine1 + kWTScanDispersionAmount, kDispersionWTScan},
        {kEngine2 + kWTScanDispersionAmount, kDispersionWTScan},
        {kFilter + kFilterCutoffDispAmount, kDispersionCutoff},
        {kFilter + kFilterResonanceDispAmount, kDispersionResonance},
        {kAmpEnvs + kEnvelopeDispersionAmount, kDispersionTime},
        {kFilterEnvs + kEnvelopeDispersionAmount, kDispersionTime},
        {kDrive + kDriveDispersionAmount, kDispersionDrive},
    }};
    for (const auto& [target, amount] : targets)
        SetParameterMapped(target, GetOwnMapped(amount) * depth);
}

void DustlineProcessor::UpdateVibratoDepth()
{
    *mVibratoDepth = Clamp01(mPressure * GetOwnMapped(kVibratoAftertouchAmount) + mBaseDepth);
}

void DustlineProcessor::ApplyVoiceRange(uint32_t lowId, uint32_t highId, uint32_t referenceId, const uint32_t* voices,
                                        uint32_t voiceCount, std::array<OneValueBuffer, kCopies>& targets)
{
    if (mTapeBypass)
    {
        for (uint32_t i = 0; i < voiceCount; ++i)
            if (voices[i] < kCopies)
                *targets[voices[i]].Value() = 0.0f;
        return;
    }
    float low = 0.0f;
    float high = 0.0f;
    float reference = 0.0f;
    low = GetParameterNormalized(lowId);
    high = GetParameterNormalized(highId);
    reference = GetParameterNormalized(referenceId);
    const float master = ClampedControl(kZiruAmount, 34);
    for (uint32_t i = 0; i < voiceCount; ++i)
    {
        const uint32_t v = voices[i];
        if (v >= kCopies)
            continue;
        const float* modulation = ModulationBufferOf(v, 35);
        const float range = master * ((high - low) * (modulation != nullptr ? modulation[0] : 0.0f));
        *targets[v].Value() = std::clamp(range, low - reference, high - reference);
    }
}

// --- Data parameters ---

bool DustlineProcessor::SetParamData(uint32_t id, const void* data, uint32_t& size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t length = size;
    if (bytes == nullptr && length > 0)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0);

    if (id >= kNoiseSamplePathTransient && id <= kEngine1SamplePath1 + 9)
    {
        uint32_t slot = id - kEngine1SamplePath1;
        if (id == kNoiseSamplePathTransient)
            slot = 11;
        else if (id == kNoiseSamplePathTexture)
            slot = 10;
        if (!mSampleManager.SetSamplePath(slot, text))
            ORV_LOG("audio_engine", CLog::kError, "DustlineProcessor::SetParamData: sample path of ", length,
                    " bytes refused for id ", id);
        return true;
    }
    switch (id)
    {
    case kEngine1SFZFilePath:
    case kEngine2SFZFilePath:
        mSfzMaster.SetPath(id - kEngine1SFZFilePath, bytes, length);
        return true;
    case kEngine1WTPath:
    case kEngine2WTPath:
        if (length > kMaxDataPathBytes)
        {
            size = kMaxDataPathBytes;
            return false;
        }
        return mWavetableLoaders[id - kEngine1WTPath].SetPendingPath(text.data(), size);
    case kConvolutionIRPath:
        if (length > kMaxDataPathBytes)
        {
            size = kMaxDataPathBytes;
            return false;
        }
        LoadImpulseResponse(text);
        return true;
    case kCueSamplePath:
        SetCueSamplePath(text);
        return true;
    case kFloatFeedbacks:
    case kDestAssigned:
        return true;
    case kFXBusProcessingOrder:
        GetEffects().SetOrder(bytes, length);
        return true;
    default:
        break;
    }
    if (id >= kModulator1FunctionData && id < kModulator1FunctionData + 3)
        return length >= 4 && GetModulatorSlots().SetFunctionPoints(id - kModulator1FunctionData, bytes, length);
    if (id >= kModulationWheelRemapData && id < kModulationWheelRemapData + 6)
        return length >= 4 &&
               GetRemapCurves().SetCurvePoints(kRemapCurveOfData[id - kModulationWheelRemapData], bytes, length);
    if (id >= kFX1TranceGateSteps && id < kFX1TranceGateTies + 4)
    {
        if (length != 32)
            return false;
        const bool ties = id >= kFX1TranceGateTies;
        return SetTranceGatePattern(id - (ties ? kFX1TranceGateTies : kFX1TranceGateSteps), ties,
                                    std::span<const uint8_t>(bytes, length));
    }
    return false;
}

bool DustlineProcessor::SetTranceGatePattern(uint32_t slot, bool ties, std::span<const uint8_t> pattern)
{
    bool taken = false;
    const auto apply = [&](FXVariant& effect) {
        dsp::TranceGate& gate = effect.GetChild<FXVariant::kTranceGate>();
        taken = ties ? gate.SetTies(pattern) : gate.SetGateSteps(pattern);
        gate.UpdateTieGroups();
    };
    DustlineEffects& effects = GetEffects();
    [&]<size_t... Index>(std::index_sequence<Index...>) {
        ((slot == Index ? apply(effects.template GetChild<Index>()) : void()), ...);
    }(std::make_index_sequence<DustlineEffects::kSlotCount>{});
    return taken;
}

void DustlineProcessor::SetCueSamplePath(std::string_view path)
{
    if (GetOwnNormalized(Own(kGUI_Visible)) < 0.5f || !IsMeteringArmed())
        return;
    engine::SampleCue& cue = GetCue();
    if (cue.IsAborting())
        return;
    if (path == std::string_view(mCuePath.data(), mCuePathLength))
    {
        cue.Reset(false);
        return;
    }
    if (path.empty())
        return;
    if (path.size() > mCuePath.size() || !cue.SetNextPath(path))
    {
        ORV_LOG("audio_engine", CLog::kError, "DustlineProcessor: cue path of ", path.size(), " bytes refused");
        return;
    }
    std::copy(path.begin(), path.end(), mCuePath.begin());
    mCuePathLength = static_cast<uint32_t>(path.size());
    // The cue fades out, then requests the new path.
    const uint32_t abort = ChildId(kCueChild) + engine::SampleCue::kAbort;
    SetParameter(abort, GetParameterNormalized(abort) > 0.5f ? 0.0f : 1.0f);
}

// --- Preset loading and termination ---

void DustlineProcessor::OnPresetLoading(bool loading)
{
    if (loading)
        return;
    SetParameter(Own(kVST3_CtrlSustainOnOff), 0.0f);
    AddOutputParameterChange(Own(kVST3_CtrlSustainOnOff), 0.0f);
    if (mCpuLimiter.IsEnabled())
        mCpuLimiter.ClearHistory();
}

void DustlineProcessor::OnTerminate()
{
    mSampleManager.Stop();
}

bool DustlineProcessor::IsLoading()
{
    for (const dsp::WavetableLoader& loader : mWavetableLoaders)
        if (loader.IsBusy())
            return true;
    for (uint32_t engine = 0; engine < SFZMaster::kEngineCount; ++engine)
        if (mSfzMaster.GetLoadState(engine) > 0 || mSfzMaster.IsPathPending(engine))
            return true;
    return mSampleManager.IsLoading();
}

} // namespace Orvanta::Processor
