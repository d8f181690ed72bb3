#pragma once
// Parameter names of the distortion, wave-folding and bit-reduction units.
// "Overload" and "ClippingLED" are indicators the units write after each block.

#include <array>
#include <string_view>

namespace Orvanta::dsp
{

// Waveshaper, module name "Waveshaper".
inline constexpr auto WaveshaperParameterNames = std::to_array<std::string_view>({
    "Drive",
    "OutGain",
    "Wet",
    "Overload",
    "Stereo",
    "AutoComp",
});

// TubeScreamer808, module name "TS808".
inline constexpr auto TubeScreamer808ParameterNames = std::to_array<std::string_view>({
    "DryWet",
    "Drive",
    "Tone",
    "Level",
    "Stereo",
    "InGainCompensated",
    "ClippingLED",
});

// BitCrusher; its module name comes from its creator.
inline constexpr auto BitCrusherParameterNames = std::to_array<std::string_view>({
    "Wet",
    "Bitdepth",
    "Downsample",
    "Frequency",
    "StereoBC",
    "Aliasing",
    "Jitter",
    "JitterRate",
    "JitterMode",
    "Mode",
    "Scale",
    "ConfDownSample",
    "ConfAliasing",
    "ConfScale",
    "ConfFeedbackOn",
    "InGainCompensated",
});

// Wavefolder, module name "Wavefolder", 6 inputs, 4 outputs.
inline constexpr auto WavefolderParameterNames = std::to_array<std::string_view>({
    "Type",
    "Wet",
    "Drive",
    "OutputGain",
    "Overload",
    "Stereo",
    "Upsmp",
    "AntiAl",
    "AutoComp",
    "eConfFeedbackOn",
    "ConfGainStagingIn",
    "ConfGainStagingOut",
});

} // namespace Orvanta::dsp
