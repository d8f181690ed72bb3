#pragma once
// Strongest alias of a periodic signal: the highest spectrum peak away from
// every true harmonic of f0, relative to the fundamental, in dB.
#include "dsp/oscillators/SpectrumProbe.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace OscillatorBench
{

inline std::vector<double> BlackmanHarrisSpectrum(const std::vector<float>& signal)
{
    return ProcessorTest::MagnitudeSpectrum(signal, ProcessorTest::SpectrumWindow::BlackmanHarris);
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
