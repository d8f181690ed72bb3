#pragma once
// Four-stage envelope (attack, decay, sustain, release, plus idle) with one
// exponential curve per stage, gated by its "GateIn" parameter. Output 0 gets
// values in 0..1, per sample or (control rate) one per block. Inputs 0..6
// modulate the parameters of the same index.

#include "dsp/AlignedAllocator.h"
#include "dsp/FastExp.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class ADSR : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kAttack = 0,
        kAttackCurve,
        kDecay,
        kDecayCurve,
        kSustain,
        kRelease,
        kReleaseCurve,
        kReleaseLink,
        kADRMode,
        kHardRetrig,
        kGateIn,
        kControlRate,
        kOutState,
        kOutStatePhase,
        kADSRParameterCount
    };
    static constexpr uint32_t kParameterCount = kADSRParameterCount;
    static constexpr uint32_t kInputCount = 7;

    enum Stage : int32_t
    {
        kIdle = 0,
        kAttackStage = 1,
        kDecayStage = 2,
        kSustainStage = 3,
        kReleaseStage = 4,
    };

    explicit ADSR(std::string name, uint32_t inputCount = kInputCount, uint32_t parameterCount = kParameterCount);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    virtual float AttackIncrement(float time);
    virtual float DecayIncrement(float time);
    virtual void RenderSustain(float sustainLevel, uint32_t length);
    virtual float ReleaseIncrement(float time);
    virtual float AttackShape();
    virtual float AttackPhaseForLevel();
    virtual float DecayShape(float sustainLevel);
    virtual float ReleaseShape(float level);

    int32_t GetStage() const { return mStage; }
    float GetPhase() const { return mPhase; }
    float GetOutput() const { return mOutput; }

protected:
    struct Curve
    {
        float mK = 1.0f;
        float mExpMinusOne = 0.0f;
        float mInvExpMinusOne = 0.0f;
        // The value the curve was made from (NaN before the first).
        float mSource = std::numeric_limits<float>::quiet_NaN();
    };
    // k (0 below 0.01 in magnitude) and e^k - 1.
    static Curve MakeCurve(float k);
    // curve = MakeCurve(k), skipped when curve was already made from k.
    static void UpdateCurve(Curve& curve, float k)
    {
        if (k != curve.mSource)
            curve = MakeCurve(k);
    }
    // (e^(k phase) - 1) / (e^k - 1), or the phase itself for a linear curve.
    static float Shape(const Curve& curve, float phase)
    {
        if (curve.mExpMinusOne == 0.0f)
            return phase;
        return (FastExp(curve.mK * phase) - 1.0f) * curve.mInvExpMinusOne;
    }

    float mSampleRate = 0.0f;
    uint32_t mBlockSize = 0;
    bool mControlRateFlag = false;
    AlignedVector<float> mScratch;
    float* mSustainBuffer = nullptr;
    int32_t mStage = kIdle;
    float mPhase = 0.0f;
    float mOutput = 0.0f;
    Curve mAttackCurve;
    Curve mDecayCurve;
    Curve mReleaseCurve;
    // The release curve of its own parameter, kept while the release follows the decay.
    Curve mOwnReleaseCurve;
    SmootherInterpLPF mSustainSmoother;
    bool mADRFlag = false;
    float mLevel = 0.0f;
    float mAttackIncrement = 0.0f;
    float mDecayIncrement = 0.0f;
    float mReleaseIncrement = 0.0f;
    uint32_t mStepsPerCall = 1;
    bool mHardRetrigger = true;

private:
    // The values of a block in which no stage can end: no per-step tests.
    void RenderSteadyBlock(float* out, uint32_t count);
    float Step(uint32_t index);
};

} // namespace Orvanta::dsp
