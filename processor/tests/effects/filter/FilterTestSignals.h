#pragma once
// Signal helpers for the effect tests: render a module block by block over
// whole signals, and measure level, gain at a frequency and impulse responses.

#include "dsp/Module.h"
#include "support/SignalBuffers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace ProcessorTest
{

using Signal = std::vector<float>;

// Called before each block with the block's input buffers (audio already
// filled) and the block index, to set modulation inputs or parameters.
using BlockHook = std::function<void(SignalBuffers& inputs, uint32_t block)>;

// Runs the module over audio (one signal per leading input; the other inputs
// stay silent and inactive) and returns one signal per output.
inline std::vector<Signal> Render(Orvanta::dsp::Module& module, const std::vector<Signal>& audio, uint32_t inputCount,
                                  uint32_t outputCount, uint32_t blockSize, const BlockHook& hook = {})
{
    const size_t length = audio.empty() ? 0 : audio[0].size();
    SignalBuffers inputs(inputCount, blockSize);
    SignalBuffers outputs(outputCount, blockSize);
    std::vector<Signal> result(outputCount, Signal(length, 0.0f));
    for (size_t start = 0, block = 0; start + blockSize <= length; start += blockSize, ++block)
    {
        for (uint32_t c = 0; c < audio.size() && c < inputCount; ++c)
            std::copy(audio[c].begin() + static_cast<std::ptrdiff_t>(start),
                      audio[c].begin() + static_cast<std::ptrdiff_t>(start + blockSize), inputs[c]);
        if (hook)
            hook(inputs, static_cast<uint32_t>(block));
        for (uint32_t c = 0; c < outputCount; ++c)
            std::copy(result[c].begin() + static_cast<std::ptrdiff_t>(start),
                      result[c].begin() + static_cast<std::ptrdiff_t>(start + blockSize), outputs[c]);
        auto context = MakeContext(&inputs, &outputs, blockSize);
        module.RunBlock(context);
        for (uint32_t c = 0; c < outputCount; ++c)
            std::copy(outputs[c], outputs[c] + blockSize, result[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    return result;
}

inline Signal Sine(double frequency, double rate, size_t length, float amplitude = 1.0f)
{
    Signal signal(length);
    for (size_t i = 0; i < length; ++i)
        signal[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return signal;
}

inline Signal Impulse(size_t length)
{
    Signal signal(length, 0.0f);
    signal[0] = 1.0f;
    return signal;
}

inline double Rms(const Signal& signal, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(end - begin, 1)));
}

inline double ToDb(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-30));
}

// The gain of a response in dB at one frequency, by its discrete-time transform.
inline double ResponseDb(const Signal& impulseResponse, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += static_cast<double>(impulseResponse[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return ToDb(std::abs(sum));
}

// The frequency where a response first falls to its reference level minus
// drop dB, searched on a logarithmic grid between low and high.
inline double FrequencyAtDrop(const Signal& impulseResponse, double rate, double referenceDb, double drop,
                              double low, double high, bool rising)
{
    double previous = low;
    const int steps = 2000;
    for (int i = 0; i <= steps; ++i)
    {
        const double f = rising ? high * std::pow(low / high, i / static_cast<double>(steps))
                                : low * std::pow(high / low, i / static_cast<double>(steps));
        if (ResponseDb(impulseResponse, f, rate) <= referenceDb - drop)
            return (f + previous) * 0.5;
        previous = f;
    }
    return rising ? low : high;
}

} // namespace ProcessorTest
