#pragma once
// The convolution reverb as an insert: input gain, optional input low-pass and
// high-pass, optional mono sum, equal-power dry/wet mix, output gain on the wet
// path, and a bypass that cross-fades to dry before it becomes a plain copy.
//
// Inputs: 0, 1 the signal; 2 modulates "DryWet_Internal"; 3 and 4 are handed to
// the low-pass and high-pass filters as their third input. Any of 2-4 may be absent.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/convolution/ConvolutionReverb.h"
#include "effects/filter/MultiModeFilterPresetHalcyraFilter.h"

#include <cstdint>
#include <string>

namespace Orvanta::engine
{

template <int Variant>
class ConvoReverbWrapper
    : public dsp::ModuleContainer<dsp::ConvolutionReverb, dsp::MultiModeFilterPresetHalcyraFilter,
                                  dsp::MultiModeFilterPresetHalcyraFilter>
{
public:
    static_assert(Variant == 0);

    using ProcessContext = dsp::ProcessContext;
    using Filter = dsp::MultiModeFilterPresetHalcyraFilter;

    enum OwnParameter : uint32_t
    {
        kBypass = 0,
        kDryWetInternal,
        kMonoize,
        kInputGain,
        kOutputGain,
        kLPFOn,
        kHPFOn,
        kLPFFreq,
        kHPFFreq,
        kImpulse,
        kOwnParameterCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputDryWetModulation,
        kInputLowPassThird,
        kInputHighPassThird,
        kInputCount
    };

    // Flat id of an own parameter.
    static constexpr uint32_t Id(OwnParameter own) { return kChildParameterCount + own; }

    explicit ConvoReverbWrapper(std::string name);

    ChildSettings GetChildSettings(float sampleRate, uint32_t blockSize) override;
    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    dsp::ConvolutionReverb& GetConvolution() { return GetChild<0>(); }
    Filter& GetLowPass() { return GetChild<1>(); }
    Filter& GetHighPass() { return GetChild<2>(); }

    // The gains the smoothers are heading for; for tests and owners.
    float GetDryTarget() const { return static_cast<float>(mDrySmoother.GetTarget()); }
    float GetWetTarget() const { return static_cast<float>(mWetSmoother.GetTarget()); }

private:
    // Work buffers, in pool order.
    enum Buffer : uint32_t
    {
        kMonoSum = 0,
        kDryCurve,
        kWetCurve,
        kInputGainCurve,
        kOutputGainCurve,
        kGained0,
        kLowPassed0 = kGained0 + 5,
        kHighPassed0 = kLowPassed0 + 5,
        kBufferCount = kHighPassed0 + 5
    };

    bool IsBypassed() { return mAdditional[kBypass].GetNormalizedValue() > 0.5f; }
    bool IsOn(OwnParameter own) { return mAdditional[own].GetMappedValue() != 0.0f; }
    // Runs a filter child on the pair in, writing the pair out.
    void RunFilter(Filter& filter, float** inputs, float* const* in, float* third, float** out,
                   const ProcessContext& context);

    float mSampleRate = 0.0f;
    uint32_t mBlockSize = 0;
    dsp::AlignedVector<float> mPool;
    float* mBuffers[kBufferCount] = {};
    float* mLowPassInputs[Filter::kInputCount] = {};
    float* mHighPassInputs[Filter::kInputCount] = {};
    float* mConvolutionInputs[2] = {};
    float* mOutputPointers[2] = {};
    dsp::SmootherLPF mDrySmoother{0.002};
    dsp::SmootherLPF mWetSmoother{0.002};
    dsp::SmootherLPF mInputGainSmoother{0.002};
    dsp::SmootherLPF mOutputGainSmoother{0.002};
};

extern template class ConvoReverbWrapper<0>;

} // namespace Orvanta::engine
