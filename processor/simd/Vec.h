#pragma once
// Small fixed-width vectors of lanes for code that carries several channels or
// voices through one loop. Lane-wise arithmetic; the compiler maps it to SIMD.

#include <cstddef>

namespace Orvanta::simd
{

template <typename T, size_t N>
struct alignas(sizeof(T) * N) vec
{
    T mLanes[N] = {};

    constexpr vec() = default;
    // Every lane set to value.
    constexpr explicit vec(T value)
    {
        for (size_t i = 0; i < N; ++i)
            mLanes[i] = value;
    }

    constexpr T& operator[](size_t lane) { return mLanes[lane]; }
    constexpr const T& operator[](size_t lane) const { return mLanes[lane]; }

    constexpr vec& operator+=(const vec& other)
    {
        for (size_t i = 0; i < N; ++i)
            mLanes[i] += other.mLanes[i];
        return *this;
    }
    constexpr vec& operator-=(const vec& other)
    {
        for (size_t i = 0; i < N; ++i)
            mLanes[i] -= other.mLanes[i];
        return *this;
    }
    constexpr vec& operator*=(const vec& other)
    {
        for (size_t i = 0; i < N; ++i)
            mLanes[i] *= other.mLanes[i];
        return *this;
    }
    constexpr vec& operator*=(T scalar)
    {
        for (size_t i = 0; i < N; ++i)
            mLanes[i] *= scalar;
        return *this;
    }

    friend constexpr vec operator+(vec a, const vec& b) { return a += b; }
    friend constexpr vec operator-(vec a, const vec& b) { return a -= b; }
    friend constexpr vec operator*(vec a, const vec& b) { return a *= b; }
    friend constexpr vec operator*(vec a, T scalar) { return a *= scalar; }
    friend constexpr vec operator*(T scalar, vec a) { return a *= scalar; }
    friend constexpr bool operator==(const vec& a, const vec& b)
    {
        for (size_t i = 0; i < N; ++i)
            if (a.mLanes[i] != b.mLanes[i])
                return false;
        return true;
    }
};

using float4 = vec<float, 4>;

static_assert(sizeof(float4) == 16 && alignof(float4) == 16);

// The compiler's own four-lane types, for kernels that need lane comparisons
// (which give all-ones or zero int lanes) and selects (mask ? a : b).
using native_float4 = float __attribute__((vector_size(16)));
using native_int4 = int __attribute__((vector_size(16)));
using native_double2 = double __attribute__((vector_size(16)));
using native_long2 = long long __attribute__((vector_size(16)));
using native_float2 = float __attribute__((vector_size(8)));

} // namespace Orvanta::simd
