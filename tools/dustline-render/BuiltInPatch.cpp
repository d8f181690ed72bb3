#include "BuiltInPatch.h"

namespace Orvanta::RenderHost
{

const std::vector<ParameterSetting>& BuiltInPatch()
{
    // Normalized values: 16 voices (the last of six play modes), engine 1
    // peaking about 20 dB below full scale on one note (the built-in phrase's
    // chord near -8 dBFS), full sustain with a short release, the filter open.
    static const std::vector<ParameterSetting> patch = {
        {"OmbrelPlayMode", 5.5f / 6.0f},
        {"Engine1_Volume", 0.35f},
        {"AmpEnvs_Sustain", 1.0f},
        {"AmpEnvs_Release", 0.3f},
        {"GlobalVCF_Cutoff", 1.0f},
    };
    return patch;
}

} // namespace Orvanta::RenderHost
