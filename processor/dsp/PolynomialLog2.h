#pragma once
// Base-2 logarithm and power from cubic polynomials on the mantissa and the
// exponent bits, for gain laws evaluated per sample (about 1e-3 accuracy).

#include <bit>
#include <cmath>
#include <cstdint>

namespace Orvanta::dsp
{

// For v > 0.
inline float PolynomialLog2(float v)
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const float exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFFu) - 127);
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
    return ((0.16404256f * m - 1.0988653f) * m + 3.148298f) * m + (exponent - 2.2134752f);
}

// 0 below -126, infinity from 128 up.
inline float PolynomialPow2(float c)
{
    if (c < -126.0f)
        return 0.0f;
    if (!(c < 128.0f))
        return c != c ? c : INFINITY;
    int32_t n = static_cast<int32_t>(c);
    if (c < 0.0f)
        n -= 1;
    const float t = c - static_cast<float>(n);
    const float p = ((t * 0.07944154f + 0.22741129f) * t + 0.6931472f) * t + 1.0f;
    return std::bit_cast<float>((static_cast<uint32_t>(n) << 23) + std::bit_cast<uint32_t>(p));
}

} // namespace Orvanta::dsp
