#include "dsp/Smoother.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Orvanta::dsp
{

// SmootherSRL

SmootherSRL::SmootherSRL(float time)
    : mTime(std::max(time, 1e-12f))
{
}

void SmootherSRL::UpdateStep()
{
    // The rate-time product in single precision, the rest in double.
    const float samples = mSampleRate * mTime;
    mStep = static_cast<float>(static_cast<double>(mRange) * mStepsPerCall / static_cast<double>(samples));
}

float SmootherSRL::Next()
{
    if (mCurrent == mTarget)
        return mCurrent;
    const float distance = mTarget - mCurrent;
    if (distance > mStep)
        mCurrent += mStep;
    else if (distance > -mStep)
        mCurrent = mTarget;
    else
        mCurrent -= mStep;
    return mCurrent;
}

void SmootherSRL::Process(float* out, uint32_t count)
{
    if (count < 4)
        return;
    if (mCurrent == mTarget)
    {
        std::fill(out, out + count, mTarget);
        return;
    }
    const float distance = std::fabs(mTarget - mCurrent);
    const float step = mTarget > mCurrent ? mStep : -mStep;
    // When the block cannot reach the target no sample is compared; the slack
    // covers the rounding of the running sum.
    const float slack = static_cast<float>(count) * FLT_EPSILON * std::max(std::fabs(mCurrent), std::fabs(mTarget));
    if (distance > static_cast<float>(count + 1) * mStep + slack)
    {
        float current = mCurrent;
        for (uint32_t i = 0; i < count; i += 4)
        {
            const uint32_t group = std::min(4u, count - i);
            for (uint32_t j = 0; j < group; ++j)
            {
                current += step;
                out[i + j] = current;
            }
        }
        mCurrent = current;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Next();
}

// SmootherLPF

SmootherLPF::SmootherLPF(double time)
    : mTime(time)
{
}

double SmootherLPF::SnapDistance(double target)
{
    return std::max(std::fabs(target) * 1e-12, 1e-20);
}

void SmootherLPF::UpdateStep()
{
    const double pole = std::exp(-5.0 * mStepsPerCall / (mSampleRate * mTime));
    mOneMinusPole = 1.0 - pole;
    mInvOneMinusPole = 1.0 / mOneMinusPole;
    mPole4 = pole * pole * pole * pole;
}

float SmootherLPF::Next()
{
    const double change = (mTarget - mCurrent) * mOneMinusPole;
    if (std::fabs(change) >= mThreshold)
        mCurrent += change;
    else
        mCurrent = mTarget;
    return static_cast<float>(mCurrent);
}

void SmootherLPF::SetTarget(float target)
{
    const double value = target;
    if (value == mTarget)
        return;
    mTarget = value;
    mThreshold = SnapDistance(value);
}

void SmootherLPF::Process(float* out, uint32_t count)
{
    if (count < 4)
        return;
    ProcessApproach(out, count);
}

void SmootherLPF::ProcessApproach(float* out, uint32_t count)
{
    if (count == 0)
        return;
    const float target = static_cast<float>(mTarget);
    if (mCurrent == mTarget)
    {
        std::fill(out, out + count, target);
        return;
    }
    const double pole = 1.0 - mOneMinusPole;
    // Next snaps once the step would fall below the threshold, i.e. once the
    // distance left after the step is below threshold * p / (1 - p).
    const double snap = mThreshold * pole * mInvOneMinusPole;
    const double start = mCurrent - mTarget;
    double distances[4] = {start * pole, start * pole * pole, start * pole * pole * pole, start * mPole4};
    double last = mCurrent;
    for (uint32_t i = 0; i < count; i += 4)
    {
        const uint32_t group = std::min(4u, count - i);
        for (uint32_t j = 0; j < group; ++j)
        {
            if (std::fabs(distances[j]) < snap)
            {
                out[i + j] = target;
                last = mTarget;
            }
            else
            {
                last = mTarget + distances[j];
                out[i + j] = static_cast<float>(last);
            }
            distances[j] *= mPole4;
        }
    }
    mCurrent = last;
}

// SmootherInterpLPF

SmootherInterpLPF::SmootherInterpLPF()
    : SmootherLPF(0.01)
{
}

void SmootherInterpLPF::SetInterpolationSteps(uint32_t steps)
{
    mInterpSteps = std::max(steps, 1u);
    mInvInterpSteps = 1.0 / mInterpSteps;
    mCounter = std::min(mCounter, mInterpSteps - 1);
}

float SmootherInterpLPF::Next()
{
    if (mCounter < mInterpSteps - 1)
    {
        ++mCounter;
        mInterpTarget += mIncrement;
    }
    else
    {
        mInterpTarget = mTarget;
    }
    const double change = (mInterpTarget - mCurrent) * mOneMinusPole;
    if (std::fabs(change) >= mThreshold)
        mCurrent += change;
    else
        mCurrent = mInterpTarget;
    return static_cast<float>(mCurrent);
}

void SmootherInterpLPF::SetTarget(float target)
{
    const double value = target;
    if (value == mInterpTarget)
        return;
    mTarget = value;
    mCounter = 0;
    mIncrement = (value - mInterpTarget) * mInvInterpSteps;
    mThreshold = SnapDistance(value);
}

void SmootherInterpLPF::Set(float current, float target)
{
    mCurrent = mInterpTarget = current;
    if (current == target)
    {
        mTarget = current;
        mCounter = mInterpSteps - 1;
        mIncrement = 0.0;
        return;
    }
    mTarget = target;
    mCounter = 0;
    mIncrement = (static_cast<double>(target) - current) * mInvInterpSteps;
    mThreshold = SnapDistance(target);
}

void SmootherInterpLPF::Reset(float value)
{
    mIncrement = 0.0;
    mCounter = mInterpSteps - 1;
    mInterpTarget = value;
    mTarget = mCurrent = value;
}

void SmootherInterpLPF::Process(float* out, uint32_t count)
{
    if (count < 4)
        return;
    const bool spreading = mCounter < mInterpSteps - 1;
    if (!spreading)
    {
        mInterpTarget = mTarget;
        ProcessApproach(out, count);
        return;
    }
    // Samples 1..remaining follow the ramp x_k = r + k * o; the filter's exact
    // response to a ramp is y_k = x_k - L + C * p^k with the steady lag L.
    const uint32_t remaining = mInterpSteps - mCounter;
    const uint32_t rampCount = std::min(count, remaining);
    const double pole = 1.0 - mOneMinusPole;
    const double snap = mThreshold * pole * mInvOneMinusPole;
    const double ramp = mInterpTarget;
    const double increment = mIncrement;
    const double lag = pole * increment * mInvOneMinusPole;
    const double offset = mCurrent - ramp + lag;
    double decay = 1.0;
    double last = mCurrent;
    for (uint32_t k = 1; k <= rampCount; ++k)
    {
        decay *= pole;
        const double input = k == remaining ? mTarget : ramp + k * increment;
        const double deviation = offset * decay - lag;
        last = std::fabs(deviation) < snap ? input : input + deviation;
        out[k - 1] = static_cast<float>(last);
    }
    mCurrent = last;
    if (rampCount == remaining)
    {
        mCounter = mInterpSteps - 1;
        mInterpTarget = mTarget;
        ProcessApproach(out + rampCount, count - rampCount);
    }
    else
    {
        mCounter += rampCount;
        mInterpTarget = ramp + rampCount * increment;
    }
}

} // namespace Orvanta::dsp
