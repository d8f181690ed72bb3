#include "basictools/math/mapping/InvPolynomialPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

InvPolynomialPotardMapping::InvPolynomialPotardMapping(float exponent)
    : mExponent(exponent)
{
}

float InvPolynomialPotardMapping::Map(float x) const
{
    return 1.0f - powf(1.0f - x, mExponent);
}

float InvPolynomialPotardMapping::Unmap(float v) const
{
    return 1.0f - powf(1.0f - v, 1.0f / mExponent);
}

void InvPolynomialPotardMapping::MapBlock(float* values, unsigned count) const
{
    const float p = mExponent;
    FourLane::ForEachGroupOfFour(values, count,
                                 [p](float x) { return 1.0f - FourLane::Pow(1.0f - x, p); });
}

} // namespace Orvanta::MappingTools
