#include "effects/modulation/Wow.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalCosine.h"
#include "dsp/ScratchBuffers.h"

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

// A raised cosine of the phase, 0 to 2, from the rational cosine of (phase - pi).
float RaisedCosine(float phase)
{
    const float t = (phase - kPi) * (phase - kPi);
    return 1.0f - CosOfSquaredAngle(t);
}

} // namespace

Wow::Wow(std::string name)
    : UnitModule(std::move(name), 2, 2,
                 std::vector<ModuleParam>{
                     ModuleParam("Amount", MappingTools::kExponentialMapping, 0.0f, 1.0f, 4.0f),
                     ModuleParam("Degradation", MappingTools::kLinearMapping, 0.0f, 1.0f, 0.0f),
                     ModuleParam("StereoOffset", 2, 0.0f, 1.0f),
                 })
{
}

void Wow::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mMaxDelay = sampleRate;
    mNoiseScale = std::sqrt(mInvSampleRate);

    const int32_t size = static_cast<int32_t>(sampleRate) + 5;
    mDelayLeft.SetSize(size);
    mDelayRight.SetSize(size);

    float* buffers[3];
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers, 3);
    mLeftCurve = buffers[0];
    mDepth = buffers[1];
    mRightCurve = buffers[2];

    // One-pole low-pass at 10 Hz for the noise wander.
    const float c = std::tan(mInvSampleRate * 31.415928f);
    mNoiseB0 = c / (c + 1.0f);
    mNoiseA1 = (c - 1.0f) / (c + 1.0f);

    for (SmootherLPF* smoother : {&mAmountSmoother, &mOffsetSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
    mDegradationSmoother.mSampleRate = sampleRate;
    mDegradationSmoother.mRange = 1.0f;
    mDegradationSmoother.UpdateStep();
}

void Wow::ResetState(bool)
{
    mDelayLeft.Reset();
    mDelayRight.Reset();
    mNoiseState = 0.0f;
    mPhaseLeft = mRandomStartPhase ? static_cast<float>(mRandom.Next()) * 1.4629181e-9f : 0.0f;
}

bool Wow::UpdateParameters(ProcessContext& context)
{
    if (context.mNumFrames > mBlockSize)
        return false;
    if (mFirstBlock)
    {
        mAmountSmoother.Reset(mParameters[kAmount].GetMappedValue());
        mDegradationSmoother.Reset(mParameters[kDegradation].GetMappedValue());
        mStereoOffsetOn = mParameters[kStereoOffset].GetMappedValue() > 0.5f;
        mOffsetSmoother.Reset(mStereoOffsetOn ? 1.0f : 0.0f);
    }
    if (IsParameterChanged(kStereoOffset))
        mStereoOffsetOn = mParameters[kStereoOffset].GetNormalizedValue() > 0.5f;
    mOffsetSmoother.SetTarget(mStereoOffsetOn ? 1.0f : 0.0f);
    mAmountSmoother.SetTarget(mParameters[kAmount].GetMappedValue());
    mDegradationSmoother.SetTarget(mParameters[kDegradation].GetMappedValue());
    ComputeCurves(context.mNumFrames);
    return true;
}

void Wow::ComputeCurves(uint32_t frames)
{
    // The swing rate, 0.7 to 0.98 Hz, is drawn anew every block.
    const float u = static_cast<float>(mRandom.Next()) * 2.3283064e-10f;
    const float a = std::pow(u, 1.25f);
    const float step = (a * 1.7592919f + 4.3982296f) * mInvSampleRate;

    mAmountSmoother.Process(mDepth, frames);
    for (uint32_t i = 0; i < frames; ++i)
        mDepth[i] *= 0.025f;

    for (uint32_t i = 0; i < frames; ++i)
    {
        const float cycles = (step + mPhaseLeft) * kInvTwoPi;
        mPhaseLeft = (cycles - std::trunc(cycles)) * kTwoPi;
        const float swingLeft = RaisedCosine(mPhaseLeft);
        float swingRight = swingLeft;
        if (mStereoOffsetOn || mOffsetSmoother.IsMoving())
        {
            const float offset = mOffsetSmoother.Next();
            const float rightCycles = offset * kInvTwoPi + cycles;
            mPhaseRight = (rightCycles - std::trunc(rightCycles)) * kTwoPi;
            swingRight = RaisedCosine(mPhaseRight);
        }

        const float h = (static_cast<float>(mRandom.Next()) * 3.958121e-10f - 0.85f) * mNoiseScale;
        const float x = ((0.85f - h) * 17.0f * mInvSampleRate + h) * mNoiseB0;
        const float noise = x + mNoiseState;
        mNoiseState = x - noise * mNoiseA1;

        const float degradation = mDegradationSmoother.Next();
        const float wander = degradation * noise * 5.0f;
        mLeftCurve[i] = (swingLeft * mDepth[i] + wander) * mSampleRate + 1.0f;
        mRightCurve[i] = (swingRight * mDepth[i] + wander) * mSampleRate + 1.0f;
    }
}

bool Wow::Process(ProcessContext& context)
{
    StereoIO io;
    if (!GetStereoIO(context, io))
        return true;
    const auto [inLeft, inRight, outLeft, outRight] = io;

    auto clampDelay = [this](float delay) {
        if (!(delay >= 1.0f))
            return 1.0f; // below 1, or not a number
        return delay > mMaxDelay ? mMaxDelay : delay;
    };
    for (uint32_t i = 0; i < context.mNumFrames; ++i)
    {
        const float delayLeft = clampDelay(mLeftCurve[i]);
        const float delayRight = clampDelay(mRightCurve[i]);
        const float wholeLeft = std::floor(delayLeft);
        const float wholeRight = std::floor(delayRight);
        const float left = mDelayLeft.ReadAllpass(static_cast<int32_t>(wholeLeft), delayLeft - wholeLeft);
        const float right = mDelayRight.ReadAllpass(static_cast<int32_t>(wholeRight), delayRight - wholeRight);
        mDelayLeft.Write(inLeft[i]);
        mDelayRight.Write(inRight[i]);
        outLeft[i] = left;
        outRight[i] = right;
    }
    return true;
}

} // namespace Orvanta::dsp
