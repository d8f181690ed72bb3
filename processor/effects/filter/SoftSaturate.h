#pragma once
// An odd, smooth saturation curve that is linear near 0 and tends to +-1:
// a cubic up to 1, another cubic up to 2, then a rational tail. Continuous at
// 1 and 2; used on the feedback paths of the filters.

#include "simd/Vec.h"

#include <cmath>

namespace Orvanta::dsp
{

inline float SoftSaturate(float x)
{
    const float a = std::fabs(x);
    float y;
    if (a <= 1.0f)
        y = a - a * a * (0.10321397f * a + 0.13519187f);
    else if (a <= 2.0f)
        y = ((0.08575832f * a - 0.5605742f) * a + 1.2838478f) * a - 0.04743774f;
    else
        y = (a - 1.5091578f) / (a - 1.4908422f);
    return x < 0.0f ? -y : y;
}

// The same curve on four lanes; the outer pieces only when a lane reaches them.
inline simd::native_float4 SoftSaturate(simd::native_float4 x)
{
    using simd::native_float4;
    using simd::native_int4;
    using Halves = long long __attribute__((vector_size(16)));
    const native_float4 a = reinterpret_cast<native_float4>(reinterpret_cast<native_int4>(x) & 0x7FFFFFFF);
    const native_float4 inner = a - a * a * (0.10321397f * a + 0.13519187f);
    const native_int4 innerLanes = a <= 1.0f;
    const Halves halves = reinterpret_cast<Halves>(innerLanes);
    native_float4 y = inner;
    if ((halves[0] & halves[1]) != -1)
    {
        const native_float4 middle = ((0.08575832f * a - 0.5605742f) * a + 1.2838478f) * a - 0.04743774f;
        const native_float4 tail = (a - 1.5091578f) / (a - 1.4908422f);
        y = innerLanes ? inner : (a <= 2.0f ? middle : tail);
    }
    return x < 0.0f ? -y : y;
}

} // namespace Orvanta::dsp
