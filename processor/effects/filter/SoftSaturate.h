#pragma once
// An odd, smooth saturation curve that is linear near 0 and tends to +-1:
// a cubic up to 1, another cubic up to 2, then a rational tail. Continuous at
// 1 and 2; used on the feedback paths of the filters.

#include <cmath>

namespace Orvanta::dsp
{

inline float SoftSaturate(float x)
{
    const float a = std::fabs(x);
    float y;
    if (a <= 1.0f)
        y = a - a * a * (0.10321397f * a + 0.13519187f);
    else if (a <= 2.0f)
        y = ((0.08575832f * a - 0.5605742f) * a + 1.2838478f) * a - 0.04743774f;
    else
        y = (a - 1.5091578f) / (a - 1.4908422f);
    return x < 0.0f ? -y : y;
}

} // namespace Orvanta::dsp
