#include "effects/modulation/Flutter.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr float kPi = 3.14159265f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kTwoPi = 6.2831855f;

// A harmonic series of the control signal: partial k runs at (k + 1) times the
// fundamental; its level in dB is odd0 - odd1 log10(k + 1) for odd k and
// -even1 log10(k + 1) - even0 for even k >= 2.
struct PartialSeries
{
    float mFundamental;
    uint32_t mCount;
    float mFirstAmplitude;
    double mOdd0;
    double mOdd1;
    double mEven0;
    double mEven1;
};

constexpr PartialSeries kSeries[Flutter::kSeriesCount] = {
    {1.99f, 11, 10.0f, 20.0, 63.0, 39.0, 50.0},
    {6.567f, 9, 3.349f, 11.5, 70.0, 52.5, 50.8},
    {14.527f, 7, 1.2589f, 2.0, 74.0, 61.5, 51.0},
};

} // namespace

Flutter::Flutter(std::string name)
    : UnitModule(std::move(name), 2, 2,
                 std::vector<ModuleParam>{
                     ModuleParam("Amount", MappingTools::kExponentialMapping, 0.0f, 1.0f, 2.0f),
                     ModuleParam("StereoOffset", 2, 0.0f, 1.0f),
                     ModuleParam("eConfUseSpline5", 5, 0.0f, 1.0f),
                 })
{
}

float Flutter::FastSine(float phase)
{
    if (phase > kPi)
        phase -= kTwoPi;
    float y = (1.2732395f - std::fabs(phase) * 0.40528473f) * phase;
    y = (std::fabs(y) * y - y) * 0.225f + y;
    return y;
}

void Flutter::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mAmountSmoother.mSampleRate = sampleRate;
    mAmountSmoother.mStepsPerCall = 1;
    mAmountSmoother.UpdateStep();

    mBlockSize = blockSize;
    mDelayScale = sampleRate * 2.0833333e-5f;
    const int32_t size = static_cast<int32_t>(std::ceil(2.0f * sampleRate)) + 5;
    mDelayLeft.SetSize(size);
    mDelayRight.SetSize(size);

    float* buffers[2];
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers, 2);
    mLeftCurve = buffers[0];
    mRightCurve = buffers[1];

    // The stereo offset moves once per block.
    mOffsetSmoother.mSampleRate = sampleRate;
    mOffsetSmoother.mStepsPerCall = std::max(blockSize, 1u);
    mOffsetSmoother.UpdateStep();
}

void Flutter::ResetState(bool)
{
    mDelayLeft.Reset();
    mDelayRight.Reset();
    uint32_t index = 0;
    for (uint32_t s = 0; s < kSeriesCount; ++s)
    {
        const PartialSeries& series = kSeries[s];
        mFundamentals[s] = series.mFundamental;
        for (uint32_t k = 0; k < series.mCount; ++k, ++index)
        {
            mLeftPhases[index] = static_cast<float>(mRandom.Next()) * 1.4629181e-9f;
            if (k == 0)
            {
                mAmplitudes[index] = series.mFirstAmplitude;
                continue;
            }
            const double harmonic = std::log10(static_cast<double>(k + 1));
            const double level = (k % 2 == 1) ? series.mOdd0 - series.mOdd1 * harmonic
                                              : -series.mEven1 * harmonic - series.mEven0;
            mAmplitudes[index] = std::pow(10.0f, static_cast<float>(level) * 0.05f);
        }
    }
    mRightPhases = mLeftPhases;
    mStereoOffsetOn = mParameters[kStereoOffset].GetMappedValue() > 0.5f;
    mLastLeftValue = EvaluateSide(mLeftPhases, mBlockSize);
    mLastRightValue = EvaluateSide(mRightPhases, mBlockSize);
    mOffsetSmoother.Reset(mStereoOffsetOn ? kPi : 0.0f);
}

bool Flutter::UpdateParameters(ProcessContext& context)
{
    if (context.mNumFrames > mBlockSize)
        return false;
    if (mFirstBlock)
        mAmountSmoother.Reset(mParameters[kAmount].GetMappedValue());
    if (!AnyParameterChanged())
        return true;
    if (IsParameterChanged(kAmount))
        mAmountSmoother.SetTarget(mParameters[kAmount].GetMappedValue());
    if (IsParameterChanged(kStereoOffset))
    {
        mStereoOffsetOn = mParameters[kStereoOffset].GetNormalizedValue() > 0.5f;
        mOffsetSmoother.SetTarget(mStereoOffsetOn ? kPi : 0.0f);
    }
    if (IsParameterChanged(kConfUseSpline5))
    {
        if (mParameters[kConfUseSpline5].GetNormalizedValue() > 0.5f)
        {
            // The spline reads a sample later; its rest delay is scaled for 44.1 kHz
            // families unless the rate is a multiple of 48 kHz.
            mInterpolationMode = kSpline;
            mDelayOffset = 1.0f;
            const bool family48 = static_cast<int64_t>(mSampleRate) % 48000 == 0;
            mDelayScale = mSampleRate * (family48 ? 2.0833333e-5f : 2.2675737e-5f);
        }
        else
        {
            mInterpolationMode = kAllpass;
            mDelayOffset = 0.0f;
            mDelayScale = mSampleRate * 2.0833333e-5f;
        }
        mDelayLeft.Reset();
        mDelayRight.Reset();
    }
    return true;
}

float Flutter::EvaluateSide(std::array<float, kPartialCount>& phases, uint32_t frames) const
{
    const float blockTime = static_cast<float>(frames) * mInvSampleRate;
    float sum = 0.0f;
    uint32_t index = 0;
    for (uint32_t s = 0; s < kSeriesCount; ++s)
    {
        const float fundamental = mFundamentals[s];
        for (uint32_t k = 0; k < kSeries[s].mCount; ++k, ++index)
        {
            const float cycles = static_cast<float>(k + 1) * fundamental * blockTime + phases[index] * kInvTwoPi;
            phases[index] = (cycles - std::trunc(cycles)) * kTwoPi;
            sum += mAmplitudes[index] * FastSine(phases[index]);
        }
    }
    return sum;
}

void Flutter::Ramp(float* curve, float& last, float target, uint32_t frames)
{
    const float step = (target - last) / static_cast<float>(frames);
    float value = last;
    for (uint32_t i = 0; i < frames; ++i)
    {
        value += step;
        curve[i] = value;
    }
    last = value;
}

bool Flutter::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (mInterpolationMode == kNoMode || frames == 0 || context.mNumInputs < 2 || context.mNumOutputs < 2)
        return true;
    const float* inLeft = context.mInputs[0];
    const float* inRight = context.mInputs[1];
    float* outLeft = context.mOutputs[0];
    float* outRight = context.mOutputs[1];
    if (!inLeft || !inRight || !outLeft || !outRight)
        return true;

    const bool separateRight = mStereoOffsetOn || mOffsetSmoother.IsMoving();
    if (separateRight)
    {
        const float offset = mOffsetSmoother.Next();
        for (uint32_t p = 0; p < kPartialCount; ++p)
            mRightPhases[p] = mLeftPhases[p] + offset;
    }
    Ramp(mLeftCurve, mLastLeftValue, EvaluateSide(mLeftPhases, frames), frames);
    if (separateRight)
    {
        Ramp(mRightCurve, mLastRightValue, EvaluateSide(mRightPhases, frames), frames);
    }
    else
    {
        std::copy(mLeftCurve, mLeftCurve + frames, mRightCurve);
        mLastRightValue = mLastLeftValue;
    }

    const bool spline = mInterpolationMode == kSpline;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float amount = mAmountSmoother.Next();
        const float delayLeft = (amount * mLeftCurve[i] * 8.0f + 150.0f) * mDelayScale + mDelayOffset;
        const float delayRight = (amount * mRightCurve[i] * 8.0f + 150.0f) * mDelayScale + mDelayOffset;
        const float wholeLeft = std::floor(delayLeft);
        const float wholeRight = std::floor(delayRight);
        const auto nLeft = static_cast<int32_t>(wholeLeft);
        const auto nRight = static_cast<int32_t>(wholeRight);
        float left;
        float right;
        if (spline)
        {
            left = mDelayLeft.ReadSpline5(nLeft, delayLeft - wholeLeft);
            right = mDelayRight.ReadSpline5(nRight, delayRight - wholeRight);
        }
        else
        {
            left = mDelayLeft.ReadAllpass(nLeft, delayLeft - wholeLeft);
            right = mDelayRight.ReadAllpass(nRight, delayRight - wholeRight);
        }
        mDelayLeft.Write(inLeft[i]);
        mDelayRight.Write(inRight[i]);
        outLeft[i] = left;
        outRight[i] = right;
    }
    return true;
}

} // namespace Orvanta::dsp
