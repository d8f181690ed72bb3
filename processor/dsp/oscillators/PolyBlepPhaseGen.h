#pragma once
// The phase source of the PolyBLEP oscillators: a phase in [0, 1) per sample,
// its increment, and where the phase jumps (own wraps or sync resets).
#include "dsp/UnitModule.h"

#include <cstdint>

namespace Orvanta::dsp
{

template <int Variant>
class PolyBlepPhaseGenBase : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kOn = 0,
        kFrequency,
        kPhase0,
        kHSMaster,
        kHSSlave,
        kHSPhase0,
        kFMOn,
        kPolyBlepPhaseGenParameterCount
    };
    static constexpr uint32_t kParameterCount = kPolyBlepPhaseGenParameterCount;

    // Inputs: sync trigger, master's samples to next and since last
    // discontinuity, FM in Hz. Outputs: phase, increment, discontinuity flag,
    // samples to the next and since the last discontinuity.
    explicit PolyBlepPhaseGenBase(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    float GetPhase() const { return mPhase; }
    // While set, a free-running block (no sync, no FM) only advances the phase
    // and writes no outputs.
    void SetPhaseOnly(bool phaseOnly) { mPhaseOnly = phaseOnly; }

private:
    float mSampleRate = 0.0f;
    float mInverseRate = 0.0f;
    float mFrequency = -1.0f;
    float mResetPhase = -1.0f;
    float mIncrement = 0.0f;
    float mSamplesPerCycle = 0.0f;
    float mPhase = 0.0f;
    bool mOn = false;
    bool mMaster = false;
    bool mSlave = false;
    bool mFM = false;
    bool mPhaseOnly = false;
};

using PolyBlepPhaseGen = PolyBlepPhaseGenBase<1>;

} // namespace Orvanta::dsp
