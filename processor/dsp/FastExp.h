#pragma once
// e^x by a rational power-of-two approximation, for exponential shaping inside
// per-sample loops. Exact at 0; about 1e-5 relative error elsewhere. Inputs
// below about -87.3 give the smallest normal float's neighbourhood, not 0.

#include <bit>
#include <cmath>
#include <cstdint>

namespace Orvanta::dsp
{

inline float FastExp(float x)
{
    if (x != x)
        return x;
    const float p = x * 1.4426950f;
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float q = p > -126.0f ? p : -126.0f;
    const float z = q - std::trunc(q) + offset;
    const float scaled = 8388608.0f * (q + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
    // No upper clamp: only the low 32 bits of the integer count. Inputs so large
    // that the integer would overflow are held at its limit.
    const int64_t bits = scaled < 9.2e18f ? static_cast<int64_t>(scaled) : INT64_MAX;
    return std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(bits)));
}

} // namespace Orvanta::dsp
