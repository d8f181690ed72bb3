#pragma once
// e^x in double precision (within about 2 ulp) without a library call, for
// per-sample loops whose results need more than float precision: a table of
// 2^(j/64) and a degree-5 polynomial on the remainder. Arguments beyond +-700,
// infinities and NaN take the library's exp.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Orvanta::dsp
{

namespace detail
{

// 2^(j / 64) for j = 0..63, summed in long double and rounded once.
constexpr std::array<double, 64> MakeExp2Fractions()
{
    constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
    std::array<double, 64> table{};
    for (int j = 0; j < 64; ++j)
    {
        const long double y = kLn2 * j / 64.0L;
        long double term = 1.0L;
        long double sum = 1.0L;
        for (int n = 1; n < 30; ++n)
        {
            term *= y / n;
            sum += term;
        }
        table[j] = static_cast<double>(sum);
    }
    return table;
}

inline constexpr std::array<double, 64> kExp2Fractions = MakeExp2Fractions();

} // namespace detail

inline double ExpDouble(double x)
{
    constexpr double kSixtyFourByLn2 = 92.33248261689366;
    // ln 2 / 64 in two parts; the first has its low bits clear, so n times it is exact.
    constexpr double kLn2By64High = 0x1.62e42ffp-7;
    constexpr double kLn2By64Low = -6.563929801064195e-13;
    // Adding 1.5 * 2^52 rounds to the nearest integer.
    constexpr double kRound = 6755399441055744.0;

    // NaN, infinities and the far range go to the library (the integer conversion below needs a bounded x).
    if (!(std::fabs(x) <= 700.0))
        return std::exp(x);
    const double n = (x * kSixtyFourByLn2 + kRound) - kRound;
    const double r = (x - n * kLn2By64High) - n * kLn2By64Low;
    const double p = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0)))));
    const auto steps = static_cast<int64_t>(n);
    const double mantissa = detail::kExp2Fractions[static_cast<size_t>(steps & 63)] * p;
    // Multiplies by 2^(steps / 64, rounded down) through the exponent field.
    const auto exponent = static_cast<uint64_t>(steps >> 6) << 52;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(mantissa) + exponent);
}

} // namespace Orvanta::dsp
