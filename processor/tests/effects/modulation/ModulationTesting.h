#pragma once
// Shared measures of the modulation effect tests: sweep delays in
// milliseconds and the allocations of a run of blocks.

#include "dsp/Module.h"
#include "effects/EffectRendering.h"
#include "effects/modulation/DelayDemodulation.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ProcessorTest
{

inline Signal Impulse(uint32_t frames, uint32_t at = 0)
{
    Signal signal(frames, 0.0f);
    signal[at] = 1.0f;
    return signal;
}

inline std::vector<double> ToDouble(const Signal& signal)
{
    return std::vector<double>(signal.begin(), signal.end());
}

// The delay of each output against a sine of period samples at 48 kHz, in
// milliseconds, without the first skip values.
inline Channels DelaysMs(const Channels& outputs, uint32_t period, uint32_t skip)
{
    Channels delays;
    for (const Signal& channel : outputs)
    {
        const std::vector<double> samples = DemodulateDelay(channel, period);
        Signal ms;
        for (size_t i = skip; i < samples.size(); ++i)
            ms.push_back(static_cast<float>(samples[i] / 48.0));
        delays.push_back(ms);
    }
    return delays;
}

// Heap allocations while a prepared module runs eight blocks of a constant
// input; beforeBlock may change parameters between blocks.
inline size_t BlockAllocations(Orvanta::dsp::Module& module, uint32_t inputs, uint32_t blockSize,
                               const std::function<void(int)>& beforeBlock)
{
    SignalBuffers in(inputs, blockSize, 0.25f);
    SignalBuffers out(2, blockSize);
    auto context = MakeContext(&in, &out, blockSize);
    AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        beforeBlock(block);
        module.RunBlock(context);
    }
    return counter.Count();
}

} // namespace ProcessorTest
