#include "basictools/math/mapping/PiecewiseLinearPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

namespace Orvanta::MappingTools
{

PiecewiseLinearPotardMapping::PiecewiseLinearPotardMapping(float kneeValue)
    : mKneeValue(kneeValue)
{
}

float PiecewiseLinearPotardMapping::Map(float x) const
{
    const float p = mKneeValue;
    if (x < 0.75f)
        return x * 1.3333334f * p;
    return (x - 0.75f) * 4.0f * (1.0f - p) + p;
}

float PiecewiseLinearPotardMapping::Unmap(float v) const
{
    const float p = mKneeValue;
    const float x = v < p ? v / p * 0.75f : (v - p) / (1.0f - p) * 0.25f + 0.75f;
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

void PiecewiseLinearPotardMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools
