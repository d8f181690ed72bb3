#pragma once
// Element-wise operations on blocks of floats, four lanes at a time with a
// scalar tail. Each element gets exactly the scalar operation, so results are
// identical to the plain loops. Buffers need no alignment.

#include "simd/Vec.h"

#include <cstdint>
#include <cstring>

namespace Orvanta::simd
{

inline native_float4 LoadFloat4(const float* p)
{
    native_float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreFloat4(float* p, native_float4 v)
{
    std::memcpy(p, &v, sizeof(v));
}

// out[i] = value
inline void FillBlock(float* out, float value, uint32_t count)
{
    const native_float4 v = {value, value, value, value};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        StoreFloat4(out + i, v);
    for (; i < count; ++i)
        out[i] = value;
}

// out[i] = in[i]; the buffers do not overlap.
inline void CopyBlock(float* out, const float* in, uint32_t count)
{
    if (count > 0)
        std::memcpy(out, in, sizeof(float) * count);
}

// out[i] += in[i]
inline void AddBlock(float* out, const float* in, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        StoreFloat4(out + i, LoadFloat4(out + i) + LoadFloat4(in + i));
    for (; i < count; ++i)
        out[i] += in[i];
}

// out[i] *= gain
inline void ScaleBlock(float* out, float gain, uint32_t count)
{
    const native_float4 g = {gain, gain, gain, gain};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        StoreFloat4(out + i, LoadFloat4(out + i) * g);
    for (; i < count; ++i)
        out[i] *= gain;
}

// out[i] *= in[i]
inline void MultiplyBlock(float* out, const float* in, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        StoreFloat4(out + i, LoadFloat4(out + i) * LoadFloat4(in + i));
    for (; i < count; ++i)
        out[i] *= in[i];
}

// out[i] += in[i] * gain (the product rounded first, as in the plain loop)
inline void AddScaledBlock(float* out, const float* in, float gain, uint32_t count)
{
    const native_float4 g = {gain, gain, gain, gain};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        StoreFloat4(out + i, LoadFloat4(out + i) + LoadFloat4(in + i) * g);
    for (; i < count; ++i)
        out[i] += in[i] * gain;
}

// out[i] = std::clamp(in[i], low, high); NaN passes through.
inline void ClampBlock(float* out, const float* in, float low, float high, uint32_t count)
{
    const native_float4 lo = {low, low, low, low};
    const native_float4 hi = {high, high, high, high};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        native_float4 v = LoadFloat4(in + i);
        v = v < lo ? lo : v;
        v = hi < v ? hi : v;
        StoreFloat4(out + i, v);
    }
    for (; i < count; ++i)
        out[i] = in[i] < low ? low : (high < in[i] ? high : in[i]);
}

} // namespace Orvanta::simd
