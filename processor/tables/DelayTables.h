#pragma once
// Parameter names of the pitch-shifting delay line, the octaver delay's own
// parameters and the tape echo. Their synced lengths are SyncDivisions.

#include <array>
#include <string_view>

namespace Orvanta::dsp
{

// PitchShiftDelay: 2 inputs, 2 outputs.
inline constexpr auto PitchShiftDelayParameterNames = std::to_array<std::string_view>({
    "Stereo",
    "DelayTimeMs",
    "DelayTimeSynced",
    "Feedback",
    "PitchShift",
    "Window",
    "Spray",
    "HPFreq",
    "LPFreq",
    "MidiSync",
    "RateSyncedType",
    "DelayOffset",
    "Detune",
    "ModDelayConnected",
    "ModOffsetConnected",
    "ModPitchShiftConnected",
});

// OctaverDelay's own parameters, numbered after its two delay lines.
inline constexpr auto OctaverDelayOwnParameterNames = std::to_array<std::string_view>({
    "Mode",
    "Stereo",
    "DryWet",
    "DelayTimeMs",
    "DelayTimeSynced",
    "Feedback",
    "PitchShift",
    "Window",
    "Spray",
    "HPFreq",
    "LPFreq",
    "MidiSync",
    "RateSyncedType",
    "DelayOffset",
    "Detune",
});

// SpaceEchoLite; "PeakMeter" is an indicator the unit writes itself.
inline constexpr auto SpaceEchoLiteParameterNames = std::to_array<std::string_view>({
    "InputVolume",
    "DelayTime",
    "DelayTimeFine",
    "Intensity",
    "DryWet",
    "DelayTimeType",
    "DelayTimeSynced",
    "DelayType",
    "StereoWidth",
    "StereoWidthPP",
    "LPFreq",
    "HPFreq",
    "PeakMeter",
    "ConfInGainCompensated",
});

} // namespace Orvanta::dsp
