#include "effects/envelope/EnvFollower.h"

#include "dsp/ScratchBuffers.h"
#include "tables/DynamicsTables.h"
#include "tables/ParameterNameTable.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

void EnvFollower::DelayLineDouble::SetSize(int32_t n)
{
    mBuffer.assign(n > 0 ? static_cast<size_t>(n) : 0u, 0.0);
    mData = mBuffer.data();
    mSize = n > 0 ? n : 0;
    mWriteIndex = 0;
}

void EnvFollower::DelayLineDouble::Clear()
{
    mWriteIndex = 0;
    std::fill(mBuffer.begin(), mBuffer.end(), 0.0);
}

EnvFollower::EnvFollower(std::string name)
    : UnitModule(std::move(name), 3, 1, ToNameList(EnvFollowerParameterNames))
{
    struct Range
    {
        Parameter mId;
        float mMin;
        float mMax;
        float mInitial;
    };
    const Range ranges[] = {
        {kAttack, 0.001f, 5.0f, 0.005f},
        {kRelease, 0.001f, 5.0f, 0.01f},
        {kRmsWindowDurationMs, 0.0f, 100.0f, 10.0f},
        {kFixedLinearGain, 0.0f, 100.0f, 1.4142135f},
        {kGain, -24.0f, 24.0f, 0.0f},
        {kStereoInput, 0.0f, 1.0f, 0.0f},
        {kThreshold, -120.0f, 0.0f, -120.0f},
        {kThresholdActive, 0.0f, 1.0f, 0.0f},
        {kSource, 0.0f, 1.0f, 0.0f},
        {kConfClipOutput, 0.0f, 1.0f, 0.0f},
        {kEnableFeedbacks, 0.0f, 1.0f, 0.0f},
        {kConfCntrlRateOutput, 0.0f, 1.0f, 0.0f},
    };
    for (const Range& range : ranges)
    {
        ConfigureParameter(range.mId, MappingTools::kLinearMapping, range.mMin, range.mMax, 0.0f);
        SetParameterMapped(range.mId, range.mInitial);
    }
}

void EnvFollower::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    float* arrays[4];
    AllocateScratchBuffers(blockSize, mBlockStorage, arrays, 4);
    mGainCurve = arrays[0];
    mGainedA = arrays[1];
    mGainedB = arrays[2];
    mControlEnvelope = arrays[3];
    mGainSmoother.mSampleRate = sampleRate;
    mGainSmoother.mStepsPerCall = 1;
    mGainSmoother.UpdateStep();
    const float longestWindowMs = mParameters[kRmsWindowDurationMs].mMax;
    mSquares.SetSize(5 + static_cast<int32_t>(longestWindowMs * sampleRate * 0.001f));
}

void EnvFollower::ResetState(bool)
{
    mEnvelope = 0.0f;
    mSquares.Clear();
    mSquareSum = 0.0;
}

bool EnvFollower::UpdateParameters(ProcessContext& context)
{
    const float gain = std::pow(10.0f, 0.05f * mParameters[kGain].GetModulatedValue(context, kGainInput));
    if (mFirstBlock)
        mGainSmoother.Reset(gain);
    else
        mGainSmoother.SetTarget(gain);

    if (IsParameterChanged(kAttack))
        mAttackCoef = 1.0f - std::exp(-5.0f / (mParameters[kAttack].GetMappedValue() * mSampleRate));
    if (IsParameterChanged(kRelease))
        mReleaseCoef = 1.0f - std::exp(-5.0f / (mParameters[kRelease].GetMappedValue() * mSampleRate));
    if (IsParameterChanged(kStereoInput))
        mStereoInput = mParameters[kStereoInput].GetNormalizedValue() > 0.5f;
    if (IsParameterChanged(kRmsWindowDurationMs))
    {
        const int32_t window =
            static_cast<int32_t>(mParameters[kRmsWindowDurationMs].GetMappedValue() * mSampleRate * 0.001f);
        // Never longer than the history sized for the parameter's range.
        mWindow = std::clamp(window, 1, std::max(mSquares.mSize - 1, 1));
        mRmsMode = window > 1;
        mInvWindow = 1.0 / mWindow;
        // The measurement restarts, and the gain with it.
        ResetState(true);
        mFirstBlock = true;
        mGainSmoother.Reset(gain);
    }
    if (IsParameterChanged(kFixedLinearGain))
        mFixedGain = mParameters[kFixedLinearGain].GetMappedValue();
    if (IsParameterChanged(kThreshold) || IsParameterChanged(kThresholdActive))
    {
        mGateLevel = std::pow(10.0f, 0.05f * mParameters[kThreshold].GetMappedValue());
        mGateOn = mParameters[kThresholdActive].GetNormalizedValue() > 0.5f &&
                  mParameters[kThreshold].GetNormalizedValue() > 0.0f;
    }
    if (IsParameterChanged(kConfCntrlRateOutput))
        mControlRateOutput = mParameters[kConfCntrlRateOutput].GetNormalizedValue() > 0.5f;
    return true;
}

bool EnvFollower::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    const float* a = GetInputBuffer(context, 0);
    const float* b = GetInputBuffer(context, 1);
    if (b == nullptr)
        b = a;
    // Only exactly 1 selects the side chain, and only one that is there.
    if (mParameters[kSource].GetMappedValue() == 1.0f && context.mSideChainInputs != nullptr &&
        context.mNumSideChainInputs > 0 && context.mSideChainInputs[0] != nullptr)
    {
        a = context.mSideChainInputs[0];
        b = context.mNumSideChainInputs > 1 && context.mSideChainInputs[1] != nullptr ? context.mSideChainInputs[1]
                                                                                        : a;
    }

    float* output = context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr;
    float* envelope = mControlRateOutput || output == nullptr ? mControlEnvelope : output;

    mGainSmoother.Process(mGainCurve, frames);
    if (a == nullptr)
        std::fill(mGainedA, mGainedA + frames, 0.0f);
    else
        for (uint32_t i = 0; i < frames; ++i)
            mGainedA[i] = mGainCurve[i] * a[i];
    if (mStereoInput)
    {
        if (b == nullptr)
            std::fill(mGainedB, mGainedB + frames, 0.0f);
        else
            for (uint32_t i = 0; i < frames; ++i)
                mGainedB[i] = mGainCurve[i] * b[i];
    }

    for (uint32_t i = 0; i < frames; ++i)
    {
        const float detector =
            mStereoInput ? (std::fabs(mGainedA[i]) + std::fabs(mGainedB[i])) * 0.5f : std::fabs(mGainedA[i]);
        float value;
        if (mRmsMode)
        {
            const double square = static_cast<double>(detector) * detector * mInvWindow;
            int32_t oldest = mSquares.mWriteIndex - mWindow;
            if (oldest < 0)
                oldest += mSquares.mSize;
            mSquareSum = mSquareSum - mSquares.mData[oldest] + square;
            // Flushed so that the running sum neither drifts nor decays into denormals.
            if (!(mSquareSum >= 1e-10))
                mSquareSum = 0.0;
            mSquares.mData[mSquares.mWriteIndex] = square;
            if (++mSquares.mWriteIndex >= mSquares.mSize)
                mSquares.mWriteIndex = 0;
            value = static_cast<float>(std::sqrt(mSquareSum));
            value = mGateOn && !(value > mGateLevel) ? 0.0f : value * mFixedGain;
        }
        else
        {
            value = detector * mFixedGain;
            if (mGateOn && !(value > mGateLevel))
                value = 0.0f;
        }
        const float coefficient = value >= mEnvelope ? mAttackCoef : mReleaseCoef;
        mEnvelope += (value - mEnvelope) * coefficient;
        if (!(mEnvelope >= 1e-6f))
            mEnvelope = 0.0f;
        envelope[i] = mEnvelope;
    }

    const bool clip = mParameters[kConfClipOutput].GetMappedValue() > 0.5f;
    const bool feedbacks = mParameters[kEnableFeedbacks].GetMappedValue() > 0.5f &&
                           context.mAuxOutputs != nullptr && context.mNumAuxOutputs > mFeedbackIndex + 1 &&
                           context.mAuxOutputs[mFeedbackIndex] != nullptr &&
                           context.mAuxOutputs[mFeedbackIndex + 1] != nullptr;
    float* feedbackSignal = feedbacks ? context.mAuxOutputs[mFeedbackIndex] : nullptr;
    float* feedbackEnvelope = feedbacks ? context.mAuxOutputs[mFeedbackIndex + 1] : nullptr;
    if (mControlRateOutput)
    {
        if (clip)
            envelope[0] = std::clamp(envelope[0], 0.0f, 1.0f);
        if (output != nullptr && frames > 0)
            output[0] = envelope[0];
        if (feedbacks)
        {
            std::copy(mGainedA, mGainedA + frames, feedbackSignal);
            std::fill(feedbackEnvelope, feedbackEnvelope + frames, envelope[0]);
        }
    }
    else
    {
        if (clip)
            for (uint32_t i = 0; i < frames; ++i)
                envelope[i] = std::clamp(envelope[i], 0.0f, 1.0f);
        if (feedbacks)
        {
            std::copy(mGainedA, mGainedA + frames, feedbackSignal);
            std::copy(envelope, envelope + frames, feedbackEnvelope);
        }
    }
    return true;
}

} // namespace Orvanta::dsp
