#include "dsp/Smoother.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Orvanta::dsp
{

namespace
{

// Four samples from two pairs of double lanes, each rounded to float.
void StoreGroup(float* out, simd::native_double2 first, simd::native_double2 second)
{
    const simd::native_float2 low = __builtin_convertvector(first, simd::native_float2);
    const simd::native_float2 high = __builtin_convertvector(second, simd::native_float2);
    std::memcpy(out, &low, sizeof(low));
    std::memcpy(out + 2, &high, sizeof(high));
}

} // namespace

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

void SmootherSRL::ProcessMoving(float* out, uint32_t count)
{
    if (count < 4)
        return;
    if (mCurrent == mTarget)
    {
        simd::FillBlock(out, mTarget, count);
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
        for (uint32_t i = 0; i < count; ++i)
        {
            current += step;
            out[i] = current;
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

void SmootherLPF::ProcessMovingApproach(float* out, uint32_t count)
{
    if (count == 0)
        return;
    const double target = mTarget;
    const float targetValue = static_cast<float>(target);
    const double pole = 1.0 - mOneMinusPole;
    const double pole4 = mPole4;
    // Next snaps once the step would fall below the threshold, i.e. once the
    // distance left after the step is below threshold * p / (1 - p).
    const double snap = mThreshold * pole * mInvOneMinusPole;
    const double start = mCurrent - target;
    // Four running distances, one per sample of a group; each only shrinks,
    // so a snapped lane stays snapped.
    double d0 = start * pole;
    double d1 = start * pole * pole;
    double d2 = start * pole * pole * pole;
    double d3 = start * pole4;
    const uint32_t whole = count & ~3u;
    double lastDistance = d3;
    uint32_t i = 0;
    // Two lanes of doubles per pair of samples: a lane within snap of the
    // target writes the target, any other the target plus its distance.
    const simd::native_double2 targets = {target, target};
    const simd::native_double2 above = {snap, snap};
    const simd::native_double2 below = -above;
    const simd::native_double2 pole4s = {pole4, pole4};
    simd::native_double2 first = {d0, d1};
    simd::native_double2 second = {d2, d3};
    // The distances of the block's last group, by the same products: when
    // none of them snaps, no earlier one does (they only shrink).
    simd::native_double2 lastFirst = first;
    simd::native_double2 lastSecond = second;
    for (uint32_t g = 4; g < count; g += 4)
    {
        lastFirst *= pole4s;
        lastSecond *= pole4s;
    }
    const simd::native_long2 snapsLast = ((lastFirst < above) & (below < lastFirst)) |
                                         ((lastSecond < above) & (below < lastSecond));
    if (pole4 <= 1.0 && (snapsLast[0] | snapsLast[1]) == 0)
    {
        for (; i < whole; i += 4)
        {
            StoreGroup(out + i, targets + first, targets + second);
            lastDistance = second[1];
            first *= pole4s;
            second *= pole4s;
        }
        const double tail[4] = {first[0], first[1], second[0], second[1]};
        for (uint32_t j = 0; i < count; ++i, ++j)
        {
            out[i] = static_cast<float>(target + tail[j]);
            lastDistance = tail[j];
        }
        mCurrent = target + lastDistance;
        return;
    }
    for (; i < whole; i += 4)
    {
        const simd::native_long2 snapFirst = (first < above) & (below < first);
        const simd::native_long2 snapSecond = (second < above) & (below < second);
        if ((snapFirst[0] & snapFirst[1] & snapSecond[0] & snapSecond[1]) != 0)
        {
            // Every lane only shrinks: settled for the rest of the block.
            simd::FillBlock(out + i, targetValue, count - i);
            mCurrent = target;
            return;
        }
        StoreGroup(out + i, snapFirst ? targets : targets + first, snapSecond ? targets : targets + second);
        lastDistance = second[1];
        first *= pole4s;
        second *= pole4s;
    }
    const double tail[4] = {first[0], first[1], second[0], second[1]};
    for (uint32_t j = 0; i < count; ++i, ++j)
    {
        out[i] = std::fabs(tail[j]) < snap ? targetValue : static_cast<float>(target + tail[j]);
        lastDistance = tail[j];
    }
    mCurrent = std::fabs(lastDistance) < snap ? target : target + lastDistance;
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

void SmootherInterpLPF::ProcessMoving(float* out, uint32_t count)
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
