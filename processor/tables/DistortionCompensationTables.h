#pragma once
// Loudness compensation of the multi-mode distortion curves: per curve, the
// gain in dB that keeps the level of a driven signal near that of the dry one,
// one value per 3 dB of drive from -60 dB to +60 dB, the last value repeated
// once so that interpolation at +60 dB stays inside the table.

#include <array>

namespace Orvanta::dsp
{

inline constexpr unsigned kCompensationTableLength = 42;

extern const std::array<std::array<float, kCompensationTableLength>, 16> DistortionCompensationTables;

} // namespace Orvanta::dsp
