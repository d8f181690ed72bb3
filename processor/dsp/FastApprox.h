#pragma once
// Base-2 logarithm and power by the rational approximations of the fastapprox
// collection, for level conversions inside per-sample loops (about 1e-4
// relative error).

#include <bit>
#include <cmath>
#include <cstdint>

namespace Orvanta::dsp
{

// For x > 0; FastLog2(1) is within 0.01 of 0.
inline float FastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float mantissa = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F000000u);
    return static_cast<float>(bits) * 1.1920929e-7f - 124.22552f - 1.4980303f * mantissa -
           1.72588f / (0.35208872f + mantissa);
}

// 2^p; arguments below -126 give the value for -126.
inline float FastPow2(float p)
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float clipped = p < -126.0f ? -126.0f : p;
    const float z = clipped - std::trunc(clipped) + offset;
    const float scaled =
        8388608.0f * (clipped + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
    // Only the low 32 bits count; huge arguments are held at the integer limit
    // instead of overflowing the conversion.
    const int64_t integer = scaled < 9.2e18f ? static_cast<int64_t>(scaled) : INT64_MAX;
    return std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(integer)));
}

// 20 log10(x) through FastLog2.
inline float FastLevelToDecibels(float x)
{
    return 6.0206003f * FastLog2(x);
}

// 10^(dB / 20) through FastPow2.
inline float FastDbToGain(float decibels)
{
    return FastPow2(decibels * 0.1660964f);
}

} // namespace Orvanta::dsp
