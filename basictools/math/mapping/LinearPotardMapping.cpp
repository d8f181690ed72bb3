#include "basictools/math/mapping/LinearPotardMapping.h"

namespace Orvanta::MappingTools
{

float LinearPotardMapping::Map(float x) const
{
    return x;
}

float LinearPotardMapping::Unmap(float v) const
{
    return v;
}

void LinearPotardMapping::MapBlock(float*, unsigned) const
{
}

} // namespace Orvanta::MappingTools
