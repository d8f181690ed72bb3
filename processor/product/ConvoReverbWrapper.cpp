#include "product/ConvoReverbWrapper.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/DecibelsToGainBlock.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Orvanta::engine
{

using dsp::ConvolutionReverb;

namespace
{

constexpr float kHalfPi = 1.57079632679f;
constexpr float kMaxEngineRate = 48000.0f;

// Equal-power law: {dry, wet} at mix position a, in single precision.
std::pair<float, float> MixGains(float a)
{
    const float angle = a * kHalfPi;
    return {std::cos(angle), std::sin(angle)};
}

// The buffer of an input the children may be handed, null when absent.
float* ChildInput(const dsp::ProcessContext& context, uint32_t index)
{
    return index < context.mNumInputs && context.mInputs != nullptr ? context.mInputs[index] : nullptr;
}

} // namespace

template <int Variant>
ConvoReverbWrapper<Variant>::ConvoReverbWrapper(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2,
                      {"Bypass", "DryWet_Internal", "Monoize", "InputGain", "OutputGain", "LPFOn", "HPFOn",
                       "LPFFreq", "HPFFreq", "Impulse"},
                      dsp::ChildArguments(""), dsp::ChildArguments("InputLPF"), dsp::ChildArguments("InputHPF"))
{
    const auto identity = static_cast<int32_t>(MappingTools::kIdentityMapping);
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const auto exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    for (OwnParameter own : {kBypass, kMonoize, kLPFOn, kHPFOn})
        mAdditional[own].ConfigureStepped(2, 0.0f, 1.0f);
    for (OwnParameter own : {kDryWetInternal, kLPFFreq, kHPFFreq, kImpulse})
        mAdditional[own].Configure(identity, 0.0f, 1.0f, 0.0f, 0.5f, false);
    mAdditional[kInputGain].Configure(linear, -24.0f, 24.0f, 0.0f, 0.5f, false);
    mAdditional[kOutputGain].Configure(linear, -24.0f, 24.0f, 0.0f, 0.5f, false);

    ConvolutionReverb& convolution = GetConvolution();
    convolution.SetParameter(ConvolutionReverb::kWet, 1.0f);
    convolution.ConfigureParameter(ConvolutionReverb::kStretch, linear, 0.5f, 2.0f, 0.0f);

    for (OwnParameter own : {kInputGain, kOutputGain, kLPFOn, kHPFOn})
        SetParameterMapped(Id(own), 0.0f);

    // The filters' "Freq" follow the wrapper's frequencies, mapping included.
    constexpr uint32_t kFilterFreq = Filter::kChildParameterCount + Filter::kFreq;
    LinkParameter(kLPFFreq, kChildOffsets[1] + kFilterFreq);
    ConfigureParameter(Id(kLPFFreq), exponential, 100.0f, 20000.0f, 6.0f);
    LinkParameter(kHPFFreq, kChildOffsets[2] + kFilterFreq);
    ConfigureParameter(Id(kHPFFreq), exponential, 30.0f, 10000.0f, 6.0f);

    // One-pole low-pass (mode 0) and one-pole high-pass (mode 4), stereo, no gain.
    const std::array<std::pair<Filter*, float>, 2> filters{{{&GetLowPass(), 0.0f}, {&GetHighPass(), 4.0f}}};
    for (const auto& [filter, mode] : filters)
    {
        filter->SetParameterMapped(Filter::kChildParameterCount + Filter::kMode, mode);
        filter->SetParameterMapped(Filter::kChildParameterCount + Filter::kStereo, 1.0f);
        filter->SetParameterMapped(Filter::kChildParameterCount + Filter::kGaindB, 0.0f);
    }
}

template <int Variant>
auto ConvoReverbWrapper<Variant>::GetChildSettings(float sampleRate, uint32_t blockSize) -> ChildSettings
{
    // Odd rates above the limit cannot be divided down evenly.
    const bool odd = static_cast<int64_t>(sampleRate) % 2 != 0;
    GetConvolution().mAllowDecimation.exchange(!(odd && sampleRate > kMaxEngineRate));
    GetConvolution().mMaxEngineRate.exchange(kMaxEngineRate);
    return {blockSize, sampleRate};
}

template <int Variant>
void ConvoReverbWrapper<Variant>::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    dsp::AllocateScratchBuffers(blockSize, mPool, mBuffers, kBufferCount);
    std::fill(mPool.begin(), mPool.end(), 0.0f);

    std::fill(std::begin(mLowPassInputs), std::end(mLowPassInputs), nullptr);
    std::fill(std::begin(mHighPassInputs), std::end(mHighPassInputs), nullptr);
    mLowPassInputs[0] = mBuffers[kGained0];
    mLowPassInputs[1] = mBuffers[kGained0 + 1];
    mHighPassInputs[0] = mBuffers[kLowPassed0];
    mHighPassInputs[1] = mBuffers[kLowPassed0 + 1];

    for (dsp::SmootherLPF* smoother : {&mDrySmoother, &mWetSmoother, &mInputGainSmoother, &mOutputGainSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }

    // The response is rebuilt for the new rate; the path is copied first
    // because the call stores it into the buffer it would be read from.
    ConvolutionReverb& convolution = GetConvolution();
    std::array<char, ConvolutionReverb::kMaxPathBytes> path{};
    const std::string_view current = convolution.GetImpulseResponsePath();
    std::copy(current.begin(), current.end(), path.begin());
    convolution.LoadImpulseResponse(path.data(), current.size(), sampleRate, true, false);
}

template <int Variant>
void ConvoReverbWrapper<Variant>::ResetState(bool)
{
    const auto [dry, wet] = MixGains(IsBypassed() ? 0.0f : mAdditional[kDryWetInternal].GetMappedValue());
    mDrySmoother.Reset(dry);
    mWetSmoother.Reset(wet);
    mInputGainSmoother.Reset(dsp::DecibelsToGain(mAdditional[kInputGain].GetMappedValue()));
    mOutputGainSmoother.Reset(dsp::DecibelsToGain(mAdditional[kOutputGain].GetMappedValue()));
}

template <int Variant>
bool ConvoReverbWrapper<Variant>::UpdateParameters(ProcessContext& context)
{
    const float a =
        IsBypassed() ? 0.0f : mAdditional[kDryWetInternal].GetModulatedValue(context, kInputDryWetModulation);
    const auto [dry, wet] = MixGains(a);
    mDrySmoother.SetTarget(dry);
    mWetSmoother.SetTarget(wet);
    if (IsOwnParameterChanged(kInputGain))
        mInputGainSmoother.SetTarget(dsp::DecibelsToGain(mAdditional[kInputGain].GetMappedValue()));
    if (IsOwnParameterChanged(kOutputGain))
        mOutputGainSmoother.SetTarget(dsp::DecibelsToGain(mAdditional[kOutputGain].GetMappedValue()));
    return true;
}

template <int Variant>
void ConvoReverbWrapper<Variant>::RunFilter(Filter& filter, float** inputs, float* const* in, float* third,
                                            float** out, const ProcessContext& context)
{
    inputs[0] = in[0];
    inputs[1] = in[1];
    inputs[2] = third;
    ProcessContext child = dsp::MakeChildContext(context, inputs, Filter::kInputCount, out, 2);
    filter.RunBlock(child);
}

template <int Variant>
bool ConvoReverbWrapper<Variant>::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const uint32_t outputs = context.mOutputs != nullptr ? std::min(context.mNumOutputs, 2u) : 0u;
    const float* in0 = dsp::GetInputBuffer(context, kInputLeft);
    if (n > mBlockSize || in0 == nullptr || outputs == 0)
        return true;
    // A single input serves both channels.
    const float* in1 = dsp::GetInputBuffer(context, kInputRight);
    const float* input[2] = {in0, in1 != nullptr ? in1 : in0};

    if (IsBypassed() && !mDrySmoother.IsMoving() && !mWetSmoother.IsMoving())
    {
        for (uint32_t c = 0; c < outputs; ++c)
        {
            if (context.mOutputs[c] != input[c])
                std::copy_n(input[c], n, context.mOutputs[c]);
        }
        return true;
    }

    mOutputPointers[0] = context.mOutputs[0];
    mOutputPointers[1] = outputs > 1 ? context.mOutputs[1] : context.mOutputs[0];

    float** gained = mBuffers + kGained0;
    const float* inputGain = mBuffers[kInputGainCurve];
    dsp::RenderValues(mInputGainSmoother, mBuffers[kInputGainCurve], n);
    for (uint32_t c = 0; c < 2; ++c)
    {
        for (uint32_t i = 0; i < n; ++i)
            gained[c][i] = input[c][i] * inputGain[i];
    }

    float* const* signal = gained;
    const bool lowPassOn = IsOn(kLPFOn);
    const bool highPassOn = IsOn(kHPFOn);
    if (lowPassOn || highPassOn)
    {
        float** lowPassed = mBuffers + kLowPassed0;
        float** highPassed = mBuffers + kHighPassed0;
        if (lowPassOn)
            RunFilter(GetLowPass(), mLowPassInputs, gained, ChildInput(context, kInputLowPassThird), lowPassed,
                      context);
        else
            for (uint32_t c = 0; c < 2; ++c)
                std::copy_n(gained[c], n, lowPassed[c]);
        if (highPassOn)
            RunFilter(GetHighPass(), mHighPassInputs, lowPassed, ChildInput(context, kInputHighPassThird),
                      highPassed, context);
        else
            for (uint32_t c = 0; c < 2; ++c)
                std::copy_n(lowPassed[c], n, highPassed[c]);
        signal = highPassed;
    }

    uint32_t convolutionInputs = 2;
    if (mAdditional[kMonoize].GetNormalizedValue() > 0.5f)
    {
        float* mono = mBuffers[kMonoSum];
        for (uint32_t i = 0; i < n; ++i)
            mono[i] = (signal[0][i] + signal[1][i]) * 0.5f;
        mConvolutionInputs[0] = mono;
        mConvolutionInputs[1] = nullptr;
        convolutionInputs = 1;
    }
    else
    {
        mConvolutionInputs[0] = signal[0];
        mConvolutionInputs[1] = signal[1];
    }
    ProcessContext child =
        dsp::MakeChildContext(context, mConvolutionInputs, convolutionInputs, mOutputPointers, 2);
    GetConvolution().RunBlock(child);

    const float* wet = mBuffers[kWetCurve];
    const float* dry = mBuffers[kDryCurve];
    const float* outputGain = mBuffers[kOutputGainCurve];
    dsp::RenderValues(mWetSmoother, mBuffers[kWetCurve], n);
    dsp::RenderValues(mDrySmoother, mBuffers[kDryCurve], n);
    dsp::RenderValues(mOutputGainSmoother, mBuffers[kOutputGainCurve], n);
    for (uint32_t c = 0; c < outputs; ++c)
    {
        float* out = context.mOutputs[c];
        for (uint32_t i = 0; i < n; ++i)
            out[i] = out[i] * wet[i] * outputGain[i] + dry[i] * input[c][i];
    }
    return true;
}

template class ConvoReverbWrapper<0>;

} // namespace Orvanta::engine
