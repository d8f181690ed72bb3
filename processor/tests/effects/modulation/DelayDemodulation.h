#pragma once
// The time-varying delay a modulated delay line applied to a sine, recovered
// from the sine's phase: the output is correlated with the carrier over one
// carrier period around each sample, and the phase lag becomes a delay.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ProcessorTest
{

// Delay in samples of output against sin(2 pi n / period), one value per
// sample from period / 2 to size - period / 2 (unwrapped from the first one,
// which is taken in [0, period)).
inline std::vector<double> DemodulateDelay(const std::vector<float>& output, uint32_t period)
{
    const double w = 2.0 * std::numbers::pi / period;
    std::vector<double> i(output.size());
    std::vector<double> q(output.size());
    for (size_t n = 0; n < output.size(); ++n)
    {
        i[n] = output[n] * std::cos(w * static_cast<double>(n));
        q[n] = output[n] * std::sin(w * static_cast<double>(n));
    }
    std::vector<double> delays;
    double sumI = 0.0;
    double sumQ = 0.0;
    for (uint32_t n = 0; n < period; ++n)
    {
        sumI += i[n];
        sumQ += q[n];
    }
    double previous = 0.0;
    for (size_t n = period; n <= output.size(); ++n)
    {
        // sin(w (n - D)): the mean of out cos is -sin(w D) / 2, of out sin cos(w D) / 2.
        double delay = std::atan2(-sumI, sumQ) / w;
        if (delays.empty())
        {
            if (delay < 0.0)
                delay += period;
        }
        else
        {
            while (delay - previous > period / 2.0)
                delay -= period;
            while (delay - previous < -(period / 2.0))
                delay += period;
        }
        delays.push_back(delay);
        previous = delay;
        if (n < output.size())
        {
            sumI += i[n] - i[n - period];
            sumQ += q[n] - q[n - period];
        }
    }
    return delays;
}

// Amplitude of the component at frequency (cycles per value) in values,
// through a Hann window so that partial cycles leak little.
inline double WindowedToneAmplitude(const std::vector<double>& values, double cyclesPerValue)
{
    const size_t n = values.size();
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(n);
    double re = 0.0;
    double im = 0.0;
    double windowSum = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (n - 1));
        const double phase = 2.0 * std::numbers::pi * cyclesPerValue * static_cast<double>(k);
        re += window * (values[k] - mean) * std::cos(phase);
        im += window * (values[k] - mean) * std::sin(phase);
        windowSum += window;
    }
    return 2.0 * std::hypot(re, im) / windowSum;
}

// Pearson correlation of two equally long series.
inline double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double meanA = 0.0;
    double meanB = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= static_cast<double>(a.size());
    meanB /= static_cast<double>(b.size());
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace ProcessorTest
