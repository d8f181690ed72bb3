#pragma once
// Own parameter names of the flanger and the vintage chorus, both containers
// over one LFO whose 25 parameters come first. Their LFO sync lengths are
// ExtendedSyncedDurations.

#include <array>
#include <string_view>

namespace Orvanta::dsp
{

// DoraverEzoZize (the flanger).
inline constexpr auto DoraverEzoZizeOwnParameterNames = std::to_array<std::string_view>({
    "MixWet",
    "Regen",
    "AutoRateUnSync",
    "AutoRateSync",
    "AutoSync",
    "AutoDepth",
    "ManualRange",
    "ReverseMod",
    "Stereo Input Mix",
});

// Juno6Chorus, module name "Juno6Chorus".
inline constexpr auto Juno6ChorusOwnParameterNames = std::to_array<std::string_view>({
    "ModeSelector",
    "WetMix",
    "RateHz",
    "MidiSync",
    "RateSync",
    "DepthMs",
    "ManLFOPhase",
    "NoiseGaindB",
    "WetMixKnobOn",
    "DistA",
    "DistB",
    "OutputGainLin",
});

} // namespace Orvanta::dsp
