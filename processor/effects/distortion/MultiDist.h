#pragma once
// Drives a mono or stereo signal into one of sixteen static curves, with a
// smoothed drive in dB, gain-staging trims, an output gain, loudness
// compensation that follows the drive, optional antiderivative anti-aliasing,
// optional 2x oversampling and an optional feedback send and return.
//
// Inputs: 0, 1 audio; 2 modulation of "Drive"; 3, 4 feedback return.
// Outputs: 0, 1 audio; 2, 3 feedback send (the shaped signal before the gains).

#include "dsp/AlignedAllocator.h"
#include "dsp/Oversampler.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class MultiDist : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 10;
    enum Parameter : uint32_t
    {
        kStereo = 0,
        kDistType = 1,
        kDrive = 2,
        kOutputGain = 3,
        kAutoComp = 4,
        kConfFeedbackOn = 5,
        kConfGainStagingIn = 6,
        kConfGainStagingOut = 7,
        kConfAntiAl = 8,
        kConfUpsamp = 9,
    };

    explicit MultiDist(std::string name);

    // The curves "DistType" offers, in position order (each below 16).
    void SetAvailableTypes(const std::vector<uint32_t>& curves);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    uint32_t GetChannelCount() const { return mChannelCount; }
    uint32_t GetCurve() const { return mCurve; }
    // Position of a curve in the offered list, -1 when not offered.
    float GetCurvePosition(uint32_t curve) const { return curve < 16 ? mCurvePositions[curve] : -1.0f; }
    float GetCompensationGain() const { return mCompensationGain; }

private:
    // The offered curve at a "DistType" position (clamped to the list).
    uint32_t CurveAtPosition(float position) const;
    void RecomputeAntiderivatives();

    // 10^(dB / 20) of the last value asked for, kept until the value changes.
    struct LinearCache
    {
        float ToLinear(float decibels);

        float mDecibels = std::numeric_limits<float>::quiet_NaN();
        float mLinear = 1.0f;
    };

    uint32_t mChannelCount = 1;
    uint32_t mCurve = 1;
    std::vector<uint32_t> mCurves;
    std::array<float, 16> mCurvePositions{};
    bool mOversampling = false;
    bool mAntiAliasing = false;
    bool mFeedback = false;
    bool mCompensation = true;
    float mGainStagingIn = 0.0f;
    float mGainStagingOut = 0.0f;
    SmootherInterpLPF mDriveSmoother;
    SmootherInterpLPF mOutputGainSmoother;
    float mCompensationGain = 1.0f;
    LinearCache mOutputGainTarget;
    LinearCache mCompensationTarget;
    std::array<float, 2> mLastInput{};
    std::array<float, 2> mLastAntiderivative{};
    std::array<Oversampler, 2> mOversamplers{Oversampler(2), Oversampler(2)};

    // Drive (dB), pre-curve work, output gain and compensation ramp, each
    // mBlockLength floats, then the oversampled buffer of 2 * mBlockLength,
    // then the drive as linear gain (mBlockLength).
    AlignedVector<float> mScratch;
    uint32_t mBlockSize = 0;
    uint32_t mBlockLength = 0;
};

} // namespace Orvanta::dsp
