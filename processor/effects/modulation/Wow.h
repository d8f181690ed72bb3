#pragma once
// Slow pitch drift of a tape transport: a stereo delay whose time swings with
// a slow, slightly irregular raised cosine (about 0.7 to 1 Hz) and wanders
// with low-passed noise. "StereoOffset" makes the right channel's swing lead.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"
#include "effects/delay/DelayLineBase.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Wow : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 3;
    enum Parameter : uint32_t
    {
        kAmount = 0,
        kDegradation = 1,
        kStereoOffset = 2,
    };

    explicit Wow(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // This block's delays in samples, for inspection.
    const float* GetLeftCurve() const { return mLeftCurve; }
    const float* GetRightCurve() const { return mRightCurve; }
    float GetLeftPhase() const { return mPhaseLeft; }

private:
    void ComputeCurves(uint32_t frames);

    DelayLine mDelayLeft;
    DelayLine mDelayRight;
    AlignedVector<float> mBlockStorage;
    float* mLeftCurve = nullptr;
    float* mDepth = nullptr;
    float* mRightCurve = nullptr;
    float mSampleRate = 0.0f;
    float mInvSampleRate = 0.0f;
    float mNoiseScale = 0.0f;
    float mMaxDelay = 0.0f;
    uint32_t mBlockSize = 0;
    float mNoiseB0 = 0.0f;
    float mNoiseA1 = 0.0f;
    float mNoiseState = 0.0f;
    float mPhaseLeft = 0.0f;
    float mPhaseRight = 0.0f;
    bool mStereoOffsetOn = false;
    bool mRandomStartPhase = true;
    XorShift32 mRandom;
    SmootherLPF mAmountSmoother{0.1};
    SmootherSRL mDegradationSmoother{0.03f};
    SmootherLPF mOffsetSmoother{0.3};
};

} // namespace Orvanta::dsp
