#pragma once
// A cheap, odd and continuous tanh: a cubic up to 1, another cubic up to 2 and
// a rational tail that approaches 1 from below. Meets tanh exactly at 1 and 2.

#include <cmath>

namespace Orvanta::dsp
{

inline float FastTanh(float x)
{
    const float a = std::fabs(x);
    float y;
    if (a <= 1.0f)
        y = a - a * a * (0.10321397f * a + 0.13519187f);
    else if (a <= 2.0f)
        y = ((0.08575832f * a - 0.5605742f) * a + 1.2838478f) * a - 0.04743774f;
    else if (a < INFINITY)
        y = (a - 1.5091578f) / (a - 1.4908422f);
    else if (a == INFINITY)
        y = 1.0f; // the tail's limit; the quotient would be inf / inf
    else
        return x; // NaN
    return x < 0.0f ? -y : y;
}

} // namespace Orvanta::dsp
