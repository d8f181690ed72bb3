#include "basictools/math/mapping/VuMeterMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

float VuMeterMapping::Map(float x) const
{
    return x == 1.0f ? 1.0f : 0.0f;
}

float VuMeterMapping::Unmap(float v) const
{
    // f runs along six joined segments of the meter's scale in log10 of the
    // gain b, from 1 at b = 1 down to 0 at -70 dB.
    const float b = powf(10.0f, v * -3.0f);
    const float l = log10f(b);
    float f = 0.0f;
    if (b > 0.1f)
        f = 0.5f * l + 1.0f;
    else if (b > 0.0316227749f)
        f = 0.4f * l + 0.9f;
    else if (b > 0.01f)
        f = 0.3f * l + 0.75f;
    else if (b > 0.00316227763f)
        f = 0.15f * l + 0.45f;
    else if (b > 0.001f)
        f = 0.05f * l + 0.2f;
    else if (b > 0.000316227757f)
        f = 0.1f * l + 0.35f;
    return 1.0f - f;
}

void VuMeterMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools
