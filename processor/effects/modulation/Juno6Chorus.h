#pragma once
// Vintage bucket-brigade stereo chorus: per channel an anti-alias chain, an
// optional soft nonlinearity, clock noise, a BBD line of a fixed number of
// stages clocked at a rate the LFO sweeps, a read-out with polynomial step
// residuals and a reconstruction chain, then a dry/wet mix. Modes 0 to 2 are
// the unit's switch positions; mode 3 exposes rate, sync, depth and phase.
// Inputs: 0 left, 1 right, 2 "WetMix" modulation, 3 "DepthMs" modulation.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "effects/modulation/FilterSection.h"
#include "effects/modulation/LFOContainer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class Juno6Chorus : public LFOContainer
{
public:
    enum OwnParameter : uint32_t
    {
        kModeSelector = 0,
        kWetMix,
        kRateHz,
        kMidiSync,
        kRateSync,
        kDepthMs,
        kManLFOPhase,
        kNoiseGaindB,
        kWetMixKnobOn,
        kDistA,
        kDistB,
        kOutputGainLin,
        kOwnParameterCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputWetMix,
        kInputDepth,
    };

    static constexpr uint32_t kDefaultStageCount = 128;

    // The generator (start phase and clock noise) seeded from the clock.
    Juno6Chorus(std::string name, bool randomStartPhase, uint32_t stageCount = kDefaultStageCount);
    // The same with a given seed.
    Juno6Chorus(std::string name, bool randomStartPhase, uint32_t stageCount, uint32_t seed);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    struct ChannelState
    {
        FilterSection<1>::State mInputHighPass{};
        FilterSection<4>::State mInputLowPass4{};
        FilterSection<1>::State mInputLowPass1{};
        FilterSection<1>::State mOutputHighPass{};
        FilterSection<5>::State mOutputLowPass5{};
        FilterSection<1>::State mOutputLowPass1{};
        FilterSection<2>::State mNoiseBandPass{};
        float mPreviousInput = 0.0f;
        // Values read out of the line, newest first.
        std::array<float, 3> mHeld{};
        float mClockPhase = 0.0f;
        uint32_t mWriteIndex = 0;
    };

    void ComputeCoefficients();
    float RestLevel() const;
    float ProcessSample(uint32_t channel, float x, float lfo, float lfoAtBlockStart);

    FilterSection<1> mInputHighPass;
    FilterSection<4> mInputLowPass4;
    FilterSection<1> mInputLowPass1;
    FilterSection<1> mOutputHighPass;
    FilterSection<5> mOutputLowPass5;
    FilterSection<1> mOutputLowPass1;
    FilterSection<2> mNoiseBandPass;
    std::array<ChannelState, 2> mChannels;

    float mSampleRate = 48000.0f;
    int32_t mMode = 0;
    float mOutputGain = 1.0f;
    // Seconds per stage at the LFO's low end, and the span the LFO adds.
    float mShortestStageTime = 0.0f;
    float mStageTimeSpan = 0.0f;
    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    std::array<float*, 2> mLFOValues{};
    std::array<float*, 2> mWet{};
    float* mAngle = nullptr;
    float* mSine = nullptr;
    float* mCosine = nullptr;

    uint32_t mStageCount;
    std::array<std::vector<float>, 2> mLines;
    XorShift32 mNoiseRandom;
    float mNoiseAmplitude = 0.0f;
    float mNoiseGain = 0.0f;
    SmootherInterpLPF mAngleSmoother;
    float mDistA = 0.0f;
    float mDistB = 0.0f;
    bool mDistortionOn = false;
    bool mDepthRecompute = true;
};

} // namespace Orvanta::dsp
