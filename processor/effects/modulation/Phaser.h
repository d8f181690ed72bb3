#pragma once
// Stereo phaser: 2 to 12 first-order all-pass stages per channel with
// feedback around the chain and a level compensation against feedback; the
// sweep LFO moves the stages' break frequency in the normalized domain, the
// right channel's LFO output leading by up to 180 degrees. Inputs: 0 left,
// 1 right, 2 "Gain" modulation, 3 LFO rate, 4 "Feedback" modulation, 5 direct
// break-frequency modulation.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "effects/modulation/LFOContainer.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Phaser : public LFOContainer
{
public:
    enum OwnParameter : uint32_t
    {
        kGain = 0,
        kFreq,
        kNPoles,
        kFeedback,
        kLFOAmount,
        kStereo,
        kLFOWaveform,
        kOwnParameterCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputGain,
        kInputRate,
        kInputFeedback,
        kInputFreq,
        kPhaserInputCount
    };

    static constexpr uint32_t kMaxStages = 12;

    explicit Phaser(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    struct Channel
    {
        std::array<float, kMaxStages> mPrevious{};
        std::array<float, kMaxStages> mCurrent{};
        float mPreviousLoopInput = 0.0f;
    };

    float Coefficient(float breakRadians) const
    {
        return (mTwoSampleRate - breakRadians) / (mTwoSampleRate + breakRadians);
    }
    void ClearStages();
    void RunChannel(Channel& channel, const float* in, float* out, const float* coefficients, uint32_t n);

    float mSampleRate = 48000.0f;
    float mTwoSampleRate = 96000.0f;
    float mBreakRadians = 0.0f;
    float mRestingCoefficient = 0.0f;
    uint32_t mStageCount = 2;
    float mHalfAmount = 0.0f;
    bool mLFOActive = false;
    int32_t mWaveform = 0;
    std::array<Channel, 2> mChannels;
    SmootherInterpLPF mFeedbackSmoother;
    SmootherInterpLPF mGainSmoother;
    std::array<SmootherSRL, 2> mCoefficientSmoothers{SmootherSRL(0.01f), SmootherSRL(0.01f)};

    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    float* mFeedback = nullptr;
    float* mCompensation = nullptr;
    float* mGainArray = nullptr;
    float* mNormalization = nullptr;
    std::array<float*, 2> mCoefficients{};
    std::array<float*, 2> mLFOOutputs{};
};

} // namespace Orvanta::dsp
