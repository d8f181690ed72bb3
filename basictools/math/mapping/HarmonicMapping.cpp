#include "basictools/math/mapping/HarmonicMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

namespace Orvanta::MappingTools
{

HarmonicMapping::HarmonicMapping(float highestRatio)
    : mHighestRatio(highestRatio)
{
}

float HarmonicMapping::Map(float x) const
{
    const float h = mHighestRatio;
    if (x < 0.5f)
        return 1.0f / (2.0f * x * (1.0f - h) + h);
    if (x > 0.5f)
        return (2.0f * x - 1.0f) * (h - 1.0f) + 1.0f;
    return x == 0.5f ? 1.0f : x;
}

float HarmonicMapping::Unmap(float v) const
{
    const float h = mHighestRatio;
    if (v < 1.0f)
        return 0.5f / (1.0f - h) * (1.0f / v - h);
    if (v > 1.0f)
        return 0.5f / (h - 1.0f) * (v - 1.0f) + 0.5f;
    return v == 1.0f ? 0.5f : v;
}

void HarmonicMapping::MapBlock(float* values, unsigned count) const
{
    const float h = mHighestRatio;
    FourLane::ForEachGroupOfFour(values, count, [h](float x) {
        if (x < 0.5f)
            return 1.0f / (2.0f * x * (1.0f - h) + h);
        return (2.0f * x - 1.0f) * (h - 1.0f) + 1.0f;
    });
}

} // namespace Orvanta::MappingTools
