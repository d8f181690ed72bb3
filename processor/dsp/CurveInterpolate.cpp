#include "dsp/CurveInterpolate.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float k)
{
    if (x0 == x1)
        return (y0 + y1) * 0.5f;
    if (k >= 1000.0f)
        return y0;
    if (k <= -1000.0f)
        return y1;
    const float t = (x - x0) / (x1 - x0);
    float y;
    if (k == 0.0f)
        y = y0 + (y1 - y0) * t;
    else if (k < 0.0f)
    {
        y = y0 + (y1 - y0) * std::expm1(k * t) / std::expm1(k);
        if (std::isnan(y))
            y = y1;
    }
    else
    {
        y = y1 + (y0 - y1) * std::expm1(-k * (1.0f - t)) / std::expm1(-k);
        if (std::isnan(y))
            y = y0;
    }
    return std::clamp(y, std::min(y0, y1), std::max(y0, y1));
}

double CurveInterpolateIntegral(double x0, double y0, double x1, double y1, double x, double k)
{
    if (x0 == x1)
        return (y0 + y1) * 0.5 * x;
    if (k >= 1000.0)
        return y0 * x;
    if (k <= -1000.0)
        return y1 * x;
    const double width = x1 - x0;
    if (k == 0.0)
        return y0 * x + (y1 - y0) * (x - x0) * (x - x0) / (2.0 * width);
    if (k > 0.0)
    {
        // The mirrored segment: x reflected, the end values swapped, k negated.
        return -CurveInterpolateIntegral(x0, y1, x1, y0, x0 + x1 - x, -k);
    }
    return (y1 - y0) / std::expm1(k) * (std::exp(k * (x - x0) / width) * width / k - x) + y0 * x;
}

} // namespace Orvanta::dsp
