#pragma once
// Reduces a stereo signal in time and amplitude: holds (or slews towards)
// input samples at a lower, optionally jittered rate, quantises them to a
// fractional number of bits, optionally through a mu-law compander, and mixes
// the result with the dry input.
//
// Inputs: 0, 1 audio; 2 modulates "Wet", 3 "Bitdepth", 4 the rate, 5 "Jitter",
// 6 "Aliasing", 7 "Scale"; 8, 9 feedback return. Outputs: 0, 1 audio; 2, 3
// the crushed signal before the mix (feedback send).

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class BitCrusher : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 16;
    enum Parameter : uint32_t
    {
        kWet = 0,
        kBitdepth = 1,
        kDownsample = 2,
        kFrequency = 3,
        kStereoBC = 4,
        kAliasing = 5,
        kJitter = 6,
        kJitterRate = 7,
        kJitterMode = 8,
        kMode = 9,
        kScale = 10,
        kConfDownSample = 11,
        kConfAliasing = 12,
        kConfScale = 13,
        kConfFeedbackOn = 14,
        kInGainCompensated = 15,
    };
    enum Input : uint32_t
    {
        kWetInput = 2,
        kBitdepthInput = 3,
        kRateInput = 4,
        kJitterInput = 5,
        kAliasingInput = 6,
        kScaleInput = 7,
        kFeedbackReturn = 8,
    };
    static constexpr uint32_t kFeedbackSend = 2;

    // The jitter's random sequence starts from the clock.
    explicit BitCrusher(std::string name);
    // The jitter's random sequence starts from seed.
    BitCrusher(std::string name, uint32_t seed);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Samples per captured sample of a channel in the last block.
    float GetHoldPeriod(uint32_t channel) const { return mHoldPeriod[channel]; }
    float GetTargetRate() const { return mTargetRate; }

private:
    void UpdateAntiAliasCoefficients();
    void UpdateHoldPeriods();
    float CrushSample(float x, uint32_t channel);

    uint32_t mChannelCount = 2;
    float mSampleRate = 44100.0f;
    float mInvSampleRate = 1.0f / 44100.0f;
    float mDcB0 = 1.0f;
    float mDcC = 0.0f;
    float mHoldPeriod[2] = {1.0f, 1.0f};
    float mInvHoldPeriod[2] = {1.0f, 1.0f};
    float mQuantHalfLevels = 1.0f;
    float mQuantOffset = 0.0f;
    float mQuantStep = 1.0f;
    float mSilenceThreshold = 0.0f;
    float mLastBits = -1.0f;
    float mDcState[2] = {};
    float mPhase[2] = {};
    float mHeld[2] = {};
    float mSlope[2] = {};
    SmootherInterpLPF mWetSmoother;
    AlignedVector<float> mWetStorage;
    float* mWetBuffer = nullptr;
    uint32_t mBlockSize = 0;
    float mTargetRate = 1.0f;
    int32_t mHoldMode = 0;
    int32_t mRateMode = 0;
    float mAliasing = 0.0f;
    bool mAntiAliasOn = false;
    bool mScaleOn = false;
    bool mFeedbackOn = false;
    float mFilterA1 = 0.0f;
    float mFilterA2 = 0.0f;
    float mFilterA3 = 0.0f;
    float mFilterM0 = 0.0f;
    float mFilterM1 = 0.0f;
    float mFilterM2 = 1.0f;
    float mFilterIc1[2][2] = {};
    float mFilterIc2[2][2] = {};
    XorShift32 mRandom;
    float mRateOffset = 0.0f;
    float mJitter = 0.0f;
    float mJitterInterval = 441.0f;
    uint32_t mJitterCounter = 0;
    int32_t mJitterMode = 0;
    float mScale = 0.1f;
    float mScaleMin = 0.1f;
    float mInGain = 0.0f;
    float mOutGain = 0.0f;
};

} // namespace Orvanta::dsp
