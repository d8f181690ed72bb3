#pragma once
// tan(x) by its [7/6] Padé approximant, for cut-off coefficients that are
// recomputed every block without a library call. Accurate to about 1e-6
// relative below pi/4; still finite and increasing up to pi/2.

#include "simd/Vec.h"

namespace Orvanta::dsp
{

namespace detail
{

// One formula for a float or four lanes of the compiler's vector type.
template <typename T>
inline T RationalTangentPade(T x)
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x6 = x4 * x2;
    return x * (x6 - 378.0f * x4 + 17325.0f * x2 - 135135.0f) /
           (28.0f * x6 - 3150.0f * x4 + 62370.0f * x2 - 135135.0f);
}

} // namespace detail

inline float RationalTangent(float x)
{
    return detail::RationalTangentPade(x);
}

inline simd::native_float4 RationalTangent(simd::native_float4 x)
{
    return detail::RationalTangentPade(x);
}

inline simd::vec<float, 4> RationalTangent(const simd::vec<float, 4>& x)
{
    simd::vec<float, 4> result;
    for (size_t lane = 0; lane < 4; ++lane)
        result[lane] = RationalTangent(x[lane]);
    return result;
}

} // namespace Orvanta::dsp
