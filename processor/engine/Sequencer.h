#pragma once
// The 16-step modulation sequencer of the modulator slots: one control value
// per block, the current step's value plus its random offset, optionally
// glided from the step before, bipolar and scaled. A step clock (one cycle per
// step) and a bar counter (one cycle per bar, for redrawing the random
// offsets every 1, 2, 4 or 8 bars) are its two children. Inputs: 0 step-clock
// rate, 1 "Scale"; output 0.

#include "dsp/IGenerator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/XorShift32.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::engine
{

// A generator that only produces the phase, trigger and count buffers.
class SeqPhaseHelper : public dsp::IGenerator
{
public:
    static constexpr uint32_t kParameterCount = kGeneratorParameterCount;

    explicit SeqPhaseHelper(std::string name)
        : IGenerator(std::move(name), 1, 0, kParameterCount)
    {
    }

    bool Generate(dsp::ProcessContext&) override { return true; }
};

// Told when many step values or random offsets changed at once.
class SequencerListener
{
public:
    virtual ~SequencerListener() = default;
    virtual void OnStepValuesChanged(uint32_t slotIndex) = 0;
    virtual void OnRandomValuesChanged(uint32_t slotIndex) = 0;
};

class Sequencer : public dsp::ModuleContainer<SeqPhaseHelper, SeqPhaseHelper>
{
public:
    using ProcessContext = dsp::ProcessContext;
    static constexpr uint32_t kStepCount = 16;

    // Own parameters, by own index (flat id = kChildParameterCount + own index).
    enum Own : uint32_t
    {
        kLength = 0,
        kOutCurrentStep,
        kSmooth,
        kLoopMode,
        kRandomAmount,
        kScale,
        kBipolar,
        kRegenMode,
        kRegenerate,
        kApplyRandom,
        kResetRandom,
        kShiftLeft,
        kShiftRight,
        kFirstStepValue,
        kFirstStepRandom = kFirstStepValue + kStepCount,
        kOwnParameterCount = kFirstStepRandom + kStepCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    // The step clock's "GateIn" as a flat id.
    static constexpr uint32_t kStepClockGateIn = dsp::IGenerator::kGateIn;

    enum LoopMode : uint32_t
    {
        kForward = 0,
        kBackward = 1,
        kPingPong = 2,
        kRandomOrder = 3,
    };

    explicit Sequencer(std::string name);

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // clamp(value + random offset, 0, 1) of a step.
    float GetStepValue(uint32_t step);
    // New raw draws and offsets (nothing is drawn while the first-block flag is set).
    void Regenerate();

    void SetListener(SequencerListener* listener) { mListener = listener; }
    void SetSlotIndex(uint32_t slotIndex) { mSlotIndex = slotIndex; }
    void SetRandomSeed(uint32_t seed) { mRandom.Seed(seed); }

    SeqPhaseHelper& GetStepClock() { return GetChild<0>(); }
    SeqPhaseHelper& GetBarCounter() { return GetChild<1>(); }
    uint32_t GetCurrentStep() const { return mCurrentStep; }
    bool IsRestarted() const { return mRestarted; }
    int32_t GetBarCount() const { return mBarCount; }
    float GetRawDraw(uint32_t step) const { return mRandomDraws[step]; }

    static constexpr uint32_t StepValueId(uint32_t step) { return kChildParameterCount + kFirstStepValue + step; }
    static constexpr uint32_t StepRandomId(uint32_t step) { return kChildParameterCount + kFirstStepRandom + step; }
    static constexpr uint32_t OwnId(uint32_t own) { return kChildParameterCount + own; }

private:
    float OwnMapped(uint32_t own) { return mAdditional[own].GetMappedValue(); }
    float OwnNormalized(uint32_t own) { return mAdditional[own].GetNormalizedValue(); }
    // Stores a mapped value and marks it changed.
    void SetOwnMapped(uint32_t own, float value);
    uint32_t LengthValue();
    void NotifyStepValues();
    void NotifyRandomValues();

    uint32_t mLoopMode = kForward;
    uint32_t mDirection = 0;
    uint32_t mCurrentStep = 0;
    int32_t mBarCount = -1;
    dsp::XorShift32 mRandom;
    std::array<int32_t, 5> mRegenBars{0, 1, 2, 4, 8};
    std::array<float, kStepCount> mRandomDraws{};
    uint32_t mSlotIndex = 0;
    SequencerListener* mListener = nullptr;
    bool mRestarted = false;
};

} // namespace Orvanta::engine
