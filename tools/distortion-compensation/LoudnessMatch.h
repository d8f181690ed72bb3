#pragma once
// Loudness matching of the distortion curves: the compensation of a curve at a
// drive is the level difference, in dB, between a test signal and the same
// signal driven into the curve (equal RMS before and after).
//
// The test signal has the amplitude distribution of programme material:
// Weibull-distributed magnitudes (a heavy tail for shapes below 1) with both
// signs, scaled to a given RMS level. Only the distribution matters for a
// static curve, so the signal is the distribution's quantile grid, exact and
// the same on every machine.

#include "effects/distortion/DistortionCurves.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace DistortionCompensation
{

struct TestSignal
{
    double mShape = 0.8;      // Weibull shape of the magnitudes
    double mLevelDb = -15.84; // RMS level, dB full scale
    uint32_t mPairs = 100000; // count of magnitudes, each used with both signs
};

inline std::vector<float> MakeTestSignal(const TestSignal& settings)
{
    std::vector<double> magnitudes(settings.mPairs);
    double power = 0.0;
    for (uint32_t i = 0; i < settings.mPairs; ++i)
    {
        const double q = (i + 0.5) / settings.mPairs;
        magnitudes[i] = std::pow(-std::log1p(-q), 1.0 / settings.mShape);
        power += magnitudes[i] * magnitudes[i];
    }
    const double scale = std::pow(10.0, settings.mLevelDb / 20.0) / std::sqrt(power / settings.mPairs);
    std::vector<float> signal;
    signal.reserve(2 * static_cast<size_t>(settings.mPairs));
    for (double magnitude : magnitudes)
    {
        signal.push_back(static_cast<float>(magnitude * scale));
        signal.push_back(static_cast<float>(-magnitude * scale));
    }
    return signal;
}

// RMS level of signal over that of the curve's output at driveDb, in dB
// (infinite when the curve leaves nothing of the signal).
inline double CompensationFor(const std::vector<float>& signal, uint32_t curve, double driveDb)
{
    const float gain = static_cast<float>(std::pow(10.0, driveDb / 20.0));
    double in = 0.0;
    double out = 0.0;
    for (float x : signal)
    {
        const double y = Orvanta::dsp::ShapeSample(x * gain, curve);
        in += double(x) * x;
        out += y * y;
    }
    return 10.0 * std::log10(in / out);
}

} // namespace DistortionCompensation
