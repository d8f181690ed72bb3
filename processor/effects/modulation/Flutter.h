#pragma once
// Fast speed irregularities of a tape transport: a stereo delay of about
// 3 ms modulated by three harmonic series of sine partials (27 in all) with
// random start phases, evaluated once per block and ramped across it.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"
#include "effects/delay/DelayLineBase.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Flutter : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 3;
    enum Parameter : uint32_t
    {
        kAmount = 0,
        kStereoOffset = 1,
        kConfUseSpline5 = 2,
    };
    static constexpr uint32_t kSeriesCount = 3;
    static constexpr uint32_t kPartialCount = 27;

    enum InterpolationMode : int32_t
    {
        kNoMode = 0,
        kSpline = 2,
        kAllpass = 3,
    };

    explicit Flutter(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // This block's control curves, for inspection.
    const float* GetLeftCurve() const { return mLeftCurve; }
    const float* GetRightCurve() const { return mRightCurve; }
    float GetDelayScale() const { return mDelayScale; }
    float GetDelayOffset() const { return mDelayOffset; }
    int32_t GetInterpolationMode() const { return mInterpolationMode; }
    const std::array<float, kPartialCount>& GetAmplitudes() const { return mAmplitudes; }

    // Polynomial sine of a phase in [0, 2pi).
    static float FastSine(float phase);

private:
    // Advances the phases by frames samples and sums the partials.
    float EvaluateSide(std::array<float, kPartialCount>& phases, uint32_t frames) const;
    static void Ramp(float* curve, float& last, float target, uint32_t frames);

    DelayLine mDelayLeft;
    DelayLine mDelayRight;
    float mSampleRate = 0.0f;
    float mDelayScale = 0.0f;
    std::array<float, kPartialCount> mLeftPhases{};
    std::array<float, kPartialCount> mRightPhases{};
    std::array<float, kPartialCount> mAmplitudes{};
    std::array<float, kSeriesCount> mFundamentals{};
    SmootherLPF mAmountSmoother{0.3};
    float mInvSampleRate = 0.0f;
    AlignedVector<float> mBlockStorage;
    float* mLeftCurve = nullptr;
    float* mRightCurve = nullptr;
    uint32_t mBlockSize = 0;
    float mLastLeftValue = 0.0f;
    float mLastRightValue = 0.0f;
    bool mStereoOffsetOn = false;
    XorShift32 mRandom;
    SmootherLPF mOffsetSmoother{0.03};
    int32_t mInterpolationMode = kNoMode;
    float mDelayOffset = 0.0f;
};

} // namespace Orvanta::dsp
