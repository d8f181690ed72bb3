#include "processorsdk/SynthProcessor.h"

#include "basictools/math/mapping/MappingTools.h"

#include <algorithm>

namespace Orvanta::Processor
{

namespace
{

using dsp::ModuleParam;

constexpr int32_t kLinear = MappingTools::kLinearMapping;
constexpr int32_t kExponential = MappingTools::kExponentialMapping;

ModuleParam Identity(const char* name)
{
    return ModuleParam(name);
}

ModuleParam Stepped(const char* name, uint32_t count)
{
    return ModuleParam(name, count, 0.0f, 1.0f);
}

// A bend centred at 0: mapped 0 is newer, so the normalized value reads 0.5.
ModuleParam CentredBend(std::string name)
{
    ModuleParam parameter(std::move(name), kLinear, -1.0f, 1.0f, 0.0f);
    parameter.StoreMapped(0.0f);
    return parameter;
}

} // namespace

std::vector<ModuleParam> MakeSynthParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(kSynthParameterCount);
    parameters.emplace_back("VST3_PitchBend", kLinear, -1.0f, 1.0f, 0.0f);
    parameters.push_back(Identity("VST3_CtrlModWheel"));
    parameters.push_back(Identity("VST3_CtrlSustainOnOff"));
    parameters.push_back(Identity("VST3_CtrlAllNotesOff"));
    parameters.push_back(Identity("VST3_AfterTouch"));
    parameters.push_back(Stepped("Panic", 2));
    parameters.push_back(Stepped("PresetLoading", 2));
    parameters.push_back(Identity("GUI Visible"));
    ModuleParam masterVolume("Synth_Master_Volume", kExponential, -60.0f, 0.0f, -3.0f);
    masterVolume.StoreMapped(0.0f);
    parameters.push_back(std::move(masterVolume));
    parameters.push_back(Stepped("MPE_Enabled", 2));
    parameters.emplace_back("MPE_PitchRange", kLinear, 2.0f, 96.0f, 0.0f);
    parameters.push_back(Stepped("MPE_SlideMode", 3));
    parameters.push_back(Identity("MPE_GlobalBrightness"));
    parameters.push_back(Stepped("MTS_HasMaster", 2));
    parameters.push_back(Stepped("MTS_Retuning_Mode", 2));
    parameters.push_back(Identity("VU_LevelLeft"));
    parameters.push_back(Identity("VU_LevelRight"));
    for (uint32_t channel = 0; channel < 16; ++channel)
        parameters.push_back(CentredBend("MPE_PitchBend_" + std::to_string(channel)));
    for (uint32_t channel = 0; channel < 16; ++channel)
        parameters.emplace_back("MPE_Aftertouch_" + std::to_string(channel));
    for (uint32_t channel = 0; channel < 16; ++channel)
        parameters.emplace_back("MPE_Brightness_" + std::to_string(channel));
    return parameters;
}

const ResetSourceChoices& GetProductResetSourceChoices()
{
    static const ResetSourceChoices choices{{1, 2, 3, 5, 6}, {0, 1, 2, 3, 5, 6}, {0, 2, 3, 5, 6}, {1, 2, 3}};
    return choices;
}

void ApplyConstantGain(float* left, float* right, uint32_t frames, float gain)
{
    if (gain == 1.0f)
        return;
    if (gain == 0.0f)
    {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
}

void ApplyGainRamp(float* left, float* right, const float* gains, uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i)
    {
        left[i] *= gains[i];
        right[i] *= gains[i];
    }
}

} // namespace Orvanta::Processor
