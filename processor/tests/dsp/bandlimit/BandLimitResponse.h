#pragma once
// Frequency response of a band-limiting half-kernel, for the tests.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace BandLimitTest
{

// Amplitude of the full symmetric kernel at a fraction of Nyquist (Clenshaw
// sum of the cosine series, in double precision).
inline double Amplitude(std::span<const float> half, double nyquistFraction)
{
    const double x = std::cos(std::numbers::pi * nyquistFraction);
    double next = 0.0, nextButOne = 0.0;
    for (size_t j = half.size() - 1; j >= 1; --j)
    {
        const double current = 2.0 * x * next - nextButOne + 2.0 * double(half[j]);
        nextButOne = next;
        next = current;
    }
    return x * next - nextButOne + double(half[0]);
}

inline double GainAtZero(std::span<const float> half)
{
    double sum = half[0];
    for (size_t j = 1; j < half.size(); ++j)
        sum += 2.0 * double(half[j]);
    return sum;
}

// Largest |A - target| over [from, to], sampled eight times per ripple
// (a ripple spans about 1 / n of Nyquist), both ends included.
inline double LargestDeviation(std::span<const float> half, double from, double to, double target)
{
    const double step = 1.0 / (8.0 * double(half.size()));
    double largest = 0.0;
    for (double f = from;; f += step)
    {
        const double at = std::min(f, to);
        largest = std::max(largest, std::abs(Amplitude(half, at) - target));
        if (at == to)
            return largest;
    }
}

} // namespace BandLimitTest
