#pragma once
// Single-precision exp, ln and pow approximations (Cephes polynomials, as the
// SSE math routines compute them) used by the four-lane block forms, and the
// loop that walks a block in whole groups of four.

#include <bit>
#include <cstdint>
#include <limits>

namespace Orvanta::MappingTools::FourLane
{

inline float Exp(float x)
{
    if (x != x)
        return x;
    constexpr float kHigh = 88.3762626647949f;
    constexpr float kLow = -88.3762626647949f;
    x = x < kHigh ? x : kHigh;
    x = x > kLow ? x : kLow;

    // e^x = 2^n * e^r with n = round(x / ln 2); ln 2 split in two for accuracy.
    float fx = x * 1.44269504088896341f + 0.5f;
    float n = static_cast<float>(static_cast<int32_t>(fx));
    if (n > fx)
        n -= 1.0f;
    x = x - n * 0.693359375f - n * -2.12194440e-4f;

    const float z = x * x;
    float y = 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;

    // n lies in [-127, 128]: the exponent field 0 gives 0, 255 gives infinity.
    const uint32_t exponent = static_cast<uint32_t>(static_cast<int32_t>(n) + 127);
    return y * std::bit_cast<float>(exponent << 23);
}

// Natural logarithm; 0 or below gives not-a-number.
inline float Log(float x)
{
    if (x != x)
        return x;
    if (x <= 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    constexpr float kMinNormal = 1.17549435e-38f;
    x = x > kMinNormal ? x : kMinNormal;

    // x = m * 2^e with m in [0.5, 1).
    uint32_t bits = std::bit_cast<uint32_t>(x);
    float e = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127) + 1.0f;
    bits = (bits & ~0x7f800000u) | std::bit_cast<uint32_t>(0.5f);
    x = std::bit_cast<float>(bits);

    if (x < 0.707106781186547524f)
    {
        e -= 1.0f;
        x = (x - 1.0f) + x;
    }
    else
    {
        x = x - 1.0f;
    }

    const float z = x * x;
    float y = 7.0376836292e-2f;
    y = y * x - 1.1514610310e-1f;
    y = y * x + 1.1676998740e-1f;
    y = y * x - 1.2420140846e-1f;
    y = y * x + 1.4249322787e-1f;
    y = y * x - 1.6668057665e-1f;
    y = y * x + 2.0000714765e-1f;
    y = y * x - 2.4999993993e-1f;
    y = y * x + 3.3333331174e-1f;
    y = y * x * z;
    y += e * -2.12194440e-4f;
    y -= z * 0.5f;
    return x + y + e * 0.693359375f;
}

// y^q as exp(q * ln y), with 0^q = 0.
inline float Pow(float y, float q)
{
    if (y == 0.0f)
        return 0.0f;
    return Exp(q * Log(y));
}

// Applies lane to count / 4 groups of four; the trailing count % 4 values are
// left as they are, since the callers work on whole groups.
template <typename Lane>
inline void ForEachGroupOfFour(float* values, unsigned count, Lane&& lane)
{
    if (!values)
        return;
    const unsigned whole = count & ~3u;
    for (unsigned i = 0; i < whole; i += 4)
    {
        values[i] = lane(values[i]);
        values[i + 1] = lane(values[i + 1]);
        values[i + 2] = lane(values[i + 2]);
        values[i + 3] = lane(values[i + 3]);
    }
}

// Applies map to every value of the block.
template <typename Mapping>
inline void ForEachValue(const Mapping& mapping, float* values, unsigned count)
{
    if (!values)
        return;
    for (unsigned i = 0; i < count; ++i)
        values[i] = mapping.Map(values[i]);
}

} // namespace Orvanta::MappingTools::FourLane
