#pragma once
// Chops a stereo signal with a tempo-synced pattern of up to 32 on/off steps:
// tied steps share one envelope, a ratchet repeats the envelope within a step,
// and a dry/wet control blends the gated and the plain signal.
// Inputs: 0, 1 audio; 2 "DryWet", 3 "EnvelopeShape" and 4 "Ratchet"
// modulation; 5 the step clock's input. Outputs: left, right.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/gate/TranceGatePhaseGenerator.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Orvanta::dsp
{

class TranceGate : public ModuleContainer<TranceGatePhaseGenerator>
{
public:
    static constexpr uint32_t kStepCount = 32;
    // Own parameters, flat ids after the step clock's.
    enum Parameter : uint32_t
    {
        kDryWet = kChildParameterCount,
        kEnvelopeMode,
        kEnvelopeShape,
        kResetPeriod,
        kLength,
        kCurrentStep,
        kCurrentPhase,
        kRatchet,
        kResetOnFirstKeyPressed,
        kGateIn,
        kTranceGateParameterCount
    };
    static constexpr uint32_t kParameterCount = kTranceGateParameterCount;

    enum Input : uint32_t
    {
        kDryWetInput = 2,
        kEnvelopeShapeInput = 3,
        kRatchetInput = 4,
        kClockInput = 5,
    };

    enum EnvelopeMode : int32_t
    {
        kTriangle = 0,
        kDecay,
        kSwell,
        kTrapezoid,
        kGate,
    };

    explicit TranceGate(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // One byte per step (non-zero = on, or tied to the next step); blocks of
    // another size than 32 bytes are ignored. Call UpdateTieGroups afterwards.
    bool SetGateSteps(std::span<const uint8_t> steps);
    bool SetTies(std::span<const uint8_t> ties);
    // Groups the steps below "Length" joined by ties.
    void UpdateTieGroups();

    uint32_t GetGroupLength(uint32_t step) const { return static_cast<uint32_t>(mGroupLength[step]); }
    uint32_t GetGroupPosition(uint32_t step) const { return static_cast<uint32_t>(mGroupPosition[step]); }
    const TranceGatePhaseGenerator& GetStepClock() const { return GetChild<0>(); }

    // The envelope of a mode at phase a (0..1) and shape s (0.01..0.99).
    static float Envelope(int32_t mode, float a, float s);

private:
    ModuleParam& Own(Parameter id) { return mAdditional[id - kChildParameterCount]; }
    bool OwnChanged(Parameter id) const { return IsOwnParameterChanged(id - kChildParameterCount); }
    bool AllOwnChanged() const;
    void BuildStepArrays(uint32_t frames);

    int32_t mEnvelopeMode = kTriangle;
    std::array<uint8_t, kStepCount> mGateOn{};
    std::array<uint8_t, kStepCount> mTies{};
    std::array<float, kStepCount> mGroupLength{};
    std::array<float, kStepCount> mGroupPosition{};
    uint32_t mLength = kStepCount;
    uint32_t mCurrentStep = kStepCount - 1;
    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    float* mGate = nullptr;
    float* mPosition = nullptr;
    float* mGroupSize = nullptr;
    float* mStepPhase = nullptr;
    float* mWet = nullptr;
    float* mShape = nullptr;
    float mRatchetCount = 1.0f;
    float mPreviousStepPhase = 0.0f;
    SmootherSRL mGateSmoother{0.001f};
    SmootherLPF mWetSmoother{0.05};
    SmootherLPF mShapeSmoother{0.05};
};

} // namespace Orvanta::dsp
