#include "basictools/math/mapping/MixerTimeMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

namespace Orvanta::MappingTools
{

namespace
{

constexpr int kSegments = 9;

constexpr float kCurve[kSegments + 1] = {
    0.0f,          0.00140653912f, 0.00419494137f, 0.00858729146f, 0.0192227028f,
    0.0384207293f, 0.0917951912f,  0.28584823f,    0.552621841f,   1.0f};

} // namespace

float MixerTimeMapping::Map(float x) const
{
    if (x >= 1.0f)
        return 1.0f;
    if (!(x >= 0.0f))
        return 0.0f;
    const float a = x * kSegments;
    int i = static_cast<int>(a);
    if (i > kSegments - 1)
        i = kSegments - 1;
    const float f = a - static_cast<float>(i);
    return (1.0f - f) * kCurve[i] + f * kCurve[i + 1];
}

float MixerTimeMapping::Unmap(float v) const
{
    if (v >= 1.0f)
        return 1.0f;
    if (!(v >= 0.0f))
        return 0.0f;
    int i = 0;
    while (i < kSegments - 1 && v > kCurve[i + 1])
        ++i;
    return ((v - kCurve[i]) / (kCurve[i + 1] - kCurve[i]) + static_cast<float>(i)) * 0.11111111f;
}

void MixerTimeMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools
