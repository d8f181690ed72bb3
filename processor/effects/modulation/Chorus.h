#pragma once
// Modulated-delay chorus of one to three voices per channel: each voice is a
// fractional delay swept by its own control-rate LFO (the right channel uses
// that LFO's second output, 90 degrees ahead), with feedback of either
// polarity, a one-pole low-pass and high-pass in every voice and an
// equal-power dry/wet law. Inputs: 0 left, 1 right, 2 "DryWet" modulation,
// 3 LFO rate modulation, 4 "Feedback" modulation.

#include "dsp/AlignedAllocator.h"
#include "dsp/LFO.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/delay/DelayLineBase.h"
#include "effects/modulation/FilterSection.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Chorus : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kDryWet = 0,
        kDelay,
        kDepth,
        kFreq,
        kFeedback,
        kFBPolarity,
        kStereoMode,
        kVoices,
        kLFOShape,
        kMidiSync,
        kRateSyncedType,
        kRateSynced,
        kLPFfc,
        kHPFfc,
        kLPFOn,
        kHPFOn,
        kChorusParameterCount
    };
    static constexpr uint32_t kParameterCount = kChorusParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputDryWet,
        kInputRate,
        kInputFeedback,
        kInputCount
    };

    // The voices the chorus holds; a larger "Voices" value is limited to it.
    static constexpr uint32_t kMaxVoices = 3;

    explicit Chorus(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    uint32_t GetVoiceCount() const { return mVoiceCount; }

private:
    using OnePole = FilterSection<1>;
    static OnePole LowPass(float cutoff, float sampleRate);
    static OnePole HighPass(float cutoff, float sampleRate);

    float CentreDelaySamples();
    // Voice j of channel c over the block, added into mSum[c].
    void RunLine(uint32_t c, uint32_t j, uint32_t n);
    void SetVoiceCount(uint32_t voices);

    AlignedVector<float> mScratch;
    std::array<std::array<float*, 2>, kMaxVoices> mLFOOut{};
    float* mDryWet = nullptr;
    float* mDryGain = nullptr;
    float* mWetGain = nullptr;
    float* mCentre = nullptr;
    float* mDepthSamples = nullptr;
    float* mFeedbackGain = nullptr;
    // Each channel's input to the voices, and the voices' sum.
    float* mDry[2] = {};
    float* mSum[2] = {};
    uint32_t mBlockSize = 0;

    std::array<LFO, kMaxVoices> mLFOs{LFO("LFO"), LFO("LFO"), LFO("LFO")};
    std::array<DelayLine, 2 * kMaxVoices> mLines;

    SmootherInterpLPF mDryWetSmoother;
    SmootherLPF mCentreSmoother{0.2};
    SmootherLPF mDepthSmoother{0.2};
    SmootherSRL mHPFSmoother{0.1f};
    SmootherSRL mLPFSmoother{0.1f};
    SmootherLPF mFeedbackSmoother{0.01};

    float mMaxDelay = 20.0f;
    float mMaxDepth = 10.0f;
    float mMinFreq = 0.1f;
    float mMaxFreq = 5.0f;

    OnePole mLPF;
    OnePole mHPF;
    float mLPFCutoff = 0.0f;
    float mHPFCutoff = 0.0f;
    bool mLPFOn = false;
    bool mHPFOn = false;
    std::array<OnePole::State, 2 * kMaxVoices> mLPFState{};
    std::array<OnePole::State, 2 * kMaxVoices> mHPFState{};

    float mFreq = 0.99f;
    uint32_t mChannelCount = 1;
    uint32_t mVoiceCount = 1;
    float mInvVoiceCount = 1.0f;
    std::array<int32_t, kMaxVoices> mVoiceOffsets{};
    float mPolarity = 1.0f;
    float mVoiceWetScale = 1.0f;
    float mSampleRate = 48000.0f;
    float mInvSampleRate = 1.0f / 48000.0f;
    bool mStereo = false;
    bool mGainsValid = false;

    std::array<std::array<SmootherInterpLPF, 2>, kMaxVoices> mLFOSmoothers;
};

} // namespace Orvanta::dsp
