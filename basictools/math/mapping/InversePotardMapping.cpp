#include "basictools/math/mapping/InversePotardMapping.h"

#include "basictools/CException.h"
#include "basictools/math/mapping/FourLaneMath.h"

namespace Orvanta::MappingTools
{

InversePotardMapping::InversePotardMapping(float min, float max)
    : mMin(min)
    , mInvMax(1.0f / max)
    , mMax(max)
    , mInvMin(1.0f / min)
{
    const bool bothPositive = min > 0.0f && max > 0.0f;
    const bool bothNegative = min < 0.0f && max < 0.0f;
    if (!bothPositive && !bothNegative)
        ORV_THROW("Inverse Mapping range should not cross 0 value");
    if (!(min < max))
        ORV_THROW("Max value must be bigger than min value");
}

float InversePotardMapping::Map(float x) const
{
    return (1.0f / ((mInvMin - mInvMax) * x + mInvMax) - mMin) / (mMax - mMin);
}

float InversePotardMapping::Unmap(float y) const
{
    return (1.0f / ((mMax - mMin) * y + mMin) - mInvMax) / (mInvMin - mInvMax);
}

void InversePotardMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools
