#include "basictools/math/mapping/EnveloppeTimeMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

namespace
{

constexpr int kSegments = 20;

constexpr float kCurve[kSegments + 1] = {
    0.0f,          0.000275075639f, 0.00105028879f, 0.00217559841f, 0.00355097651f,
    0.0055015129f, 0.00807722099f,  0.0119282799f,  0.017554827f,   0.0256820619f,
    0.0378354043f, 0.0495386235f,   0.0779714435f,  0.0922503695f,  0.150191307f,
    0.197279245f,  0.298081964f,    0.379829466f,   0.533371687f,   0.685788572f,
    1.0f};

} // namespace

float EnveloppeTimeMapping::Map(float x) const
{
    if (x >= 1.0f)
        return 1.0f;
    if (!(x > 0.0f))
        return 0.0f;
    const float a = x * kSegments;
    int i = static_cast<int>(floorf(a));
    if (i > kSegments - 1)
        i = kSegments - 1;
    const float f = a - static_cast<float>(i);
    return (1.0f - f) * kCurve[i] + f * kCurve[i + 1];
}

float EnveloppeTimeMapping::Unmap(float v) const
{
    if (v >= 1.0f)
        return 1.0f;
    if (!(v > 0.0f))
        return 0.0f;
    int i = 0;
    while (i < kSegments - 1 && !(v <= kCurve[i + 1]))
        ++i;
    return ((v - kCurve[i]) / (kCurve[i + 1] - kCurve[i]) + static_cast<float>(i)) * 0.05f;
}

void EnveloppeTimeMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools
