#pragma once
// Spectrum measurements for oscillator tests: a radix-2 FFT of a Hann-windowed
// signal, the interpolated frequency of the strongest peak, and magnitudes.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace ProcessorTest
{

enum class SpectrumWindow
{
    Hann,
    BlackmanHarris, // lower side lobes, for measuring weak aliases
};

// Magnitudes of bins 0..N/2 of the windowed signal; size must be a power of two.
inline std::vector<double> MagnitudeSpectrum(const std::vector<float>& signal,
                                             SpectrumWindow windowKind = SpectrumWindow::Hann)
{
    const size_t n = signal.size();
    std::vector<std::complex<double>> data(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double window = windowKind == SpectrumWindow::Hann
                                  ? 0.5 - 0.5 * std::cos(x)
                                  : 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                                        0.01168 * std::cos(3 * x);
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
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + length / 2] * w;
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

// Frequency of the strongest bin above minHz, refined by a parabola through
// the log magnitudes of its neighbours.
inline double PeakFrequency(const std::vector<float>& signal, double sampleRate, double minHz = 5.0)
{
    const std::vector<double> spectrum = MagnitudeSpectrum(signal);
    const double binWidth = sampleRate / static_cast<double>(signal.size());
    size_t best = 1;
    for (size_t i = 1; i + 1 < spectrum.size(); ++i)
        if (i * binWidth >= minHz && spectrum[i] > spectrum[best])
            best = i;
    const double left = std::log(spectrum[best - 1] + 1e-30);
    const double centre = std::log(spectrum[best] + 1e-30);
    const double right = std::log(spectrum[best + 1] + 1e-30);
    const double denominator = left - 2.0 * centre + right;
    const double offset = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * binWidth;
}

} // namespace ProcessorTest
