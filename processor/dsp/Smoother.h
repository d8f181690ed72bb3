#pragma once
// Parameter smoothers: a current value moving toward a target, one call at a
// time (Next) or one block at a time (Process, one value per sample, equal to
// as many Next calls up to float rounding). Owners write time, sampleRate and
// stepsPerCall, call UpdateStep, Reset on their first block, SetTarget when
// the parameter changed, and read in Process.

#include "simd/Block.h"

#include <cstdint>

namespace Orvanta::dsp
{

template <typename T>
class Smoother
{
public:
    Smoother() = default;
    Smoother(const Smoother&) = default;
    Smoother& operator=(const Smoother&) = default;
    virtual ~Smoother() = default;

    virtual float Next() = 0;
    virtual void SetTarget(float target) { mTarget = static_cast<T>(target); }
    virtual void Set(float current, float target)
    {
        mCurrent = static_cast<T>(current);
        mTarget = static_cast<T>(target);
    }
    virtual void Reset(float value) { mTarget = mCurrent = static_cast<T>(value); }
    virtual void UpdateStep() = 0;

    T GetTarget() const { return mTarget; }
    T GetCurrent() const { return mCurrent; }
    bool IsMoving() const { return mCurrent != mTarget; }

protected:
    T mTarget = 0;
    T mCurrent = 0;
};

// Linear ramp with a fixed slew: a full range change takes mTime seconds.
class SmootherSRL : public Smoother<float>
{
public:
    explicit SmootherSRL(float time);

    float Next() override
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
    void UpdateStep() override;
    // count samples, identical to count Next calls with one step per call;
    // shorter blocks than 4 write nothing.
    void Process(float* out, uint32_t count)
    {
        if (count >= 4 && mCurrent == mTarget)
        {
            simd::FillBlock(out, mTarget, count);
            return;
        }
        ProcessMoving(out, count);
    }

    float GetStep() const { return mStep; }

    float mTime;
    uint32_t mStepsPerCall = 1;
    float mSampleRate = 0.0f;
    float mRange = 1.0f;

private:
    void ProcessMoving(float* out, uint32_t count);

    float mStep = 0.0f;
};

// One-pole exponential approach: after mTime seconds e^-5 of the distance is left.
class SmootherLPF : public Smoother<double>
{
public:
    explicit SmootherLPF(double time);

    float Next() override;
    void SetTarget(float target) override;
    void UpdateStep() override;
    // The closed form of count Next calls; shorter blocks than 4 write nothing.
    void Process(float* out, uint32_t count)
    {
        if (count >= 4)
            ProcessApproach(out, count);
    }

    double GetPole() const { return 1.0 - mOneMinusPole; }

    double mTime;
    uint32_t mStepsPerCall = 1;
    double mSampleRate = 0.0;

protected:
    static double SnapDistance(double target);
    // count samples of the approach toward mTarget from mCurrent.
    void ProcessApproach(float* out, uint32_t count)
    {
        if (mCurrent == mTarget)
        {
            simd::FillBlock(out, static_cast<float>(mTarget), count);
            return;
        }
        ProcessMovingApproach(out, count);
    }
    void ProcessMovingApproach(float* out, uint32_t count);

    double mOneMinusPole = 0.0;
    double mInvOneMinusPole = 0.0;
    double mPole4 = 0.0;
    double mThreshold = 1e-12;
};

// A one-pole filter following a linear ramp of each new target spread over
// mInterpSteps samples (the owner's block size).
class SmootherInterpLPF : public SmootherLPF
{
public:
    SmootherInterpLPF();

    float Next() override;
    void SetTarget(float target) override;
    void Set(float current, float target) override;
    void Reset(float value) override;
    void Process(float* out, uint32_t count)
    {
        if (count >= 4 && mCounter >= mInterpSteps - 1 && mCurrent == mTarget)
        {
            mInterpTarget = mTarget;
            simd::FillBlock(out, static_cast<float>(mTarget), count);
            return;
        }
        ProcessMoving(out, count);
    }

    // N; UpdateStep is not needed after changing it.
    void SetInterpolationSteps(uint32_t steps);
    uint32_t GetInterpolationSteps() const { return mInterpSteps; }
    double GetInterpolationTarget() const { return mInterpTarget; }

private:
    void ProcessMoving(float* out, uint32_t count);

    uint32_t mInterpSteps = 1;
    double mInvInterpSteps = 1.0;
    uint32_t mCounter = 0;
    double mIncrement = 0.0;
    double mInterpTarget = 0.0;
};

// count values of a smoother: one Process call from four values up, Next
// call by call below that (where Process writes nothing).
template <typename SmootherType>
void RenderValues(SmootherType& smoother, float* out, uint32_t count)
{
    if (count >= 4)
    {
        smoother.Process(out, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = smoother.Next();
}

// count values of a smoother, one Next call each, for owners that want the
// stepped values rather than the block form.
template <typename SmootherType>
void StepValues(SmootherType& smoother, float* out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = smoother.Next();
}

} // namespace Orvanta::dsp
