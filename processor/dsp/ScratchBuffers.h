#pragma once
// Scratch storage of modules: two block buffers in one aligned vector, sized in
// SetSampleRate and never in Process.

#include "dsp/AlignedAllocator.h"

#include <cstdint>

namespace Orvanta::dsp
{

// The block size rounded up to a multiple of 4 (0 stays 0).
constexpr uint32_t RoundUpToFour(uint32_t count)
{
    return ((count - 1u) & ~3u) + 4u;
}

// Resizes storage to two buffers of RoundUpToFour(blockSize) floats and points
// first and second at them; returns the number of buffers, 2.
uint32_t AllocateScratchBuffers(uint32_t blockSize, AlignedVector<float>& storage, float*& first, float*& second);

// The form for any number of buffers: storage holds exactly count buffers of
// RoundUpToFour(blockSize) floats (memory given back when it shrinks) and
// buffers[0 .. count) point at them in order.
void AllocateScratchBuffers(uint32_t blockSize, AlignedVector<float>& storage, float** buffers, uint32_t count);

} // namespace Orvanta::dsp
