#pragma once
// Parameter names of the envelope follower, the three-band splitter and the
// multiband compressor's own parameters.

#include <array>
#include <string_view>

namespace Orvanta::dsp
{

// EnvFollower: 3 inputs, 1 output.
inline constexpr auto EnvFollowerParameterNames = std::to_array<std::string_view>({
    "Attack",
    "Release",
    "RMSWindowDurationMs",
    "FixedLinearGain",
    "Gain",
    "StereoInput",
    "Threshold",
    "ThresholdActive",
    "Source",
    "ConfClipOutput",
    "EnableFeedbacks",
    "ConfCntrlRateOutput",
});

// MultibandSplitter: 2 inputs, 6 outputs; the on/off and stereo entries are switches.
inline constexpr auto MultibandSplitterParameterNames = std::to_array<std::string_view>({
    "LowMidCrossover",
    "MidHighCrossover",
    "LowOnOff",
    "HighOnOff",
    "Stereo",
});

// MultibandCompressor's own parameters, numbered after its splitter and its
// three compressors.
inline constexpr auto MultibandCompressorOwnParameterNames = std::to_array<std::string_view>({
    "LowOnOff",
    "HighOnOff",
    "RMS",
    "KneeWidth",
    "StereoLinked",
    "Output",
    "Time",
    "Amount",
    "Stereo",
    "Attack",
    "Release",
    "Input",
    "Mode",
    "ConfInGainCompensated",
});

} // namespace Orvanta::dsp
