#pragma once
// Strongest alias of a periodic signal: the highest spectrum peak away from
// every true harmonic of f0, relative to the fundamental, in dB.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace OscillatorBench
{

inline std::vector<double> BlackmanHarrisSpectrum(const std::vector<float>& signal)
{
    const size_t n = signal.size();
    std::vector<std::complex<double>> data(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        data[i] = signal[i] * window;
    }
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
    std::vector<double> magnitudes(n / 2 + 1);
    for (size_t i = 0; i <= n / 2; ++i)
        magnitudes[i] = std::abs(data[i]);
    return magnitudes;
}

// Only aliases below maxHz count.
inline double StrongestAliasDb(const std::vector<float>& signal, double rate, double f0, double maxHz)
{
    const std::vector<double> spectrum = BlackmanHarrisSpectrum(signal);
    const double binWidth = rate / static_cast<double>(signal.size());
    const size_t fundamentalBin = static_cast<size_t>(std::lround(f0 / binWidth));
    double fundamental = 0.0;
    for (size_t i = fundamentalBin - 2; i <= fundamentalBin + 2; ++i)
        fundamental = std::max(fundamental, spectrum[i]);
    double alias = 1e-30;
    for (size_t i = 8; i < spectrum.size(); ++i)
    {
        const double f = static_cast<double>(i) * binWidth;
        const double distance = std::fabs(f - std::round(f / f0) * f0);
        if (distance > 6.0 * binWidth && f <= maxHz)
            alias = std::max(alias, spectrum[i]);
    }
    return 20.0 * std::log10(alias / fundamental);
}

} // namespace OscillatorBench
