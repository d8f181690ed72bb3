#include "effects/unison/SuperUnison.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

const std::vector<std::string> kOwnNames{"Voices", "Detune", "Rate", "Wet", "HPFCutoff", "LPFCutoff", "ResetLFO"};

// Multipliers of the base rate per voice, left and right.
constexpr std::array<std::array<float, SuperUnison::kMaxVoices>, 2> kRateSpread{{
    {1.0f, 1.084f, 0.908f, 1.323f, 0.7212f, 1.5735f, 0.6065f, 1.82399f},
    {1.0f, 0.919f, 1.086f, 0.75837f, 1.38612f, 0.6352f, 1.6492f, 0.51203f},
}};

// The right base rate against the left one.
constexpr float kRightRateRatio = 1.0404041f;
// Half the lowest and twice the highest "Rate".
constexpr float kLowestLfoRate = 0.0f;
constexpr float kHighestLfoRate = 2.0f;
constexpr float kHalfInverseQ = 0.5f * 1.4142135f;
constexpr float kLowPassLimit = 0.495f;

} // namespace

SuperUnison::SuperUnison(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, kOwnNames, ChildArguments(std::string("MidSideMixer")))
{
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const auto exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    Own(kVoices).ConfigureStepped(kMaxVoices, 1.0f, 1.0f);
    Own(kDetune).Configure(linear, 2.0f, 30.0f, 1.0f, 0.5f, false);
    Own(kRate).Configure(exponential, 0.0f, 1.0f, 2.15f, 0.5f, false);
    Own(kWet).Configure(linear, 0.0f, 1.0f, 1.0f, 0.5f, false);
    Own(kHPFCutoff).Configure(exponential, 10.0f, 2000.0f, 3.0f, 0.5f, false);
    Own(kLPFCutoff).Configure(exponential, 250.0f, 20000.0f, 3.0f, 0.5f, false);
    Own(kResetLFO).ConfigureStepped(2, 0.0f, 1.0f);
    SetParameterMapped(kVoices, 5.0f);
    SetParameterMapped(kDetune, 10.0f);
    SetParameterMapped(kRate, 0.6f);
    SetParameterMapped(kWet, 0.5f);
    SetParameterMapped(kHPFCutoff, 250.0f);
    SetParameterMapped(kLPFCutoff, 20000.0f);
    SetParameterMapped(kResetLFO, 0.0f);
    MarkOwnParametersChanged();

    for (uint32_t n = 1; n <= kMaxVoices; ++n)
        mVoiceGains[n - 1] = std::pow(10.0f, 0.75f * std::log10(std::sqrt(1.0f / static_cast<float>(n))));
    mHighestDetune = Own(kDetune).mMax;
    for (auto& channel : mLfoSmoothers)
        for (SmootherInterpLPF& smoother : channel)
            smoother.mTime = 0.01;
    mWetSmoother.mTime = 0.01;
}

void SuperUnison::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    mBlockDuration = static_cast<float>(blockSize) / sampleRate;
    mTwoPiOverRate = 2.0f * std::numbers::pi_v<float> / sampleRate;

    float* arrays[21];
    AllocateScratchBuffers(blockSize, mScratch, arrays, 21);
    for (uint32_t voice = 0; voice < kMaxVoices; ++voice)
    {
        mVoiceLfo[0][voice] = arrays[voice];
        mVoiceLfo[1][voice] = arrays[kMaxVoices + voice];
    }
    mDepth = arrays[16];
    mWet = arrays[17];
    mVoiceSum[0] = arrays[18];
    mVoiceSum[1] = arrays[19];
    mRamp = arrays[20];

    auto perSample = [sampleRate](SmootherLPF& smoother) {
        smoother.mSampleRate = sampleRate;
        smoother.mStepsPerCall = 1;
        smoother.UpdateStep();
    };
    for (auto& channel : mLfoSmoothers)
        for (SmootherInterpLPF& smoother : channel)
        {
            perSample(smoother);
            smoother.SetInterpolationSteps(blockSize);
        }
    perSample(mDepthSmoother);
    perSample(mWetSmoother);
    mWetSmoother.SetInterpolationSteps(blockSize);
    mCrossfade.mSampleRate = sampleRate;
    mCrossfade.mStepsPerCall = 1;
    mCrossfade.mRange = 1.0f;
    mCrossfade.UpdateStep();
    mHighPassSmoother.mSampleRate = sampleRate;
    mHighPassSmoother.mStepsPerCall = blockSize;
    mHighPassSmoother.mRange = 1.0f;
    mHighPassSmoother.UpdateStep();
    mLowPassSmoother.mSampleRate = sampleRate;
    mLowPassSmoother.mStepsPerCall = blockSize;
    mLowPassSmoother.UpdateStep();

    const auto length = static_cast<int32_t>(std::ceil(mHighestDetune * 0.001f * sampleRate)) + 5;
    for (DelayLine& line : mLines)
        line.SetSize(length);
    UpdateHighPass();
    UpdateLowPass();
}

void SuperUnison::ResetState(bool)
{
    for (auto& channel : mStartPhases)
        for (float& phase : channel)
            phase = mRandom.NextUnit();
    mPhases = mStartPhases;
    for (DelayLine& line : mLines)
        line.Reset();
    for (uint32_t c = 0; c < kChannels; ++c)
    {
        mHighPass[c].mHistory.Clear();
        mLowPass[c].mHistory.Clear();
    }
    mCrossfading = false;
    mCrossfade.Reset(1.0f);
}

void SuperUnison::ResetLfoPhases()
{
    if (!(Own(kResetLFO).GetMappedValue() > 0.5f))
        return;
    for (auto& channel : mPhases)
        std::fill(channel.begin(), channel.begin() + mVoiceCount, 0.0f);
    mRestartRequested = true;
}

float SuperUnison::ModulatedNormalized(Parameter id, const ProcessContext& context, uint32_t input)
{
    float value = Own(id).GetNormalizedValue();
    const float* modulation = GetInputBuffer(context, input);
    if (IsActiveModulation(modulation))
        value += modulation[0];
    return std::clamp(value, 0.0f, 1.0f);
}

void SuperUnison::UpdateIncrements()
{
    const float base[kChannels] = {mLeftBaseRate, mRightBaseRate};
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t voice = 0; voice < kMaxVoices; ++voice)
            mIncrements[c][voice] =
                std::clamp(kRateSpread[c][voice] * base[c], kLowestLfoRate, kHighestLfoRate) * mBlockDuration;
}

void SuperUnison::UpdateHighPass()
{
    const float omega = mTwoPiOverRate * mHighPassCutoff;
    const BiquadCoefficients<float> coefficients = CookbookHighPass(omega, std::sin(omega) * kHalfInverseQ);
    for (Biquad<float>& filter : mHighPass)
        filter.mCoefficients = coefficients;
}

void SuperUnison::UpdateLowPass()
{
    const float omega = mTwoPiOverRate * mLowPassCutoff;
    const BiquadCoefficients<float> coefficients = CookbookLowPass(omega, std::sin(omega) * kHalfInverseQ);
    for (Biquad<float>& filter : mLowPass)
        filter.mCoefficients = coefficients;
}

bool SuperUnison::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames > mBlockSize || mDepth == nullptr)
        return false;
    const bool allChanged = std::all_of(mChanged.begin(), mChanged.end(), [](uint8_t c) { return c != 0; });

    if (OwnChanged(kVoices))
    {
        mVoiceCount = std::clamp(static_cast<uint32_t>(Own(kVoices).GetMappedValue()), 1u, kMaxVoices);
        UpdateIncrements();
        mOutputGain = mVoiceGains[mVoiceCount - 1];
    }
    const float rate = Own(kRate).GetModulatedValue(context, kRateInput);
    if (rate != mLastRate)
    {
        mLastRate = rate;
        mLeftBaseRate = rate;
        mRightBaseRate = rate * kRightRateRatio;
        UpdateIncrements();
    }

    const float lowPassTarget = ModulatedNormalized(kLPFCutoff, context, kLPFCutoffInput);
    const float highPassTarget = ModulatedNormalized(kHPFCutoff, context, kHPFCutoffInput);
    if (allChanged)
    {
        mLowPassSmoother.Reset(lowPassTarget);
        mHighPassSmoother.Reset(highPassTarget);
    }
    else
    {
        mLowPassSmoother.SetTarget(lowPassTarget);
        mHighPassSmoother.SetTarget(highPassTarget);
    }
    const float highPass = Own(kHPFCutoff).Map(mHighPassSmoother.Next());
    if (highPass != mHighPassCutoff || allChanged)
    {
        mHighPassCutoff = highPass;
        UpdateHighPass();
    }
    const float lowPass = std::min(Own(kLPFCutoff).Map(mLowPassSmoother.Next()), kLowPassLimit * mSampleRate);
    if (lowPass != mLowPassCutoff || allChanged)
    {
        mLowPassCutoff = lowPass;
        UpdateLowPass();
    }

    const float depth = Own(kDetune).GetModulatedValue(context, kDetuneInput) * mSampleRate * 0.001f;
    const float wet = Own(kWet).GetModulatedValue(context, kWetInput);
    if (allChanged)
    {
        mDepthSmoother.Reset(depth);
        mWetSmoother.Reset(wet);
    }
    else
    {
        mDepthSmoother.SetTarget(depth);
        mWetSmoother.SetTarget(wet);
    }
    mWetSmoother.Process(mWet, frames);
    mDepthSmoother.Process(mDepth, frames);
    return true;
}

void SuperUnison::AdvanceLfos()
{
    // The LFOs run in pairs of voices.
    const uint32_t running = std::min(kMaxVoices, (mVoiceCount + 1) / 2 * 2);
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t voice = 0; voice < running; ++voice)
        {
            float& phase = mPhases[c][voice];
            if (phase > 1.0f)
                phase -= 1.0f;
            mTriangles[c][voice] = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
            phase += mIncrements[c][voice];
        }
}

void SuperUnison::HoldTapsForCrossfade(float depth)
{
    const uint32_t last = mLastFrames > 0 ? mLastFrames - 1 : 0;
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t voice = 0; voice < kMaxVoices; ++voice)
        {
            const float held = std::max(mVoiceLfo[c][voice][last] * depth, 1.0f);
            mHeldWhole[c][voice] = static_cast<int32_t>(held);
            mHeldFraction[c][voice] = held - static_cast<float>(mHeldWhole[c][voice]);
        }
}

void SuperUnison::RenderChannel(uint32_t channel, const float* input, uint32_t frames)
{
    DelayLine& line = mLines[channel];
    float* sum = mVoiceSum[channel];
    const auto& lfo = mVoiceLfo[channel];
    for (uint32_t j = 0; j < frames; ++j)
    {
        const float u = mHighPass[channel].Process(input[j]);
        float accumulated = 0.0f;
        for (uint32_t voice = 0; voice < mVoiceCount; ++voice)
        {
            const float delay = std::max(lfo[voice][j] * mDepth[j], 1.0f);
            const auto whole = static_cast<int32_t>(delay);
            float tap = line.ReadLinear(whole, delay - static_cast<float>(whole));
            if (mCrossfading)
            {
                const float held = line.ReadLinear(mHeldWhole[channel][voice], mHeldFraction[channel][voice]);
                tap = held * (1.0f - mRamp[j]) + tap * mRamp[j];
            }
            accumulated += tap;
        }
        const float filtered = mLowPass[channel].Process(accumulated);
        line.Write(u);
        sum[j] = filtered * mOutputGain;
    }
}

bool SuperUnison::Process(ProcessContext& context)
{
    const float* inputs[kChannels] = {GetInputBuffer(context, 0), GetInputBuffer(context, 1)};
    if (inputs[0] == nullptr || inputs[1] == nullptr || context.mNumOutputs < 2 || context.mOutputs == nullptr ||
        context.mOutputs[0] == nullptr || context.mOutputs[1] == nullptr)
        return true;
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);

    AdvanceLfos();
    const bool allChanged = std::all_of(mChanged.begin(), mChanged.end(), [](uint8_t c) { return c != 0; });
    if (allChanged || mRestartRequested)
    {
        for (uint32_t c = 0; c < kChannels; ++c)
            for (uint32_t voice = 0; voice < kMaxVoices; ++voice)
                mLfoSmoothers[c][voice].Reset(mTriangles[c][voice]);
    }
    if (mRestartRequested)
    {
        mCrossfade.Reset(0.0f);
        mCrossfade.SetTarget(1.0f);
        mCrossfading = true;
        HoldTapsForCrossfade(mDepth[0]);
        mRestartRequested = false;
    }
    if (mCrossfading)
        mCrossfade.Process(mRamp, frames);
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t voice = 0; voice < mVoiceCount; ++voice)
        {
            mLfoSmoothers[c][voice].SetTarget(mTriangles[c][voice]);
            mLfoSmoothers[c][voice].Process(mVoiceLfo[c][voice], frames);
        }

    for (uint32_t c = 0; c < kChannels; ++c)
        RenderChannel(c, inputs[c], frames);
    if (mCrossfading && mCrossfade.GetCurrent() >= 1.0f)
        mCrossfading = false;
    mLastFrames = frames;

    float* mixerInputs[3] = {mVoiceSum[0], mVoiceSum[1], const_cast<float*>(GetInputBuffer(context, kMidSideMixInput))};
    ProcessContext mixerContext = MakeChildContext(context, mixerInputs, 3, context.mOutputs, 2);
    mixerContext.mNumFrames = frames;
    GetChild<0>().RunBlock(mixerContext);

    for (uint32_t c = 0; c < kChannels; ++c)
    {
        float* out = context.mOutputs[c];
        for (uint32_t j = 0; j < frames; ++j)
        {
            const float angle = mWet[j] * std::numbers::pi_v<float> * 0.5f;
            out[j] = std::cos(angle) * inputs[c][j] + std::sin(angle) * out[j];
        }
    }
    return true;
}

} // namespace Orvanta::dsp
