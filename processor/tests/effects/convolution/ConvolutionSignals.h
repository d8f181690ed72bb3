#pragma once
// Signals and an offline reference for convolution tests.

#include "dsp/ProcessContext.h"
#include "dsp/XorShift32.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ConvolutionTest
{

inline std::vector<float> Noise(size_t length, uint32_t seed, float level = 1.0f)
{
    std::vector<float> out(length);
    Orvanta::dsp::XorShift32 random(seed);
    for (float& v : out)
        v = level * random.NextBipolar();
    return out;
}

// A block of two input and two output slots; a null slot is a missing channel.
inline Orvanta::dsp::ProcessContext StereoContext(float** inputs, float** outputs, uint32_t frames)
{
    Orvanta::dsp::ProcessContext context{};
    context.mInputs = inputs;
    context.mNumInputs = 2;
    context.mOutputs = outputs;
    context.mNumOutputs = 2;
    context.mNumFrames = frames;
    return context;
}

// Direct convolution in double precision, cut to outputLength samples.
inline std::vector<double> DirectConvolution(const std::vector<float>& input, const std::vector<float>& impulse,
                                             size_t outputLength)
{
    std::vector<double> out(outputLength, 0.0);
    for (size_t j = 0; j < input.size(); ++j)
    {
        const double x = input[j];
        if (x == 0.0)
            continue;
        for (size_t k = 0; k < impulse.size() && j + k < outputLength; ++k)
            out[j + k] += x * impulse[k];
    }
    return out;
}

// Error energy relative to the reference's, in dB.
inline double RelativeErrorDb(const std::vector<float>& actual, const std::vector<double>& reference)
{
    double error = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const double d = (i < actual.size() ? actual[i] : 0.0) - reference[i];
        error += d * d;
        energy += reference[i] * reference[i];
    }
    return 10.0 * std::log10(error / energy + 1e-300);
}

} // namespace ConvolutionTest
