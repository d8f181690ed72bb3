#pragma once
// The loudness compensation of the multi-mode distortion curves.

#include <cstdint>

namespace Orvanta::dsp
{

// The gain in dB that brings a curve driven by driveDb back to about the level
// of the dry signal: tabulated from -60 to +60 dB in steps of 3 dB and
// interpolated, the end values held beyond; 0 for a curve number of 16 or more.
float CompensationDb(float driveDb, uint32_t curve);

} // namespace Orvanta::dsp
