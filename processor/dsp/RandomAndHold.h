#pragma once
// Random-and-hold: at each cycle start of the generator a new random value is
// drawn within a distance of the present one, optionally delayed by a random
// share of a cycle (jitter), and the output glides to it. Inputs: 0 rate,
// 1 "Scale", 2 "Smooth", 3 "Jitter", 4 "Distance"; output 0.

#include "dsp/IGenerator.h"
#include "dsp/XorShift32.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class RandomAndHold : public IGenerator
{
public:
    enum Parameter : uint32_t
    {
        kScale = kGeneratorParameterCount,
        kSmooth,
        kUnipolar,
        kJitter,
        kDistance,
        kGateOut,
        kRandomAndHoldParameterCount
    };
    static constexpr uint32_t kParameterCount = kRandomAndHoldParameterCount;

    explicit RandomAndHold(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    void ResetPhase() override;
    bool Generate(ProcessContext& context) override;

    // The present rate in Hz (a synced length converted at the present tempo).
    float FrequencyHz() const { return CurrentFrequencyHz(); }
    void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }

    float GetTarget() const { return mTarget; }
    float GetCurrentValue() const { return mCurrent; }

private:
    // The next target for a present value b and the distance.
    float DrawTarget(float b);

    float mScaleValue = 1.0f;
    float mSmoothValue = 0.0f;
    float mInvSmooth = 0.0f;
    bool mUnipolar = false;
    float mJitterValue = 0.0f;
    float mInvJitter = 0.0f;
    float mDistanceValue = 1.0f;
    float mPreviousU = 0.0f;
    float mInvPreviousU = 0.0f;
    float mU = 0.0f;
    float mUDifference = 0.0f;
    float mJitterPosition = 0.0f;
    bool mWaitingForJitter = false;
    bool mNewValuePending = false;
    float mRandomSampleRate = 0.0f;
    float mInvSampleRate = 0.0f;
    float mRatePerStep = 0.0f;
    float mInvRatePerStep = 0.0f;
    float mStepsPerCall = 1.0f;
    float mTarget = 0.0f;
    float mStart = 0.0f;
    float mCurrent = 0.0f;
    float mGlidePosition = 1.0f;
    bool mAfterReset = false;
    bool mSkipGlide = false;
    XorShift32 mRandom;
};

} // namespace Orvanta::dsp
