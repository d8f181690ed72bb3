#pragma once
// Renders whole signals through a module block by block, and measures them.

#include "dsp/Module.h"
#include "support/SignalBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace ProcessorTest
{

using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

inline Signal Sine(float frequency, float sampleRate, uint32_t frames, float amplitude = 1.0f)
{
    Signal signal(frames);
    for (uint32_t i = 0; i < frames; ++i)
        signal[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return signal;
}

// Runs the module over inputs (one signal per input channel; shorter lists
// leave the rest of the module's inputs absent) and returns outputCount
// output signals. Output buffers start at initialOutput in every block.
// beforeBlock, when set, runs before each block with the block's index.
inline Channels Render(Orvanta::dsp::Module& module, const Channels& inputs, uint32_t outputCount,
                       uint32_t blockSize, const std::function<void(uint32_t)>& beforeBlock = {},
                       float initialOutput = 0.0f)
{
    const uint32_t frames = inputs.empty() ? 0 : static_cast<uint32_t>(inputs[0].size());
    SignalBuffers in(static_cast<uint32_t>(inputs.size()), blockSize);
    SignalBuffers out(outputCount, blockSize);
    Channels result(outputCount, Signal(frames));
    for (uint32_t start = 0, block = 0; start < frames; start += blockSize, ++block)
    {
        const uint32_t count = std::min(blockSize, frames - start);
        for (uint32_t c = 0; c < in.Channels(); ++c)
            std::copy(inputs[c].begin() + start, inputs[c].begin() + start + count, in[c]);
        out.Fill(initialOutput);
        if (beforeBlock)
            beforeBlock(block);
        auto context = MakeContext(&in, &out, count);
        module.RunBlock(context);
        for (uint32_t c = 0; c < outputCount; ++c)
            std::copy(out[c], out[c] + count, result[c].begin() + start);
    }
    return result;
}

// The amplitude of the component at frequency over [begin, end), by
// correlation; the span should hold whole periods.
inline double ToneAmplitude(const Signal& signal, uint32_t begin, uint32_t end, double frequency, double sampleRate)
{
    double re = 0.0;
    double im = 0.0;
    for (uint32_t i = begin; i < end; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * frequency * i / sampleRate;
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(end - begin);
}

inline double ToDecibels(double gain)
{
    return 20.0 * std::log10(gain);
}

} // namespace ProcessorTest
