#include "dsp/ADSRDisp.h"

#include "basictools/math/mapping/MappingTools.h"

#include <vector>

namespace Orvanta::dsp
{

ADSRDisp::ADSRDisp(std::string name, uint32_t parameterCount)
    : ADSR(std::move(name), kInputCount, parameterCount)
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    std::vector<ModuleParam> parameters;
    parameters.reserve(4);
    parameters.emplace_back("_DispersionAttack", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("_DispersionDecay", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("_DispersionRelease", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("DispersionAmount");
    AppendParameters(std::move(parameters));
}

void ADSRDisp::UpdateDispersion()
{
    const bool attack = IsParameterChanged(kDispersionAttack);
    const bool decay = IsParameterChanged(kDispersionDecay);
    const bool release = IsParameterChanged(kDispersionRelease);
    if (!(attack || decay || release || IsParameterChanged(kDispersionAmount)))
        return;
    if (attack)
        mDispersionAttack = GetParameterMapped(kDispersionAttack);
    if (decay)
        mDispersionDecay = GetParameterMapped(kDispersionDecay);
    if (release)
        mDispersionRelease = GetParameterMapped(kDispersionRelease);
    mDispersionAmountValue = GetParameterMapped(kDispersionAmount);
    mAttackFactor = 1.0f + 0.5f * mDispersionAttack * mDispersionAmountValue;
    mDecayFactor = 1.0f + 0.5f * mDispersionDecay * mDispersionAmountValue;
    mReleaseFactor = 1.0f + 0.5f * mDispersionRelease * mDispersionAmountValue;
}

bool ADSRDisp::UpdateParameters(ProcessContext& context)
{
    UpdateDispersion();
    return ADSR::UpdateParameters(context);
}

float ADSRDisp::AttackIncrement(float time)
{
    const float samples = time * mAttackFactor * mSampleRate;
    return samples == 0.0f ? 1.0f : 1.0f / samples;
}

float ADSRDisp::DecayIncrement(float time)
{
    return 1.0f / (time * mDecayFactor * mSampleRate);
}

float ADSRDisp::ReleaseIncrement(float time)
{
    return 1.0f / (time * mReleaseFactor * mSampleRate);
}

} // namespace Orvanta::dsp
