#include "basictools/math/mapping/ExponentialPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

ExponentialPotardMapping::ExponentialPotardMapping(float rate)
    : mRate(rate)
    , mScale(1.0f / (expf(rate) - 1.0f))
{
}

ExponentialPotardMapping::ExponentialPotardMapping(float rate, float scale)
    : mRate(rate)
    , mScale(scale)
{
}

float ExponentialPotardMapping::Map(float x) const
{
    return (expf(x * mRate) - 1.0f) * mScale;
}

float ExponentialPotardMapping::Unmap(float v) const
{
    return logf(v / mScale + 1.0f) / mRate;
}

void ExponentialPotardMapping::MapBlock(float* values, unsigned count) const
{
    const float k = mRate;
    const float s = mScale;
    FourLane::ForEachGroupOfFour(values, count,
                                 [k, s](float x) { return (FourLane::Exp(x * k) - 1.0f) * s; });
}

} // namespace Orvanta::MappingTools
