#pragma once
// Decibels to linear gain, 10^(dB / 20), by range reduction to a power of two
// and a degree-6 polynomial of e^r. Arguments are clamped so that the result
// stays finite (about 2.4e38 at the top, 0 at the bottom); NaN gives 0.

#include <bit>
#include <cstdint>

namespace Orvanta::dsp
{

inline float DecibelsToGain(float decibels)
{
    constexpr float kLimit = 88.37626f;
    float x = decibels * 0.115129255f; // ln 10 / 20
    x = x > -kLimit ? x : -kLimit;
    x = x < kLimit ? x : kLimit;

    const float scaled = x * 1.442695f + 0.5f;
    int32_t n = static_cast<int32_t>(scaled);
    if (static_cast<float>(n) > scaled)
        n -= 1;
    const float nf = static_cast<float>(n);
    const float r = x - nf * 0.6933594f - nf * -0.00021219444f;
    const float p =
        (((((0.00019875691f * r + 0.0013981999f) * r + 0.008333452f) * r + 0.041665796f) * r + 0.16666666f) * r +
         0.5f) *
            (r * r) +
        r + 1.0f;
    // 2^n as the float with exponent field n + 127 and a zero mantissa (0 below the normal range).
    const int32_t field = n + 127;
    const float power = field > 0 ? std::bit_cast<float>(static_cast<uint32_t>(field) << 23) : 0.0f;
    return p * power;
}

// Converts groups * 4 values; out may equal in.
void DecibelsToGainBlock(unsigned groups, float* out, const float* in);

} // namespace Orvanta::dsp
