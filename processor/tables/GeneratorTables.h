#pragma once
// Constants of the generators: the LFO's own parameter names, the upper bound
// of every phase output and the scale of the random-and-hold "Distance".

#include "basictools/math/mapping/TablePotardMapping.h"

#include <array>
#include <limits>
#include <string_view>

namespace Orvanta::dsp
{

// The LFO's parameters 14 to 24, after the 14 of every generator.
inline constexpr auto LFOParameterNames = std::to_array<std::string_view>({
    "Waveform",
    "Amp",
    "Smooth",
    "SmoothRateLinked",
    "Fade",
    "Stereo",
    "StereoSpread",
    "SnHStereoMode",
    "Unipolar",
    "CurrentPhaseFeedback",
    "CurrentValueLFeedback",
});

// The largest float below 1, so that a phase output never reaches a full cycle.
inline constexpr float GeneratorPhaseLimit = 1.0f - std::numeric_limits<float>::epsilon() / 2.0f;

// The "Distance" values at equal steps of the travel: fine below 1, coarse above.
inline constexpr std::array<float, 11> RandomAndHoldDistancePoints{0.0f,  0.02f, 0.08f, 0.16f, 0.4f, 1.0f,
                                                                   1.08f, 1.12f, 1.16f, 1.28f, 2.0f};

// The mapping of the random-and-hold "Distance" parameter, 0 to 2.
extern const MappingTools::TablePotardMapping RandomAndHoldDistanceMapping;

} // namespace Orvanta::dsp
