#include "effects/dynamics/MultibandCompressor.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "tables/DynamicsTables.h"
#include "tables/ParameterNameTable.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

float DecibelsToLinear(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

void SetSmootherRate(SmootherInterpLPF& smoother, float sampleRate, uint32_t blockSize)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = 1;
    smoother.UpdateStep();
    smoother.SetInterpolationSteps(blockSize);
}

} // namespace

MultibandCompressor::MultibandCompressor(std::string name)
    : ModuleContainer(std::move(name), 10, 2, ToNameList(MultibandCompressorOwnParameterNames),
                      ChildArguments("MultibandSplitter"), ChildArguments("CompressorLow"),
                      ChildArguments("CompressorMid"), ChildArguments("CompressorHigh"))
{
    using namespace MappingTools;
    const auto configure = [this](OwnParameter parameter, int32_t type, float min, float max, float shape,
                                  float initial) {
        Own(parameter).Configure(type, min, max, shape, 0.5f, false);
        SetParameterMapped(OwnId(parameter), initial);
    };
    for (OwnParameter parameter : {kLowOnOff, kHighOnOff, kRms, kStereoLinked, kStereo, kMode})
        ConfigureSteppedParameter(OwnId(parameter), 2, 0.0f, 1.0f);
    configure(kKneeWidth, kLinearMapping, 0.0f, 30.0f, 0.0f, 20.0f);
    configure(kOutput, kLinearMapping, -24.0f, 24.0f, 0.0f, 0.0f);
    configure(kTime, kExponentialMapping, 10.0f, 1000.0f, 4.6f, 100.0f);
    configure(kAmount, kLinearMapping, 0.0f, 100.0f, 0.0f, 100.0f);
    configure(kAttack, kExponentialMapping, 0.2f, 50.0f, 8.23f, 0.2f);
    configure(kRelease, kExponentialMapping, 0.1f, 20.0f, 6.1f, 0.1f);
    configure(kInput, kLinearMapping, -24.0f, 24.0f, 0.0f, -24.0f);
    configure(kConfInGainCompensated, kLinearMapping, -36.0f, 36.0f, 0.0f, 0.0f);
    SetParameterMapped(OwnId(kStereo), 1.0f);

    struct Detector
    {
        float mAttack;
        float mRelease;
    };
    const Detector detectors[] = {{50.0f, 280.0f}, {22.0f, 280.0f}, {14.0f, 130.0f}};
    int band = 0;
    ForEachBand([&](CompressorUpDown& compressor) {
        compressor.SetParameterMapped(CompressorUpDown::kInputGain, 0.0f);
        compressor.SetParameterMapped(CompressorUpDown::kEnvFollowerAttack, detectors[band].mAttack);
        compressor.SetParameterMapped(CompressorUpDown::kEnvFollowerRelease, detectors[band].mRelease);
        compressor.SetFloorPolynomial(-36.2f, -29.1f, -76.2f);
        ++band;
    });
    Splitter().SetParameter(MultibandSplitter::kStereo, 1.0f);
    mOutputGainSmoother.mTime = 0.05;
    mInputGainSmoother.mTime = 0.05;
}

void MultibandCompressor::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    AllocateScratchBuffers(blockSize, mScratch, mBuffers, kBufferCount);
    SetSmootherRate(mOutputGainSmoother, sampleRate, blockSize);
    SetSmootherRate(mInputGainSmoother, sampleRate, blockSize);
}

// The gain smoothers jump at the first update.
void MultibandCompressor::ResetState(bool)
{
}

bool MultibandCompressor::UpdateParameters(ProcessContext& context)
{
    if (mFirstBlock)
    {
        mOutputGainSmoother.Reset(DecibelsToLinear(Own(kOutput).GetModulatedValue(context, kOutputGainInput)));
        mInputGainSmoother.Reset(DecibelsToLinear(Own(kInput).GetModulatedValue(context, kInputGainInput)));
    }
    if (IsOwnParameterChanged(kMode))
    {
        const float below = Own(kMode).GetMappedValue() == 0.0f ? 1.0f : 0.0f;
        ForEachBand([below](CompressorUpDown& band) { band.SetParameter(CompressorUpDown::kBelowEnabled, below); });
    }
    if (IsOwnParameterChanged(kStereo))
    {
        mStereo = Own(kStereo).GetMappedValue() > 0.5f;
        mChannelCount = mStereo ? 2 : 1;
        Splitter().SetParameter(MultibandSplitter::kStereo, Own(kStereo).GetNormalizedValue());
    }
    if (IsOwnParameterChanged(kStereoLinked))
    {
        const float linked = Own(kStereoLinked).GetNormalizedValue();
        ForEachBand([linked](CompressorUpDown& band) { band.SetParameter(CompressorUpDown::kStereoMode, linked); });
    }
    if (IsOwnParameterChanged(kRms))
    {
        const float rms = Own(kRms).GetNormalizedValue();
        ForEachBand([rms](CompressorUpDown& band) { band.SetParameter(CompressorUpDown::kRms, rms); });
    }
    if (IsOwnParameterChanged(kKneeWidth))
    {
        const float width = Own(kKneeWidth).GetMappedValue();
        ForEachBand([width](CompressorUpDown& band) { band.SetParameterMapped(CompressorUpDown::kKneeWidth, width); });
    }
    if (IsOwnParameterChanged(kTime))
    {
        const float time = Own(kTime).GetMappedValue();
        ForEachBand([time](CompressorUpDown& band) { band.SetParameterMapped(CompressorUpDown::kTime, time); });
    }
    if (IsOwnParameterChanged(kLowOnOff))
    {
        mLowOn = Own(kLowOnOff).GetMappedValue() > 0.5f;
        Splitter().SetParameter(MultibandSplitter::kLowOnOff, Own(kLowOnOff).GetNormalizedValue());
        GetChild<1>().Reset(false);
    }
    if (IsOwnParameterChanged(kHighOnOff))
    {
        mHighOn = Own(kHighOnOff).GetMappedValue() > 0.5f;
        Splitter().SetParameter(MultibandSplitter::kHighOnOff, Own(kHighOnOff).GetNormalizedValue());
        GetChild<3>().Reset(false);
    }
    if (IsOwnParameterChanged(kConfInGainCompensated))
    {
        mInGain = DecibelsToLinear(Own(kConfInGainCompensated).GetMappedValue());
        mInGainInverse = 1.0f / mInGain;
    }

    const uint32_t frames = context.mNumFrames;
    const float amount = Own(kAmount).GetModulatedValue(context, kAmountInput);
    ForEachBand([amount](CompressorUpDown& band) { band.SetParameterMapped(CompressorUpDown::kAmount, amount); });
    mOutputGainSmoother.SetTarget(
        DecibelsToLinear(Own(kOutput).GetModulatedValue(context, kOutputGainInput) * amount * 0.01f));
    mOutputGainSmoother.Process(mBuffers[kOutputGainRamp], frames);
    mInputGainSmoother.SetTarget(
        DecibelsToLinear(amount * 0.01f * Own(kInput).GetModulatedValue(context, kInputGainInput)));
    mInputGainSmoother.Process(mBuffers[kInputGainRamp], frames);

    const float attack = Own(kAttack).GetModulatedValue(context, kAttackInput);
    const float release = Own(kRelease).GetModulatedValue(context, kReleaseInput);
    ForEachBand([attack, release](CompressorUpDown& band) {
        band.SetParameterMapped(CompressorUpDown::kAttack, attack);
        band.SetParameterMapped(CompressorUpDown::kRelease, release);
    });
    return true;
}

bool MultibandCompressor::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    const float* in[2] = {GetInputBuffer(context, 0), GetInputBuffer(context, 1)};
    float* out[2] = {context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr,
                     context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr};
    if (in[0] == nullptr || out[0] == nullptr)
        return true;
    // A stereo setting on a mono context processes the one channel there is.
    const uint32_t channels = mChannelCount == 2 && in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    const bool stereo = channels == 2;

    float** b = mBuffers;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* gained = b[kGainedLeft + c];
        const float* ramp = b[kInputGainRamp];
        for (uint32_t i = 0; i < frames; ++i)
            gained[i] = ramp[i] * in[c][i] * mInGain;
    }
    float* gainedRight = stereo ? b[kGainedRight] : nullptr;

    float* splitInputs[2] = {b[kGainedLeft], gainedRight};
    float* splitOutputs[6] = {b[kSplitLowLeft], b[kSplitLowRight], b[kSplitMidLeft],
                              b[kSplitMidRight], b[kSplitHighLeft], b[kSplitHighRight]};
    ProcessContext splitContext = MakeChildContext(context, splitInputs, 2, splitOutputs, 6);
    Splitter().RunBlock(splitContext);

    const auto runBand = [&](CompressorUpDown& band, Buffer split, Buffer result, uint32_t modulation) {
        float* modulationInput = modulation < context.mNumInputs ? context.mInputs[modulation] : nullptr;
        float* bandInputs[5] = {b[split], stereo ? b[split + 1] : nullptr, b[kGainedLeft], gainedRight,
                                modulationInput};
        float* bandOutputs[2] = {b[result], b[result + 1]};
        ProcessContext bandContext = MakeChildContext(context, bandInputs, 5, bandOutputs, 2);
        band.RunBlock(bandContext);
    };
    const auto silence = [&](Buffer result) {
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(b[result + c], b[result + c] + frames, 0.0f);
    };
    if (mLowOn)
        runBand(GetChild<1>(), kSplitLowLeft, kBandLowLeft, kLowBandOutputInput);
    else
        silence(kBandLowLeft);
    runBand(GetChild<2>(), kSplitMidLeft, kBandMidLeft, kLowBandOutputInput + 1);
    if (mHighOn)
        runBand(GetChild<3>(), kSplitHighLeft, kBandHighLeft, kLowBandOutputInput + 2);
    else
        silence(kBandHighLeft);

    const float* ramp = b[kOutputGainRamp];
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* low = b[kBandLowLeft + c];
        const float* mid = b[kBandMidLeft + c];
        const float* high = b[kBandHighLeft + c];
        for (uint32_t i = 0; i < frames; ++i)
            out[c][i] = (low[i] + mid[i] + high[i]) * ramp[i] * mInGainInverse;
    }
    return true;
}

} // namespace Orvanta::dsp
