#pragma once
// Polynomial band-limited step and ramp residuals over a two-sample window,
// and the "no discontinuity" distance the phase generators publish.
#include <cfloat>

namespace Orvanta::dsp
{

inline constexpr float kNoDiscontinuity = FLT_MAX;

// t in samples from the jump, 0 <= t < 2: -1 at 0, 0 at 2. T is float or a
// vector of floats.
template <typename T>
inline T BlepResidual(T t)
{
    return (((((-0.00043589083f * t - 0.0577479f) * t + 0.37992996f) * t - 0.7522737f) * t + 0.082739435f) * t +
            1.2420912f) *
               t -
           1.0f;
}

// The integral of BlepResidual: 0.49667034 at 0, 0 at 2.
template <typename T>
inline T BlampResidual(T t)
{
    return ((((((-6.227012e-5f * t - 0.00962465f) * t + 0.07598599f) * t - 0.18806842f) * t + 0.02757981f) * t +
             0.6210456f) *
                t -
            1.0f) *
               t +
           0.49667034f;
}

} // namespace Orvanta::dsp
