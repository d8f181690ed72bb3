#pragma once
// Double-precision glide of the tape echo's delay: a one-pole approach that
// lands exactly on the target once the distance left is below its first step.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orvanta::dsp
{

class SpaceEchoSmootherDouble
{
public:
    SpaceEchoSmootherDouble() = default;
    SpaceEchoSmootherDouble(const SpaceEchoSmootherDouble&) = default;
    SpaceEchoSmootherDouble& operator=(const SpaceEchoSmootherDouble&) = default;
    virtual ~SpaceEchoSmootherDouble() = default;

    virtual double Next() = 0;
    virtual void SetTarget(double target) { mTarget = target; }
    virtual void UpdateStep() = 0;

    double mTarget = 0.0;
    double mCurrent = 0.0;
    double mTime = 1e-12;
    int32_t mStepsPerCall = 1;
    double mSampleRate = 0.0;
};

class SpaceEchoSmootherLPFDouble : public SpaceEchoSmootherDouble
{
public:
    static constexpr double kMinTime = 9.99999996e-13;

    explicit SpaceEchoSmootherLPFDouble(double time = kMinTime) { mTime = std::max(time, kMinTime); }
    SpaceEchoSmootherLPFDouble(const SpaceEchoSmootherLPFDouble&) = default;
    SpaceEchoSmootherLPFDouble& operator=(const SpaceEchoSmootherLPFDouble&) = default;

    void UpdateStep() override { mCoefficient = 1.0 - std::exp(-5.0 * mStepsPerCall / (mSampleRate * mTime)); }

    // The snap distance becomes the size of the first step toward the new target.
    void SetTarget(double target) override
    {
        if (target == mTarget)
            return;
        mTarget = target;
        const double first =
            std::fabs(mCurrent - target) >= mSnapThreshold ? mCurrent + (target - mCurrent) * mCoefficient : target;
        mSnapThreshold = std::max(std::fabs(first - mCurrent), 1e-6);
    }

    double Next() override
    {
        if (std::fabs(mCurrent - mTarget) >= mSnapThreshold)
            mCurrent += (mTarget - mCurrent) * mCoefficient;
        else
            mCurrent = mTarget;
        return mCurrent;
    }

    double mCoefficient = 0.0;
    double mSnapThreshold = 1e-6;
};

} // namespace Orvanta::dsp
