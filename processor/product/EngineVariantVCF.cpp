#include "product/EngineVariantVCF.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::Processor
{

namespace
{

// The twelve responses the multimode model offers, in the order of its "Mode".
constexpr uint32_t kMultiModeModes[] = {1, 5, 9, 15, 2, 6, 10, 16, 3, 7, 11, 17};

// The first sample of an active modulation input, else 0.
float BlockValue(const dsp::ProcessContext& context, uint32_t input)
{
    const float* buffer = dsp::GetInputBuffer(context, input);
    return dsp::IsActiveModulation(buffer) ? buffer[0] : 0.0f;
}

} // namespace

EngineVariantVCF::EngineVariantVCF(std::string name)
    : Variant(std::move(name),
              {"Cutoff", "ZiruFilter_Frequency", "Resonance", "VelnMultiModeFilter_Mode", "EnvelopeAmount",
               "KeyTracking", "KeyTrackNote", "Engine1Bypass", "Engine2Bypass", "NoiseBypass", "FMAmount",
               "CutoffDispAmount", "ConfCutoffDisp", "ResonanceDispAmount", "ConfResonanceDisp",
               "TapeProcessorBypass"},
              dsp::ChildArguments("MultiModeFilter"), dsp::ChildArguments("VelnMultiModeFilter"), std::tuple<>())
{
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    for (uint32_t own : {kVelnMultiModeFilterMode, kKeyTracking, kEngine1Bypass, kEngine2Bypass, kNoiseBypass,
                         kTapeProcessorBypass})
        Own(own).ConfigureStepped(own == kVelnMultiModeFilterMode ? 4 : 2, 0.0f, 1.0f);
    Own(kKeyTrackNote).Configure(linear, 0.0f, 120.0f, 1.0f, 0.5f, false);
    Own(kConfCutoffDisp).Configure(linear, -1.0f, 1.0f, 1.0f, 0.5f, false);
    Own(kConfResonanceDisp).Configure(linear, -1.0f, 1.0f, 1.0f, 0.5f, false);

    mVelnInputPad.fill(std::exp(-0.3453878f));
    SetChannelCounts(kInputCount, 2);
    SetParameter(kOwnId + kCopyOnBypass, 1.0f);

    LinkParameter(kCutoff, kMultiModeId + dsp::MultiModeFilter::kFreq);
    LinkParameter(kCutoff, kVelnId + dsp::VelnMultiModeFilter::kCutoff);
    ConfigureParameter(kOwnId + kCutoff, static_cast<int32_t>(MappingTools::kExponentialMapping), 20.0f, 20000.0f,
                       7.1f, 0.5f, false);
    LinkParameter(kResonance, kMultiModeId + dsp::MultiModeFilter::kQ);
    LinkParameter(kResonance, kVelnId + dsp::VelnMultiModeFilter::kResonance);

    dsp::MultiModeFilter& multiMode = GetChild<0>();
    multiMode.ConfigureParameter(dsp::MultiModeFilter::kQ, static_cast<int32_t>(MappingTools::kExponentialMapping),
                                 0.5f, 15.0f, 5.0f, 0.5f, false);
    multiMode.SetParameter(dsp::MultiModeFilter::kConfBypassOnOpen, 1.0f);
    multiMode.SetParameter(dsp::MultiModeFilter::kBassComp, 1.0f);
    multiMode.SetParameter(dsp::MultiModeFilter::kStereo, 1.0f);
    multiMode.SetModeList(kMultiModeModes);
    multiMode.SetParameter(dsp::MultiModeFilter::kConfFMAudioRate, 1.0f);
    multiMode.SetParameter(dsp::MultiModeFilter::kFMAmount, 1.0f);
    multiMode.SetParameter(dsp::MultiModeFilter::kConfFadeOnModeChange, 1.0f);

    dsp::VelnMultiModeFilter& veln = GetChild<1>();
    veln.SetParameter(dsp::VelnMultiModeFilter::kStereo, 1.0f);
    veln.SetParameter(dsp::VelnMultiModeFilter::kFMAmount, 1.0f);
    SetParameter(kZiruId + dsp::ZiruFilter::kStereo, 1.0f);
}

void EngineVariantVCF::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = dsp::RoundUpToFour(blockSize);
    // Four work channels, then one that stays silent and stands in for an absent source.
    mFilterBuffer.assign(5u * mBlockSize, 0.0f);
    for (uint32_t c = 0; c < 2; ++c)
    {
        mFilterInput[c] = mFilterBuffer.data() + c * mBlockSize;
        mFilterOutput[c] = mFilterBuffer.data() + (2 + c) * mBlockSize;
    }
    mSilence = mFilterBuffer.data() + 4u * mBlockSize;
    mFMSignal.Resize(blockSize);
    Variant::SetSampleRate(sampleRate, blockSize);
}

void EngineVariantVCF::ResetState(bool hard)
{
    Variant::ResetState(hard);
}

bool EngineVariantVCF::UpdateParameters(ProcessContext& context)
{
    if (OwnChanged(kVelnMultiModeFilterMode))
    {
        // Band-pass switch and multimode position per mode 0..3.
        static constexpr float kSwitch[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        static constexpr float kMultiMode[4] = {0.0f, 1.0f, 0.0f, 0.5f};
        const auto mode = static_cast<uint32_t>(std::clamp(Own(kVelnMultiModeFilterMode).GetMappedValue(), 0.0f, 3.0f));
        SetParameter(kVelnId + dsp::VelnMultiModeFilter::kBandPassSwitch, kSwitch[mode]);
        SetParameter(kVelnId + dsp::VelnMultiModeFilter::kMultiMode, kMultiMode[mode]);
    }
    const uint32_t bypasses[kSourceCount] = {kEngine1Bypass, kEngine2Bypass, kNoiseBypass};
    for (uint32_t s = 0; s < kSourceCount; ++s)
        if (OwnChanged(bypasses[s]))
        {
            mDirectGain[s] = Own(bypasses[s]).GetMappedValue();
            mFilterSendGain[s] = 1.0f - mDirectGain[s];
        }
    if (OwnChanged(kKeyTracking))
    {
        mKeyTrackOn = Own(kKeyTracking).GetMappedValue() > 0.5f ? 1.0f : 0.0f;
        SetParameter(kZiruId + dsp::ZiruFilter::kFMAmout, mKeyTrackOn);
    }
    if (OwnChanged(kTapeProcessorBypass))
        mFMBlocked = Own(kTapeProcessorBypass).GetMappedValue() > 0.5f;
    if (OwnChanged(kKeyTrackNote))
        mKeyTrackOffset = std::clamp(Own(kKeyTrackNote).GetMappedValue(), 0.0f, 120.0f) * 0.008333334f - 0.5f;
    if (OwnChanged(kCutoff) || OwnChanged(kCutoffDispAmount) || OwnChanged(kConfCutoffDisp) ||
        OwnChanged(kZiruFilterFrequency))
    {
        const float dispersion =
            Own(kCutoffDispAmount).GetNormalizedValue() * Own(kConfCutoffDisp).GetMappedValue();
        const float cutoff = std::clamp(Own(kCutoff).GetNormalizedValue() + dispersion, 0.0f, 1.0f);
        SetParameter(kMultiModeId + dsp::MultiModeFilter::kFreq, cutoff);
        SetParameter(kVelnId + dsp::VelnMultiModeFilter::kCutoff, cutoff);
        SetParameter(kZiruId + dsp::ZiruFilter::kDownSampleFreq,
                     std::clamp(Own(kZiruFilterFrequency).GetNormalizedValue() + dispersion, 0.0f, 1.0f));
    }
    if (OwnChanged(kResonance) || OwnChanged(kResonanceDispAmount) || OwnChanged(kConfResonanceDisp))
    {
        const float resonance = std::clamp(Own(kResonance).GetNormalizedValue() +
                                               Own(kResonanceDispAmount).GetNormalizedValue() *
                                                   Own(kConfResonanceDisp).GetMappedValue(),
                                           0.0f, 1.0f);
        SetParameter(kMultiModeId + dsp::MultiModeFilter::kQ, resonance);
        SetParameter(kVelnId + dsp::VelnMultiModeFilter::kResonance, resonance);
    }
    FillVariantInputs(context);
    const float fmAmount = Own(kFMAmount).GetModulatedValue(context, kInputFMAmountModulation);
    mFMAmountBlock.fill(fmAmount);
    const float fmEnable = (mKeyTrackOn > 0.5f || (!mFMBlocked && fmAmount > 0.0f)) ? 1.0f : 0.0f;
    SetParameter(kMultiModeId + dsp::MultiModeFilter::kFMAmount, fmEnable);
    SetParameter(kVelnId + dsp::VelnMultiModeFilter::kFMAmount, fmEnable);
    return Variant::UpdateParameters(context);
}

void EngineVariantVCF::FillVariantInputs(const ProcessContext& context)
{
    const auto input = [&context](uint32_t index) {
        return context.mInputs != nullptr && index < context.mNumInputs ? context.mInputs[index] : nullptr;
    };
    mVariantInputs = {mFilterInput[0],
                      mFilterInput[1],
                      mFMSignal.Signal(),
                      mCutoffModSignal.Signal(),
                      input(kInputResonanceModulation),
                      nullptr,
                      nullptr,
                      mCutoffModSignal.Signal(),
                      input(kInputResonanceModulation),
                      nullptr,
                      nullptr,
                      mFMSignal.Signal(),
                      mCutoffModSignal.Signal(),
                      input(kInputJitterModulation),
                      input(kInputPreFilterShiftModulation),
                      input(kInputPostFilterShiftModulation),
                      nullptr,
                      mKeyTrackSignal.Signal()};
}

void EngineVariantVCF::MixSources(const ProcessContext& context, uint32_t n)
{
    const float send0 = mFilterSendGain[0];
    const float send1 = mFilterSendGain[1];
    const float send2 = mFilterSendGain[2];
    const float direct0 = mDirectGain[0];
    const float direct1 = mDirectGain[1];
    const float direct2 = mDirectGain[2];
    const auto sourceOf = [&context, this](uint32_t input) {
        const float* buffer = dsp::GetInputBuffer(context, input);
        return buffer != nullptr ? buffer : mSilence;
    };
    for (uint32_t c = 0; c < 2; ++c)
    {
        const float* engine1 = sourceOf(kInputEngine1Left + c);
        const float* engine2 = sourceOf(kInputEngine2Left + c);
        const float* noise = sourceOf(kInputNoiseLeft + c);
        float* filterInput = mFilterInput[c];
        float* output = context.mOutputs[c];
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const simd::native_float4 e1 = simd::LoadFloat4(engine1 + i);
            const simd::native_float4 e2 = simd::LoadFloat4(engine2 + i);
            const simd::native_float4 nz = simd::LoadFloat4(noise + i);
            simd::StoreFloat4(filterInput + i, (send1 * e2 + send0 * e1 + send2 * nz) * kFilterInputGain);
            simd::StoreFloat4(output + i, direct1 * e2 + direct0 * e1 + direct2 * nz);
        }
        for (; i < n; ++i)
        {
            const float e1 = engine1[i];
            const float e2 = engine2[i];
            const float nz = noise[i];
            filterInput[i] = (send1 * e2 + send0 * e1 + send2 * nz) * kFilterInputGain;
            output[i] = direct1 * e2 + direct0 * e1 + direct2 * nz;
        }
    }
}

void EngineVariantVCF::WriteTap(const ProcessContext& context, const Tap& tap, float* const* channels,
                                uint32_t n) const
{
    if (!tap.mEnabled || context.mAuxOutputs == nullptr || tap.mIndex >= context.mNumAuxOutputs)
        return;
    float* __restrict aux = context.mAuxOutputs[tap.mIndex];
    if (aux == nullptr)
        return;
    const float* __restrict left = channels[0];
    const float* __restrict right = channels[1];
    for (uint32_t i = 0; i < n; ++i)
        aux[i] = (left[i] + right[i]) * 0.5f * kFilterOutputGain;
}

bool EngineVariantVCF::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mBlockSize || context.mOutputs == nullptr || context.mNumOutputs < 2)
        return false;

    const float envelopeAmount = Own(kEnvelopeAmount).GetModulatedValue(context, kInputEnvelopeAmountModulation);
    mCutoffModSignal.SetValue(envelopeAmount * BlockValue(context, kInputEnvelope) +
                              BlockValue(context, kInputCutoffModulation2) +
                              BlockValue(context, kInputCutoffModulation1));

    const float keyTrack = mKeyTrackOn * mKeyTrackOffset;
    const float* fmSource = dsp::GetInputBuffer(context, kInputFM);
    float* fm = mFMSignal.Signal();
    if (mFMBlocked || fmSource == nullptr)
        simd::FillBlock(fm, keyTrack, n);
    else
    {
        const simd::native_float4 amount = simd::LoadFloat4(mFMAmountBlock.data());
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
            simd::StoreFloat4(fm + i, amount * simd::LoadFloat4(fmSource + i) + keyTrack);
        for (; i < n; ++i)
            fm[i] = mFMAmountBlock[i & 3u] * fmSource[i] + keyTrack;
    }
    mKeyTrackSignal.SetValue(keyTrack);

    MixSources(context, n);
    WriteTap(context, mPreFilterTap, mFilterInput.data(), n);
    if (GetSelectedType() == 1)
    {
        const simd::native_float4 pad = simd::LoadFloat4(mVelnInputPad.data());
        for (float* channel : mFilterInput)
        {
            uint32_t i = 0;
            for (; i + 4 <= n; i += 4)
                simd::StoreFloat4(channel + i, simd::LoadFloat4(channel + i) * pad);
            for (; i < n; ++i)
                channel[i] *= mVelnInputPad[i & 3u];
        }
    }

    // A model that does not run leaves silence, not the last block.
    for (float* channel : mFilterOutput)
        simd::FillBlock(channel, 0.0f, n);
    ProcessContext variantContext = dsp::MakeChildContext(context, mVariantInputs.data(), kVariantInputCount,
                                                          mFilterOutput.data(), 2);
    Variant::Process(variantContext);

    WriteTap(context, mPostFilterTap, mFilterOutput.data(), n);
    for (uint32_t c = 0; c < 2; ++c)
        simd::AddScaledBlock(context.mOutputs[c], mFilterOutput[c], kFilterOutputGain, n);
    return true;
}

} // namespace Orvanta::Processor
