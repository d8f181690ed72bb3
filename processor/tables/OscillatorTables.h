#pragma once
// Tables of the wavetable oscillator, its modulation oscillators and the noise
// source: parameter names and the modulation frequency ratios.

#include <array>
#include <cstddef>
#include <string_view>

namespace Orvanta::dsp
{

// WTOsc's own parameters, numbered after its Unison child.
inline constexpr auto WTOscOwnParameterNames = std::to_array<std::string_view>({
    "Freq",
    "Coarse",
    "Quantize",
    "Scale",
    "Fine",
    "FrameIndex",
    "Morph",
    "ModOscWf",
    "ModOscTuningMode",
    "ModOscCoarse",
    "ModOscFreq",
    "ModOscFine",
    "ModOscRatio",
    "FreqCoeff",
    "FMAmount",
    "RMAmount",
    "ModType",
    "Phase",
    "PMAmount",
    "PhaseTransform",
    "PhaseDist",
    "PDAmount",
    "Fold",
    "FoldAmount",
    "FoldSourceIndex",
    "Sync",
    "MainVolume",
    "ModOscVolume",
    "MasterTuneFactor",
    "KeyTrack",
    "IsStereo",
    "CrossModConnected",
    "DoubleCrossModConnected",
});

// ModOsc, module name "ModOsc".
inline constexpr auto ModOscParameterNames = std::to_array<std::string_view>({
    "Freq",
    "Semitone",
    "Finetune",
    "Phase",
    "Waveform",
    "HardSyncMaster",
});

// NoiseGenerator, module name "NoiseGenerator", 1 input, 1 output.
inline constexpr auto NoiseGeneratorParameterNames = std::to_array<std::string_view>({
    "NoiseType",
    "NoiseColor",
});

namespace ModOscRatioRule
{

// 1/4, 1/2, then the whole numbers 1 to 48.
constexpr std::array<float, 50> Build()
{
    std::array<float, 50> ratios{0.25f, 0.5f};
    for (size_t i = 2; i < ratios.size(); ++i)
        ratios[i] = static_cast<float>(i - 1);
    return ratios;
}

} // namespace ModOscRatioRule

// Modulation frequency over main frequency in tuning mode 3, selected by the
// truncated "ModOscRatio"; read in place on the audio thread.
inline constexpr std::array<float, 50> ModOscRatios = ModOscRatioRule::Build();

} // namespace Orvanta::dsp
