#pragma once
// The per-voice filter: takes the stereo signals of the two engines and the
// noise engine, sends each through the filter or around it, and runs one of
// three filter models (multimode, Veln multimode, lo-fi) on the summed filter
// input. Cutoff and resonance are composed from the own parameters (cutoff,
// per-voice dispersion, envelope amount, key tracking, FM).

#include "dsp/AlignedAllocator.h"
#include "dsp/ConstantSignalBuffer.h"
#include "dsp/ModuleVariant.h"
#include "effects/filter/MultiModeFilter.h"
#include "effects/filter/VelnMultiModeFilter.h"
#include "product/SaffinZiruFilter.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class EngineVariantVCF
    : public dsp::ModuleVariant<2, 2, dsp::MultiModeFilter, dsp::VelnMultiModeFilter, SaffinZiruFilter>
{
public:
    using ProcessContext = dsp::ProcessContext;

    // Own parameters after the five of every variant.
    enum OwnParameter : uint32_t
    {
        kCutoff = kVariantParameterCount,
        kZiruFilterFrequency,
        kResonance,
        kVelnMultiModeFilterMode,
        kEnvelopeAmount,
        kKeyTracking,
        kKeyTrackNote,
        kEngine1Bypass,
        kEngine2Bypass,
        kNoiseBypass,
        kFMAmount,
        kCutoffDispAmount,
        kConfCutoffDisp,
        kResonanceDispAmount,
        kConfResonanceDisp,
        kTapeProcessorBypass,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    // Flat ids of the children's parameters.
    static constexpr uint32_t kMultiModeId = kChildOffsets[0];
    static constexpr uint32_t kVelnId = kChildOffsets[1];
    static constexpr uint32_t kZiruId = kChildOffsets[2];
    static constexpr uint32_t kOwnId = kChildParameterCount;

    enum Input : uint32_t
    {
        kInputEngine1Left = 0,
        kInputEngine1Right,
        kInputEngine2Left,
        kInputEngine2Right,
        kInputNoiseLeft,
        kInputNoiseRight,
        kInputEnvelope,
        kInputFM,
        kInputCutoffModulation1,
        kInputCutoffModulation2,
        kInputResonanceModulation,
        kInputEnvelopeAmountModulation,
        kInputPreFilterShiftModulation,
        kInputPostFilterShiftModulation,
        kInputJitterModulation,
        kInputFMAmountModulation,
        kInputCount,
    };

    // The filter input is the source sum at -24 dB, its output comes back at +24 dB.
    static constexpr float kFilterInputGain = 0.06309573f;
    static constexpr float kFilterOutputGain = 15.848932f;
    static constexpr float kVelnInputPad = 0.7079458f; // -3 dB

    // A monitor tap: the auxiliary output it writes, and whether it does.
    struct Tap
    {
        uint64_t mIndex = 0;
        bool mEnabled = false;
    };

    explicit EngineVariantVCF(std::string name = "");

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    void SetPreFilterTap(Tap tap) { mPreFilterTap = tap; }
    void SetPostFilterTap(Tap tap) { mPostFilterTap = tap; }

    // Marks the copy of the voice that started last (the matrix's reference voice).
    void SetReferenceMark(bool marked) { mReferenceMark = marked; }
    bool HasReferenceMark() const { return mReferenceMark; }

private:
    using Variant = dsp::ModuleVariant<2, 2, dsp::MultiModeFilter, dsp::VelnMultiModeFilter, SaffinZiruFilter>;

    static constexpr uint32_t kVariantInputCount = 18;
    static constexpr uint32_t kSourceCount = 3;

    dsp::ModuleParam& Own(uint32_t own) { return mAdditional[own]; }
    bool OwnChanged(uint32_t own) const { return IsOwnParameterChanged(own); }
    void FillVariantInputs(const ProcessContext& context);
    void MixSources(const ProcessContext& context, uint32_t n);
    void WriteTap(const ProcessContext& context, const Tap& tap, float* const* channels, uint32_t n) const;

    Tap mPreFilterTap;
    Tap mPostFilterTap;
    dsp::AlignedVector<float> mFilterBuffer;
    std::array<float*, 2> mFilterInput{};
    std::array<float*, 2> mFilterOutput{};
    const float* mSilence = nullptr;
    uint32_t mBlockSize = 0;
    dsp::ConstantSignalBuffer mFMSignal;
    dsp::ConstantSignalBuffer mKeyTrackSignal;
    dsp::ConstantSignalBuffer mCutoffModSignal;
    std::array<float, kSourceCount> mDirectGain{0.0f, 0.0f, 0.0f};
    std::array<float, kSourceCount> mFilterSendGain{1.0f, 1.0f, 1.0f};
    std::array<float, 4> mVelnInputPad{};
    std::array<float*, kVariantInputCount> mVariantInputs{};
    float mKeyTrackOn = 0.0f;
    std::array<float, 4> mFMAmountBlock{};
    float mKeyTrackOffset = 0.0f;
    bool mFMBlocked = false;
    bool mReferenceMark = false;
};

} // namespace Orvanta::Processor
