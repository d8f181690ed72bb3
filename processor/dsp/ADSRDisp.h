#pragma once
// An ADSR whose attack, decay and release times are stretched or shortened per
// voice by dispersion values that the per-voice cloner writes.

#include "dsp/ADSR.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class ADSRDisp : public ADSR
{
public:
    enum Parameter : uint32_t
    {
        kDispersionAttack = kADSRParameterCount,
        kDispersionDecay,
        kDispersionRelease,
        kDispersionAmount,
        kADSRDispParameterCount
    };
    static constexpr uint32_t kParameterCount = kADSRDispParameterCount;

    explicit ADSRDisp(std::string name, uint32_t parameterCount = kParameterCount);

    bool UpdateParameters(ProcessContext& context) override;
    float AttackIncrement(float time) override;
    float DecayIncrement(float time) override;
    float ReleaseIncrement(float time) override;

    float GetAttackFactor() const { return mAttackFactor; }
    float GetDecayFactor() const { return mDecayFactor; }
    float GetReleaseFactor() const { return mReleaseFactor; }

protected:
    // The three time factors from the dispersion parameters, when any changed.
    void UpdateDispersion();

    float mDispersionAttack = 0.0f;
    float mDispersionDecay = 0.0f;
    float mDispersionRelease = 0.0f;
    float mDispersionAmountValue = 0.0f;
    float mAttackFactor = 0.0f;
    float mDecayFactor = 0.0f;
    float mReleaseFactor = 0.0f;
};

} // namespace Orvanta::dsp
