#pragma once
// cos(sqrt(x)) by a rational approximation, for x = angle^2 in [0, pi^2]; and
// the raised-cosine ramp built on it. Used where a glide or an S-curve must not
// cost a trigonometric call per sample.

namespace Orvanta::dsp
{

inline constexpr float kPiSquared = 9.869605f;

// cos of the angle whose square is x.
inline float CosOfSquaredAngle(float x)
{
    return (39251520.0f - ((14615.0f * x - 1075032.0f) * x + 18471600.0f) * x) /
           (((127.0f * x + 16632.0f) * x + 1154160.0f) * x + 39251520.0f);
}

// (1 - cos(pi * p)) / 2: 0 at p = 0, 1 at p = 1, 1/2 at the middle.
inline float RaisedCosineRamp(float p)
{
    return (1.0f - CosOfSquaredAngle(kPiSquared * p * p)) * 0.5f;
}

} // namespace Orvanta::dsp
