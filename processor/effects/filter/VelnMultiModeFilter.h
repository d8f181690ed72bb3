#pragma once
// The second model of the voice filter: a two-pole state-variable filter run
// in two half-steps per sample with saturating feedback, a morph from low-pass
// through notch to high-pass, a crossfade to band-pass, audio-rate exponential
// FM, a small per-block drift of resonance and FM pitch, a raised second
// half-step above 5 kHz and a faint output colouring that moves at 50 Hz.
//
// "Cutoff" is read in hertz: owners re-range it before use.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class VelnMultiModeFilter : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 6;
    enum Parameter : uint32_t
    {
        kCutoff = 0,
        kResonance,
        kMultiMode,
        kBandPassSwitch,
        kStereo,
        kFMAmount,
    };

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputCutoffModulation,
        kInputResonanceModulation,
        kInputFMAmountModulation,
        kInputMultiModeModulation,
        kInputFM,
        kInputCount,
    };

    // The noise state every reset starts from.
    static constexpr uint32_t kNoiseSeed = 396806149u;

    explicit VelnMultiModeFilter(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    uint32_t GetChannelCount() const { return mChannelCount; }

private:
    struct ChannelState
    {
        float mA = 0.0f;
        float mB = 0.0f;
        float mPreviousInput = 0.0f;
        float mPreviousOutput = 0.0f;
    };

    void ComputeCoefficients(uint32_t n);

    float mInvSampleRate = 1.0f;
    float mSampleRate = 1.0f;

    ChannelState mChannels[2];

    double mPhase50 = 0.0;
    float mStep50 = 0.0f;
    float mTwoCos50 = 2.0f;
    uint32_t mNoise = kNoiseSeed;

    SmootherInterpLPF mMorphSmoother;
    SmootherInterpLPF mResonanceSmoother;
    SmootherInterpLPF mCutoffSmoother;
    SmootherInterpLPF mBandPassSmoother;

    uint32_t mChannelCount = 2;

    AlignedVector<float> mScratch;
    float* mMorph = nullptr;
    float* mResonance = nullptr;
    float* mWarped = nullptr;
    float* mBandPass = nullptr;
    float* mDamping = nullptr;
    float* mA1 = nullptr;
    float* mA2 = nullptr;
    float* mB1 = nullptr;
    float* mB2 = nullptr;
    float* mSine50 = nullptr;
    float* mShift = nullptr;

    uint32_t mBlockSize = 0;
    float mFMAmount = 0.0f;
    float mLowestCutoff = 0.0f;
    float mHighestCutoff = 1.0f;
};

} // namespace Orvanta::dsp
