#pragma once
// Single-band feed-forward compressor: detects the (gained) input or a side
// chain, computes the reduction with a hard or soft knee, smooths it with
// attack and release, can delay the audio by a lookahead while ramping the
// reduction in ahead of it, limits the reduction, adds automatic make-up, mixes
// dry and wet and reports the reduction on "OutGainReduction". It applies its
// gain itself ("ConfOnlyComputeGain" is 1).
//
// Inputs: 0, 1 audio; 2 modulates "Wet", 3 "Release", 4 "Threshold",
// 5 "Ratio"; 6, 7 side chain. Outputs: 0, 1 audio.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "effects/delay/DelayLineBase.h"
#include "effects/dynamics/DynamicsModuleInterface.h"
#include "effects/dynamics/DynamicsTools.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Compressor : public DynamicsModuleInterface<DynamicsTools::SmootherAR, DynamicsTools::SmootherAR>,
                   public DynamicsTools
{
public:
    static constexpr uint32_t kParameterCount = 23;
    enum Parameter : uint32_t
    {
        kWet = 1,
        kInGainCompensated = 2,
        kInputGain = 3,
        kOutputGain = 4,
        kAttack = 5,
        kRelease = 6,
        kThreshold = 7,
        kRatio = 8,
        kRatioInfinite = 9,
        kKneeWidth = 10,
        kMakeup = 11,
        kStereoMode = 12,
        kOutGainReduction = 13,
        kLevelMeasureSmoothAR = 14,
        kLevelMeasureAtMs = 15,
        kLevelMeasureReMs = 16,
        kLookaheadEnable = 17,
        kLookaheadTimeMs = 18,
        kConfStereo = 19,
        kSideChain = 20,
        kGRLimitEnable = 21,
        kGRLimit = 22,
    };
    enum Input : uint32_t
    {
        kWetInput = 2,
        kReleaseInput = 3,
        kThresholdInput = 4,
        kRatioInput = 5,
        kSideChainLeft = 6,
        kSideChainRight = 7,
    };

    explicit Compressor(std::string name);
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    uint32_t GetLookaheadSamples() const { return static_cast<uint32_t>(mLookaheadSamples); }
    float GetMakeupGain() const { return mMakeupGain; }

protected:
    void DoSetSampleRate(float sampleRate, uint32_t blockSize) override;
    void DoResetState(bool hard) override;
    bool DoUpdateParameters(ProcessContext& context) override;
    void DoProcess(ProcessContext& context) override;

private:
    SmootherAR& GainSmoother() { return GetSmoother<0>(); }
    SmootherAR& LevelSmoother() { return GetSmoother<1>(); }
    float InputGainTarget();
    float OutputGainTarget();
    // The reduction in dB (positive) for a level in dB.
    float GainReduction(float level, float threshold, float slope) const;

    float mSampleRate = 48000.0f;
    DelayLine mAudioDelay[2];
    DelayLine mGainDelay[2];
    int32_t mLookaheadSamples = 0;
    float mInputGain = 1.0f;
    float mOutputGain = 1.0f;
    bool mLinked = false;
    uint32_t mDetectorCount = 1;
    float mKneeWidth = 0.0f;
    bool mHardKnee = true;
    float mMakeupGain = 1.0f;
    bool mMakeupOn = false;
    bool mLevelSmoothing = false;
    bool mRatioInfinite = false;
    SmootherLPF mInputGainSmoother{0.05};
    SmootherLPF mOutputGainSmoother{0.05};
    SmootherLPF mRatioSmoother{0.05};
    SmootherLPF mThresholdSmoother{0.05};
    SmootherInterpLPF mWetSmoother;
    AlignedVector<float> mWetStorage;
    float* mWetBuffer = nullptr;
    bool mStereoOn = true;
    bool mSideChainOn = false;
    bool mLimitOn = false;
    float mGainLimit = -140.0f;
};

} // namespace Orvanta::dsp
