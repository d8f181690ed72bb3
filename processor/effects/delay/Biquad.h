#pragma once
// Second-order sections in direct form I over a float or a four-lane vector,
// and the audio-EQ-cookbook coefficient sets of the delay and echo effects.

#include "simd/Vec.h"

#include <cmath>
#include <cstddef>

namespace Orvanta::dsp
{

// Coefficients already divided by a0.
template <typename T>
struct BiquadCoefficients
{
    T b0{};
    T b1{};
    T b2{};
    T a1{};
    T a2{};
};

// The previous two inputs and outputs.
template <typename T>
struct BiquadHistory
{
    T x1{};
    T x2{};
    T y1{};
    T y2{};

    void Clear() { *this = BiquadHistory{}; }
};

template <typename T>
inline T RunBiquad(const BiquadCoefficients<T>& c, BiquadHistory<T>& h, T x)
{
    const T y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

template <typename T>
struct Biquad
{
    BiquadCoefficients<T> mCoefficients;
    BiquadHistory<T> mHistory;

    T Process(T x) { return RunBiquad(mCoefficients, mHistory, x); }
};

using Biquad4 = Biquad<simd::float4>;

// Cookbook forms for omega = 2 pi f / rate and a given alpha = sin(omega) / (2 Q).
inline BiquadCoefficients<float> CookbookLowPass(float omega, float alpha)
{
    const float cosine = std::cos(omega);
    const float inv = 1.0f / (1.0f + alpha);
    const float b = (1.0f - cosine) * inv;
    return {b * 0.5f, b, b * 0.5f, -2.0f * cosine * inv, (1.0f - alpha) * inv};
}

inline BiquadCoefficients<float> CookbookHighPass(float omega, float alpha)
{
    const float cosine = std::cos(omega);
    const float inv = 1.0f / (1.0f + alpha);
    const float b = (1.0f + cosine) * inv;
    return {b * 0.5f, -b, b * 0.5f, -2.0f * cosine * inv, (1.0f - alpha) * inv};
}

// High shelf with gain factor a (sqrt of the linear gain); twoSqrtAAlpha = 2 sqrt(a) alpha.
inline BiquadCoefficients<float> CookbookHighShelf(float omega, float a, float twoSqrtAAlpha)
{
    const float cosine = std::cos(omega);
    const float inv = 1.0f / ((a + 1.0f) - (a - 1.0f) * cosine + twoSqrtAAlpha);
    return {a * ((a + 1.0f) + (a - 1.0f) * cosine + twoSqrtAAlpha) * inv,
            -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosine) * inv,
            a * ((a + 1.0f) + (a - 1.0f) * cosine - twoSqrtAAlpha) * inv,
            2.0f * ((a - 1.0f) - (a + 1.0f) * cosine) * inv,
            ((a + 1.0f) - (a - 1.0f) * cosine - twoSqrtAAlpha) * inv};
}

// The same set in every lane.
inline BiquadCoefficients<simd::float4> InAllLanes(const BiquadCoefficients<float>& c)
{
    return {simd::float4(c.b0), simd::float4(c.b1), simd::float4(c.b2), simd::float4(c.a1), simd::float4(c.a2)};
}

inline void SetLane(BiquadCoefficients<simd::float4>& lanes, size_t lane, const BiquadCoefficients<float>& c)
{
    lanes.b0[lane] = c.b0;
    lanes.b1[lane] = c.b1;
    lanes.b2[lane] = c.b2;
    lanes.a1[lane] = c.a1;
    lanes.a2[lane] = c.a2;
}

// Sine of x in (-pi, pi] by the parabola with its 0.225 correction (error
// below 0.001), for per-sample loops.
inline float ParabolicSine(float x)
{
    const float y = 1.27323954f * x - 0.405284735f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

} // namespace Orvanta::dsp
