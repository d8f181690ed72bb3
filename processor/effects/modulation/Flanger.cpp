#include "effects/modulation/Flanger.h"

#include "basictools/math/mapping/MappingTools.h"

#include <utility>

namespace Orvanta::dsp
{

Flanger::Flanger(std::string name)
    : ModuleContainer<Chorus>(std::move(name), Chorus::kInputCount, 2, {"MinDelay", "DepthFlanger"},
                              ChildArguments(std::string("Chorus")))
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    Chorus& chorus = GetChorus();
    chorus.ConfigureParameter(Chorus::kDryWet, linear, 0.0f, 1.0f, 0.0f);
    chorus.ConfigureParameter(Chorus::kDelay, linear, 0.0f, 30.0f, 0.0f);
    chorus.ConfigureParameter(Chorus::kDepth, linear, 0.0f, 10.0f, 0.0f);
    chorus.ConfigureParameter(Chorus::kFeedback, linear, -1.0f, 1.0f, 0.0f);
    chorus.ConfigureSteppedParameter(Chorus::kVoices, 8, 1.0f, 1.0f);
    chorus.SetParameter(Chorus::kLPFOn, 1.0f);
    chorus.SetParameter(Chorus::kHPFOn, 1.0f);
    chorus.SetParameterMapped(Chorus::kVoices, 1.0f);
}

void Flanger::SetSampleRate(float, uint32_t)
{
}

void Flanger::ApplySweep()
{
    const float minDelay = mAdditional[kMinDelay].GetMappedValue();
    const float depth = mAdditional[kDepthFlanger].GetMappedValue();
    Chorus& chorus = GetChorus();
    chorus.SetParameterMapped(Chorus::kDepth, depth);
    chorus.SetParameterMapped(Chorus::kDelay, minDelay + depth);
}

void Flanger::ResetState(bool)
{
    ApplySweep();
}

bool Flanger::UpdateParameters(ProcessContext&)
{
    if (IsOwnParameterChanged(kMinDelay) || IsOwnParameterChanged(kDepthFlanger))
        ApplySweep();
    return true;
}

bool Flanger::Process(ProcessContext& context)
{
    GetChorus().RunBlock(context);
    return true;
}

} // namespace Orvanta::dsp
