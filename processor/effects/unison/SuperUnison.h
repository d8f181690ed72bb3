#pragma once
// Thickens a stereo signal with up to eight modulated delay voices per side,
// like a detuned unison: each voice reads the high-passed input at a delay
// swept by its own triangle LFO; the voices are summed, low-passed, scaled by
// the voice count, widened by a mid/side stage and blended with the dry signal
// by an equal-power crossfade.
// Inputs: 0, 1 audio; modulation of 2 "Wet", 3 "Detune", 4 the mixer's
// "MidSideMix", 5 "Rate", 6 "HPFCutoff", 7 "LPFCutoff". Outputs: left, right.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "effects/delay/Biquad.h"
#include "effects/delay/DelayLineBase.h"
#include "effects/stereo/StereoEnhancer.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class SuperUnison : public ModuleContainer<StereoEnhancer>
{
public:
    static constexpr uint32_t kMaxVoices = 8;
    // The mixer's parameters come first, then the own ones.
    enum Parameter : uint32_t
    {
        kMidSideMix = StereoEnhancer::kMidSideMix,
        kConfGainComp = StereoEnhancer::kConfGainComp,
        kVoices = kChildParameterCount,
        kDetune,
        kRate,
        kWet,
        kHPFCutoff,
        kLPFCutoff,
        kResetLFO,
        kSuperUnisonParameterCount
    };
    static constexpr uint32_t kParameterCount = kSuperUnisonParameterCount;

    enum Input : uint32_t
    {
        kWetInput = 2,
        kDetuneInput,
        kMidSideMixInput,
        kRateInput,
        kHPFCutoffInput,
        kLPFCutoffInput,
        kInputCount
    };

    explicit SuperUnison(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // With "ResetLFO" on, restarts every voice's sweep from phase 0 with a
    // short crossfade from the old delay taps.
    void ResetLfoPhases();
    // The start phases are drawn from this generator at each reset.
    void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }

private:
    static constexpr uint32_t kChannels = 2;

    ModuleParam& Own(Parameter id) { return mAdditional[id - kChildParameterCount]; }
    bool OwnChanged(Parameter id) const { return IsOwnParameterChanged(id - kChildParameterCount); }
    // The normalized value plus an active modulation input, within 0..1.
    float ModulatedNormalized(Parameter id, const ProcessContext& context, uint32_t input);
    void UpdateIncrements();
    void UpdateHighPass();
    void UpdateLowPass();
    void AdvanceLfos();
    void HoldTapsForCrossfade(float depth);
    void RenderChannel(uint32_t channel, const float* input, uint32_t frames);

    std::array<float, kMaxVoices> mVoiceGains{};
    XorShift32 mRandom;
    float mSampleRate = 48000.0f;
    float mBlockDuration = 0.0f;
    float mTwoPiOverRate = 0.0f;
    uint32_t mVoiceCount = 1;
    float mLeftBaseRate = 0.0f;
    float mRightBaseRate = 0.0f;
    float mLowPassCutoff = 20000.0f;
    float mHighPassCutoff = 250.0f;
    float mLastRate = -1.0f;
    uint32_t mBlockSize = 0;
    // Frames of the last block, whose final LFO values a restart holds.
    uint32_t mLastFrames = 0;
    AlignedVector<float> mScratch;
    std::array<std::array<float*, kMaxVoices>, kChannels> mVoiceLfo{};
    float* mDepth = nullptr;
    float* mWet = nullptr;
    std::array<float*, kChannels> mVoiceSum{};
    float* mRamp = nullptr;
    std::array<std::array<float, kMaxVoices>, kChannels> mStartPhases{};
    std::array<std::array<float, kMaxVoices>, kChannels> mPhases{};
    std::array<std::array<float, kMaxVoices>, kChannels> mIncrements{};
    std::array<std::array<float, kMaxVoices>, kChannels> mTriangles{};
    std::array<std::array<SmootherInterpLPF, kMaxVoices>, kChannels> mLfoSmoothers;
    float mHighestDetune = 30.0f;
    SmootherLPF mDepthSmoother{0.2};
    std::array<DelayLine, kChannels> mLines;
    std::array<Biquad<float>, kChannels> mHighPass;
    SmootherSRL mHighPassSmoother{0.05f};
    SmootherLPF mLowPassSmoother{0.05};
    std::array<Biquad<float>, kChannels> mLowPass;
    SmootherInterpLPF mWetSmoother;
    bool mRestartRequested = false;
    float mOutputGain = 1.0f;
    std::array<std::array<int32_t, kMaxVoices>, kChannels> mHeldWhole{};
    std::array<std::array<float, kMaxVoices>, kChannels> mHeldFraction{};
    SmootherSRL mCrossfade{0.002f};
    bool mCrossfading = false;
};

} // namespace Orvanta::dsp
