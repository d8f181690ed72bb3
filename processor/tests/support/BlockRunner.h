#pragma once
// Runs a module block by block through the block protocol with its own input
// and output buffers, a host tempo and transport, and collects what one output
// produced (all samples, or the first of each block for control-rate modules).

#include "dsp/Module.h"
#include "support/SignalBuffers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ProcessorTest
{

class BlockRunner
{
public:
    BlockRunner(Orvanta::dsp::Module& module, uint32_t inputs, uint32_t outputs, uint32_t blockSize)
        : mModule(module)
        , mBlockSize(blockSize)
        , mInputs(inputs, blockSize)
        , mOutputs(outputs, blockSize)
    {
    }

    // One block; the outputs are cleared to sentinel first so unwritten samples show.
    bool Run()
    {
        mOutputs.Fill(kUnwritten);
        Orvanta::dsp::ProcessContext context = MakeContext(mInputs.Channels() > 0 ? &mInputs : nullptr,
                                                           mOutputs.Channels() > 0 ? &mOutputs : nullptr, mBlockSize);
        context.mTempo = mTempo;
        context.mSongPosition = mSongPosition;
        context.mPlaying = mPlaying ? 1 : 0;
        const bool result = mModule.RunBlock(context);
        if (mPlaying)
            mSongPosition += static_cast<float>(mTempo / 60.0 * mBlockSize / mSampleRate);
        return result;
    }

    // All samples of an output over count blocks.
    std::vector<float> Render(uint32_t blocks, uint32_t output = 0)
    {
        std::vector<float> samples;
        samples.reserve(static_cast<size_t>(blocks) * mBlockSize);
        for (uint32_t b = 0; b < blocks; ++b)
        {
            Run();
            samples.insert(samples.end(), mOutputs[output], mOutputs[output] + mBlockSize);
        }
        return samples;
    }

    // The first sample of an output, one per block.
    std::vector<float> RenderFirst(uint32_t blocks, uint32_t output = 0)
    {
        std::vector<float> values;
        values.reserve(blocks);
        for (uint32_t b = 0; b < blocks; ++b)
        {
            Run();
            values.push_back(mOutputs[output][0]);
        }
        return values;
    }

    // Sets input channel to a one-value modulation (active) or deactivates it.
    void SetModulation(uint32_t input, float value, bool active = true)
    {
        mInputs.SetActive(input, active);
        std::fill(mInputs[input], mInputs[input] + mBlockSize, value);
    }

    SignalBuffers& Inputs() { return mInputs; }
    SignalBuffers& Outputs() { return mOutputs; }
    uint32_t BlockSize() const { return mBlockSize; }

    static constexpr float kUnwritten = -12345.0f;

    float mTempo = 120.0f;
    float mSongPosition = 0.0f;
    bool mPlaying = false;
    double mSampleRate = 48000.0;

private:
    Orvanta::dsp::Module& mModule;
    uint32_t mBlockSize;
    SignalBuffers mInputs;
    SignalBuffers mOutputs;
};

} // namespace ProcessorTest
