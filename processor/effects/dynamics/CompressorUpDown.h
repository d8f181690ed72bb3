#pragma once
// Two-threshold dynamics: above the upper threshold it compresses (or, with a
// ratio below 1, expands upward), below the lower one it compresses upward,
// raising quiet passages (or expands downward), with one knee for both.
// "Amount" scales both slopes and the gains, "Time" all time constants. In
// mean-square mode the upward gain is gated by a broadband key signal, so that
// quiet noise is not raised. It computes a gain signal; the interface applies
// it unless "ConfOnlyComputeGain" is on.
//
// Inputs: 0, 1 audio (also the detector); 2, 3 key signal; 4 modulates
// "OutputGain". Outputs: 0, 1 gain per sample (or the processed audio).

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "effects/dynamics/DynamicsModuleInterface.h"
#include "effects/dynamics/DynamicsTools.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class CompressorUpDown
    : public DynamicsModuleInterface<DynamicsTools::SmootherFixed, DynamicsTools::SmootherFixed,
                                     DynamicsTools::SmootherAR, DynamicsTools::SmootherAR, DynamicsTools::SmootherAR>,
      public DynamicsTools
{
public:
    static constexpr uint32_t kParameterCount = 24;
    enum Parameter : uint32_t
    {
        kInputGain = 1,
        kOutputGain = 2,
        kAttackGR = 3,
        kReleaseGR = 4,
        kEnvFollowerAttack = 5,
        kEnvFollowerRelease = 6,
        kThresholdBelow = 7,
        kThresholdAbove = 8,
        kRatioBelow = 9,
        kRatioAbove = 10,
        kKneeWidth = 11,
        kStereoMode = 12,
        kRms = 13,
        kAmount = 14,
        kTime = 15,
        kOutInputLevelL = 16,
        kOutInputLevelR = 17,
        kOutOutputLevelL = 18,
        kOutOutputLevelR = 19,
        kLinkedInputGains = 20,
        kAttack = 21,
        kRelease = 22,
        kBelowEnabled = 23,
    };
    enum Input : uint32_t
    {
        kKeyLeft = 2,
        kKeyRight = 3,
        kOutputGainInput = 4,
    };

    explicit CompressorUpDown(std::string name);
    CompressorUpDown(const CompressorUpDown&) = delete;
    CompressorUpDown& operator=(const CompressorUpDown&) = delete;

    // The floor of the lower threshold, c0 + c1 D + c2 D^2 dB below it for the
    // below slope D; zero until an owner sets it.
    void SetFloorPolynomial(float c0, float c1, float c2);

protected:
    void DoSetSampleRate(float sampleRate, uint32_t blockSize) override;
    void DoResetState(bool hard) override;
    bool DoUpdateParameters(ProcessContext& context) override;
    void DoProcess(ProcessContext& context) override;

private:
    SmootherFixed& KeySmoother() { return GetSmoother<0>(); }
    SmootherFixed& MeterSmoother() { return GetSmoother<1>(); }
    SmootherAR& GainSmoother() { return GetSmoother<2>(); }
    SmootherAR& GateSmoother() { return GetSmoother<3>(); }
    SmootherAR& EnvelopeSmoother() { return GetSmoother<4>(); }

    // The coefficient of a time in ms, clamped and scaled to the detector's units.
    float TimeCoefficient(float milliseconds) const;
    float InputGainTarget();
    float OutputGainTarget(const ProcessContext& context);

    enum Buffer : uint32_t
    {
        kAmountBuffer,
        kBelowSlopeBuffer,
        kDetectorBuffer,
        kFloorBuffer,
        kKeyBuffer,
        kGainBuffer,
        kOutputGainBuffer,
        kGained0,
        kGained1,
        kGained2,
        kGained3,
        kBufferCount,
    };

    float mSampleRate = 48000.0f;
    float mPolynomial[3] = {};
    bool mLinked = false;
    bool mRms = true;
    float mKneeWidth = 20.0f;
    bool mHardKnee = false;
    bool mLinkedInputGains = true;
    float mBelowEnabled = 0.0f;
    AlignedVector<float> mScratch;
    float* mBuffers[kBufferCount] = {};
    SmootherLPF mInputGainSmoother{0.05};
    SmootherLPF mOutputGainSmoother{0.05};
    SmootherLPF mRatioBelowSmoother{0.05};
    SmootherLPF mRatioAboveSmoother{0.05};
    SmootherLPF mThresholdBelowSmoother{0.05};
    SmootherLPF mThresholdAboveSmoother{0.05};
    SmootherInterpLPF mAmountSmoother;
    uint32_t mBlockSize = 0;
};

} // namespace Orvanta::dsp
