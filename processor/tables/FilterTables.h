#pragma once
// Parameter names of the multimode filter model of the voice filter.

#include <array>
#include <string_view>

namespace Orvanta::dsp
{

// VelnMultiModeFilter; "BandPassSwitch" and "Stereo" are two-valued switches.
inline constexpr auto VelnMultiModeFilterParameterNames = std::to_array<std::string_view>({
    "Cutoff",
    "Resonance",
    "MultiMode",
    "BandPassSwitch",
    "Stereo",
    "FMAmount",
});

} // namespace Orvanta::dsp
