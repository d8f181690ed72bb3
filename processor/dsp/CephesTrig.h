#pragma once
// Single-precision sine and cosine by the Cephes polynomials, with the
// argument reduced by quarter turns (pi / 4 split in three parts).

#include <cstdint>

namespace Orvanta::dsp
{

namespace detail
{

struct QuarterTurnReduction
{
    float mZ;       // the remainder in [-pi / 4, pi / 4]
    int32_t mOctant; // 0 to 3 after folding the half turn
    bool mHalfTurn;  // the folded half turn flips both signs
};

inline QuarterTurnReduction ReduceByQuarterTurns(float x)
{
    int32_t j = static_cast<int32_t>(x * 1.27323954473516f);
    float y = static_cast<float>(j);
    if ((j & 1) != 0)
    {
        ++j;
        y += 1.0f;
    }
    j &= 7;
    const bool halfTurn = j > 3;
    if (halfTurn)
        j -= 4;
    const float z = ((x - y * 0.78515625f) - y * 2.4187564849853515625e-4f) - y * 3.77489497744594108e-8f;
    return {z, j, halfTurn};
}

inline float SinPolynomial(float z, float zz)
{
    return ((-1.9515295891e-4f * zz + 8.3321608736e-3f) * zz - 1.6666654611e-1f) * zz * z + z;
}

inline float CosPolynomial(float zz)
{
    return ((2.443315711809948e-5f * zz - 1.388731625493765e-3f) * zz + 4.166664568298827e-2f) * zz * zz -
           0.5f * zz + 1.0f;
}

} // namespace detail

// sin(x) and cos(x) from one reduction; float accuracy for |x| below about 8192.
inline void CephesSinCos(float x, float& sine, float& cosine)
{
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const detail::QuarterTurnReduction r = detail::ReduceByQuarterTurns(x * sign);
    const float zz = r.mZ * r.mZ;
    const float s = detail::SinPolynomial(r.mZ, zz);
    const float c = detail::CosPolynomial(zz);
    const bool swapped = r.mOctant == 1 || r.mOctant == 2;
    const float sineSign = r.mHalfTurn ? -sign : sign;
    const float cosineSign = (r.mHalfTurn != (r.mOctant > 1)) ? -1.0f : 1.0f;
    sine = sineSign * (swapped ? c : s);
    cosine = cosineSign * (swapped ? s : c);
}

inline float CephesSin(float x)
{
    float sine = 0.0f;
    float cosine = 0.0f;
    CephesSinCos(x, sine, cosine);
    return sine;
}

} // namespace Orvanta::dsp
