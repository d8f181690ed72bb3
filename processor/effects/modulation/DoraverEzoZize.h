#pragma once
// Analog flanger around a 256-stage bucket-brigade delay: a voltage-controlled
// clock swept by the LFO and a manual offset, the BBD with regeneration
// through a soft nonlinearity, band-limited reconstruction of the BBD's
// output steps, and the circuit's input and output filters.
// Inputs: 0 left, 1 right, 2 "MixWet" modulation, 3 "ManualRange" modulation.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "effects/modulation/FilterSection.h"
#include "effects/modulation/LFOContainer.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class DoraverEzoZize : public LFOContainer
{
public:
    enum OwnParameter : uint32_t
    {
        kMixWet = 0,
        kRegen,
        kAutoRateUnSync,
        kAutoRateSync,
        kAutoSync,
        kAutoDepth,
        kManualRange,
        kReverseMod,
        kStereoInputMix,
        kOwnParameterCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputMixWet,
        kInputManualRange,
    };

    static constexpr uint32_t kStageCount = 256;

    explicit DoraverEzoZize(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    // The BBD clock in Hz for a control voltage.
    static float ClockFrequency(float voltage);

    struct BucketBrigade
    {
        std::array<float, kStageCount> mStages{};
        float mTickPhase = 0.0f;
        float mLastInput = 0.0f;
        // The last three values out of the line, newest first.
        float mNewest = 0.0f;
        float mMiddle = 0.0f;
        float mOldest = 0.0f;
        uint32_t mIndex = 0;
    };
    struct ChannelState
    {
        FilterSection<2>::State mInput{};
        FilterSection<1>::State mReconstruction{};
        FilterSection<3>::State mPostA{};
        FilterSection<3>::State mPostB{};
        FilterSection<1>::State mOutputHighPass{};
        FilterSection<1>::State mFeedbackHighPass1{};
        FilterSection<1>::State mFeedbackHighPass2{};
        FilterSection<1>::State mFeedbackLowPass{};
        float mRegeneration = 0.0f;
    };

    float RunBucketBrigade(uint32_t channel, float x, float clock);

    FilterSection<1> mOutputHighPass;
    FilterSection<1> mFeedbackHighPass1;
    FilterSection<1> mFeedbackHighPass2;
    FilterSection<1> mFeedbackLowPass;
    FilterSection<2> mInputFilter;
    FilterSection<3> mPostA;
    FilterSection<3> mPostB;
    FilterSection<1> mReconstruction;
    std::array<ChannelState, 2> mChannels;

    float mSampleRate = 48000.0f;
    float mUnsyncedRate = 0.5f;
    float mAutoDepth = 0.0f;
    float mManualRange = 0.0f;
    float mRegen = 0.0f;

    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    std::array<float*, 2> mInputs{};
    std::array<float*, 2> mFiltered{};
    std::array<float*, 2> mLFOValues{};
    std::array<float*, 2> mVoltages{};
    float* mDry = nullptr;
    float* mWet = nullptr;
    float* mInputMix = nullptr;

    std::array<BucketBrigade, 2> mLines;
    std::array<SmootherSRL, 2> mVoltageSmoothers{SmootherSRL(0.01f), SmootherSRL(0.01f)};
    SmootherInterpLPF mMixSmoother;
    SmootherSRL mInputMixSmoother{0.01f};
};

} // namespace Orvanta::dsp
