#include "basictools/math/mapping/BipolarPolynomialPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

namespace
{

float BipolarPower(float x, float exponent)
{
    const float d = 2.0f * x - 1.0f;
    return (copysignf(powf(fabsf(d), exponent), d) + 1.0f) * 0.5f;
}

} // namespace

BipolarPolynomialPotardMapping::BipolarPolynomialPotardMapping(float exponent)
    : mExponent(exponent)
{
}

float BipolarPolynomialPotardMapping::Map(float x) const
{
    return BipolarPower(x, mExponent);
}

float BipolarPolynomialPotardMapping::Unmap(float v) const
{
    return BipolarPower(v, 1.0f / mExponent);
}

void BipolarPolynomialPotardMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools
