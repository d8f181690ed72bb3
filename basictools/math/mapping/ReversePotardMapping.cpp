#include "basictools/math/mapping/ReversePotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

namespace Orvanta::MappingTools
{

float ReversePotardMapping::Map(float x) const
{
    return 1.0f - x;
}

float ReversePotardMapping::Unmap(float v) const
{
    return 1.0f - v;
}

void ReversePotardMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachGroupOfFour(values, count, [](float x) { return 1.0f - x; });
}

} // namespace Orvanta::MappingTools
