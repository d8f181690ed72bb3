#pragma once
// Adds the bin-by-bin complex product of two spectra to an accumulator, as a
// partitioned convolution does for each partition.

#include <cstddef>

namespace Orvanta::dsp
{

// acc[k] += x[k] * y[k] for the count / 2 complex bins of interleaved (re, im)
// floats; count is a multiple of 4 (two bins per step). Returns x + count.
const float* ComplexMultiplyAccumulate(const float* x, const float* y, float* acc, std::size_t count);

} // namespace Orvanta::dsp
