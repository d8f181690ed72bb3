#include "basictools/math/mapping/BipolarExpPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

BipolarExpPotardMapping::BipolarExpPotardMapping(float rate)
    : mRate(rate)
    , mScale(1.0f / (expf(rate) - 1.0f))
{
}

float BipolarExpPotardMapping::Map(float x) const
{
    if (x > 0.5f)
        return ((expf((2.0f * x - 1.0f) * mRate) - 1.0f) * mScale + 1.0f) * 0.5f;
    return (1.0f - (expf((1.0f - 2.0f * x) * mRate) - 1.0f) * mScale) * 0.5f;
}

float BipolarExpPotardMapping::Unmap(float v) const
{
    const float invScale = 1.0f / mScale;
    const float invRate = 1.0f / mRate;
    if (v > 0.5f)
        return (logf((2.0f * v - 1.0f) * invScale + 1.0f) * invRate + 1.0f) * 0.5f;
    return (1.0f - logf((1.0f - 2.0f * v) * invScale + 1.0f) * invRate) * 0.5f;
}

void BipolarExpPotardMapping::MapBlock(float* values, unsigned count) const
{
    const float k = mRate;
    const float s = mScale;
    FourLane::ForEachGroupOfFour(values, count, [k, s](float x) {
        if (x > 0.5f)
            return ((FourLane::Exp((2.0f * x - 1.0f) * k) - 1.0f) * s + 1.0f) * 0.5f;
        return (1.0f - (FourLane::Exp((1.0f - 2.0f * x) * k) - 1.0f) * s) * 0.5f;
    });
}

} // namespace Orvanta::MappingTools
