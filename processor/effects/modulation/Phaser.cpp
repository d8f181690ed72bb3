#include "effects/modulation/Phaser.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr auto kOwnNames =
    std::to_array<std::string_view>({"Gain", "Freq", "NPoles", "Feedback", "LFOAmount", "Stereo", "LFOWaveform"});

// Linear level compensation against feedback, index 100 x feedback.
constexpr std::array<float, 101> kCompensation{
    1.05925f, 1.05844f, 1.05763f, 1.05682f, 1.05601f, 1.05520f, 1.05439f, 1.05358f, 1.05277f, 1.05196f, 1.05115f,
    1.05035f, 1.04954f, 1.04874f, 1.04793f, 1.04713f, 1.04633f, 1.04552f, 1.04472f, 1.04392f, 1.04312f, 1.04232f,
    1.04152f, 1.04072f, 1.03992f, 1.03912f, 1.03648f, 1.03384f, 1.03121f, 1.02858f, 1.02597f, 1.02336f, 1.02075f,
    1.01815f, 1.01556f, 1.01298f, 1.01040f, 1.00783f, 1.00526f, 1.00271f, 1.00015f, 0.99761f, 0.99507f, 0.99254f,
    0.99001f, 0.98749f, 0.98498f, 0.98247f, 0.97997f, 0.97748f, 0.97499f, 0.96924f, 0.96353f, 0.95786f, 0.95221f,
    0.94660f, 0.94102f, 0.93548f, 0.92997f, 0.92449f, 0.91904f, 0.91271f, 0.90643f, 0.90019f, 0.89399f, 0.88784f,
    0.88173f, 0.87566f, 0.86963f, 0.86364f, 0.85770f, 0.84853f, 0.83946f, 0.83049f, 0.82161f, 0.81283f, 0.80291f,
    0.79311f, 0.78343f, 0.77387f, 0.76442f, 0.75278f, 0.74131f, 0.72778f, 0.71231f, 0.69716f, 0.68444f, 0.67194f,
    0.65564f, 0.63582f, 0.61660f, 0.59452f, 0.57324f, 0.54639f, 0.52079f, 0.49166f, 0.45709f, 0.41687f, 0.36308f,
    0.28730f, 0.28730f};

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

} // namespace

Phaser::Phaser(std::string name)
    : LFOContainer(std::move(name), kOwnNames)
{
    // Inputs 4 and 5 come after the container's four.
    SetChannelCounts(kPhaserInputCount, kOutputCount);
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const int32_t exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    mAdditional[kGain].Configure(linear, 0.0f, 1.0f, 0.0f, 0.5f, false);
    mAdditional[kFreq].Configure(exponential, 30.0f, 15000.0f, 6.0f, 0.5f, false);
    mAdditional[kNPoles].ConfigureStepped(6, 2.0f, 2.0f);
    mAdditional[kFeedback].Configure(linear, 0.0f, 0.99f, 0.0f, 0.5f, false);
    mAdditional[kLFOAmount].Configure(exponential, 0.0f, 1.0f, 2.6f, 0.5f, false);
    mAdditional[kStereo].Configure(linear, 0.0f, 180.0f, 0.0f, 0.5f, false);
    mAdditional[kLFOWaveform].ConfigureStepped(6, 0.0f, 1.0f);

    LFO& lfo = GetLFO();
    lfo.SetParameter(LFO::kStereo, 1.0f);
    lfo.SetParameter(LFO::kControlRate, 1.0f);
    lfo.SetParameterMapped(LFO::kPhaseInit, 0.0f);
    lfo.ConfigureParameter(LFO::kRateUnSynced, exponential, 0.1f, 10.0f, 6.0f);
}

void Phaser::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mTwoSampleRate = 2.0f * sampleRate;
    mBlockSize = blockSize;
    LFO& lfo = GetLFO();
    lfo.SetSampleRate(sampleRate, blockSize);
    lfo.ResetState(true);
    lfo.MarkAllParametersChanged(true);

    float* arrays[8];
    AllocateScratchBuffers(blockSize, mScratch, arrays, 8);
    mFeedback = arrays[0];
    mCompensation = arrays[1];
    mGainArray = arrays[2];
    mNormalization = arrays[3];
    mCoefficients = {arrays[4], arrays[5]};
    mLFOOutputs = {arrays[6], arrays[7]};

    for (SmootherInterpLPF* smoother : {&mFeedbackSmoother, &mGainSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
        smoother->SetInterpolationSteps(blockSize);
    }
    for (SmootherSRL& smoother : mCoefficientSmoothers)
    {
        smoother.mSampleRate = sampleRate;
        smoother.mStepsPerCall = 1;
        smoother.mRange = 1.0f;
        smoother.UpdateStep();
    }
}

void Phaser::ClearStages()
{
    for (Channel& channel : mChannels)
        channel = Channel{};
}

void Phaser::ResetState(bool)
{
    mFeedbackSmoother.Reset(mAdditional[kFeedback].GetMappedValue());
    mGainSmoother.Reset(mAdditional[kGain].GetMappedValue());
    mBreakRadians = kTwoPi * mAdditional[kFreq].GetMappedValue();
    mRestingCoefficient = Coefficient(mBreakRadians);
    for (SmootherSRL& smoother : mCoefficientSmoothers)
        smoother.Reset(mRestingCoefficient);
    ClearStages();
}

bool Phaser::UpdateParameters(ProcessContext&)
{
    if (IsOwnParameterChanged(kFreq))
    {
        mBreakRadians = kTwoPi * mAdditional[kFreq].GetMappedValue();
        mRestingCoefficient = Coefficient(mBreakRadians);
    }
    if (IsOwnParameterChanged(kNPoles))
    {
        mStageCount = std::clamp(static_cast<uint32_t>(mAdditional[kNPoles].GetMappedValue()), 2u, kMaxStages);
        ClearStages();
    }
    if (IsOwnParameterChanged(kLFOAmount))
    {
        mHalfAmount = mAdditional[kLFOAmount].GetMappedValue() * 0.5f;
        mLFOActive = mHalfAmount != 0.0f;
    }
    if (IsOwnParameterChanged(kStereo))
        GetLFO().SetParameterMapped(LFO::kStereoSpread, mAdditional[kStereo].GetMappedValue());
    if (IsOwnParameterChanged(kLFOWaveform))
    {
        mWaveform = static_cast<int32_t>(mAdditional[kLFOWaveform].GetMappedValue());
        GetLFO().SetParameterMapped(LFO::kWaveform, static_cast<float>(mWaveform));
    }
    return true;
}

void Phaser::RunChannel(Channel& channel, const float* in, float* out, const float* coefficients, uint32_t n)
{
    const uint32_t m = mStageCount;
    float* previous = channel.mPrevious.data();
    float* current = channel.mCurrent.data();
    for (uint32_t k = 0; k < n; ++k)
    {
        const float a = coefficients[k];
        const float x = in[k];
        const float u = x + mFeedback[k] * previous[m - 1];
        current[0] = channel.mPreviousLoopInput - a * u + a * previous[0];
        for (uint32_t j = 1; j < m; ++j)
        {
            current[j] = previous[j - 1] - a * current[j - 1] + a * previous[j];
            previous[j - 1] = current[j - 1];
        }
        channel.mPreviousLoopInput = u;
        previous[m - 1] = current[m - 1];
        out[k] = (mGainArray[k] * mCompensation[k] * current[m - 1] + x) * mNormalization[k];
    }
}

bool Phaser::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    const float* inLeft = GetInputBuffer(context, kInputLeft);
    const float* inRight = GetInputBuffer(context, kInputRight);
    if (inLeft == nullptr || inRight == nullptr || context.mNumOutputs < 2)
        return true;

    mGainSmoother.SetTarget(mAdditional[kGain].GetModulatedValue(context, kInputGain));
    mGainSmoother.Process(mGainArray, n);
    for (uint32_t k = 0; k < n; ++k)
        mNormalization[k] = 1.0f / (1.0f + mGainArray[k]);

    mFeedbackSmoother.SetTarget(mAdditional[kFeedback].GetModulatedValue(context, kInputFeedback));
    mFeedbackSmoother.Process(mFeedback, n);
    for (uint32_t k = 0; k < n; ++k)
    {
        const float h = std::clamp(100.0f * mFeedback[k], 0.0f, 100.0f);
        const uint32_t i = std::min(static_cast<uint32_t>(h), 99u);
        mCompensation[k] = kCompensation[i] + (kCompensation[i + 1] - kCompensation[i]) * (h - static_cast<float>(i));
    }

    float offsets[2] = {0.0f, 0.0f};
    if (mLFOActive)
    {
        float* lfoInputs[1] = {const_cast<float*>(GetInputBuffer(context, kInputRate))};
        float* lfoOutputs[2] = {mLFOOutputs[0], mLFOOutputs[1]};
        ProcessContext lfoContext = MakeChildContext(context, lfoInputs, 1, lfoOutputs, 2);
        GetLFO().RunBlock(lfoContext);
        offsets[0] = mHalfAmount * mLFOOutputs[0][0];
        offsets[1] = mHalfAmount * mLFOOutputs[1][0];
    }
    const float* freqInput = GetInputBuffer(context, kInputFreq);
    const bool freqInputActive = IsActiveModulation(freqInput);
    if (freqInputActive)
    {
        offsets[0] += freqInput[0];
        offsets[1] += freqInput[0];
    }
    const float normalizedFreq = mAdditional[kFreq].GetNormalizedValue();
    for (uint32_t c = 0; c < 2; ++c)
    {
        float target = mRestingCoefficient;
        if (mLFOActive || freqInputActive)
        {
            const float freq = mAdditional[kFreq].Map(std::clamp(normalizedFreq + offsets[c], 0.0f, 1.0f));
            target = Coefficient(kTwoPi * freq);
        }
        mCoefficientSmoothers[c].SetTarget(target);
        mCoefficientSmoothers[c].Process(mCoefficients[c], n);
    }

    RunChannel(mChannels[0], inLeft, context.mOutputs[0], mCoefficients[0], n);
    RunChannel(mChannels[1], inRight, context.mOutputs[1], mCoefficients[1], n);
    return true;
}

} // namespace Orvanta::dsp
