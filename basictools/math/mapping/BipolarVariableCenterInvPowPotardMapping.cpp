#include "basictools/math/mapping/BipolarVariableCenterInvPowPotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

namespace
{

template <typename PowFunction>
float CenteredPower(float x, float exponent, float center, PowFunction power)
{
    if (x > center)
        return (1.0f - power(1.0f - (x - center) / (1.0f - center), exponent)) * (1.0f - center) + center;
    return power(x / center, exponent) * center;
}

float LibraryPow(float y, float q)
{
    return powf(y, q);
}

} // namespace

BipolarVariableCenterInvPowPotardMapping::BipolarVariableCenterInvPowPotardMapping(float exponent,
                                                                                   float center)
    : mExponent(exponent)
    , mCenter(center)
{
}

float BipolarVariableCenterInvPowPotardMapping::Map(float x) const
{
    return CenteredPower(x, mExponent, mCenter, LibraryPow);
}

float BipolarVariableCenterInvPowPotardMapping::Unmap(float v) const
{
    return CenteredPower(v, 1.0f / mExponent, mCenter, LibraryPow);
}

void BipolarVariableCenterInvPowPotardMapping::MapBlock(float* values, unsigned count) const
{
    const float p = mExponent;
    const float c = mCenter;
    FourLane::ForEachGroupOfFour(values, count,
                                 [p, c](float x) { return CenteredPower(x, p, c, FourLane::Pow); });
}

} // namespace Orvanta::MappingTools
