#include "basictools/math/mapping/PolynomialPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

PolynomialPotardMapping::PolynomialPotardMapping(float exponent)
    : mExponent(exponent)
{
}

float PolynomialPotardMapping::Map(float x) const
{
    return powf(x, mExponent);
}

float PolynomialPotardMapping::Unmap(float v) const
{
    return powf(v, 1.0f / mExponent);
}

void PolynomialPotardMapping::MapBlock(float* values, unsigned count) const
{
    const float p = mExponent;
    FourLane::ForEachGroupOfFour(values, count, [p](float x) { return FourLane::Pow(x, p); });
}

} // namespace Orvanta::MappingTools
