#pragma once
// The eight low-pass kernels with which every wavetable frame is band-limited:
// level k keeps the band up to 2^-(k+1) of Nyquist. Each is the right half of
// a symmetric kernel of odd length 2 n - 1, centre tap first; laid out in
// full, taps n - 1 + j and n - 1 - j both hold entry j. The sum of the full
// kernel's taps (its gain at 0) is the design's, not rescaled to 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Orvanta::dsp
{

inline constexpr std::size_t kBandLimitLevelCount = 8;

// n per level; the readers take the lengths from here.
inline constexpr std::array<int32_t, kBandLimitLevelCount> BandLimitKernelLengths = {51,  96,   186,  326,
                                                                                     601, 1251, 3001, 5001};

extern const std::array<std::span<const float>, kBandLimitLevelCount> BandLimitHalfKernels;

} // namespace Orvanta::dsp
