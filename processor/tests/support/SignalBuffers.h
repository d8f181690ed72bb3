#pragma once
// Audio buffers for module tests: each with four floats of room in front of
// its first sample (the last one is the modulation marker) and an array of
// channel pointers to hand to a context.

#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ProcessorTest
{

class SignalBuffers
{
public:
    SignalBuffers(uint32_t channels, uint32_t frames, float value = 0.0f)
        : mFrames(frames)
        , mStorage(channels, std::vector<float>(frames + 4, value))
    {
        for (std::vector<float>& storage : mStorage)
        {
            storage[3] = 0.0f;
            mPointers.push_back(storage.data() + 4);
        }
    }

    float** Pointers() { return mPointers.data(); }
    float* operator[](uint32_t channel) { return mPointers[channel]; }
    uint32_t Channels() const { return static_cast<uint32_t>(mPointers.size()); }
    uint32_t Frames() const { return mFrames; }

    void Fill(float value)
    {
        for (float* channel : mPointers)
            std::fill(channel, channel + mFrames, value);
    }
    // Marks a channel as an active modulation buffer (or not).
    void SetActive(uint32_t channel, bool active) { mPointers[channel][-1] = active ? 1.23456f : 0.0f; }

private:
    uint32_t mFrames;
    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

// A context over the given inputs and outputs; the rest zero.
inline Orvanta::dsp::ProcessContext MakeContext(SignalBuffers* inputs, SignalBuffers* outputs, uint32_t frames)
{
    Orvanta::dsp::ProcessContext context{};
    context.mInputs = inputs ? inputs->Pointers() : nullptr;
    context.mNumInputs = inputs ? inputs->Channels() : 0;
    context.mOutputs = outputs ? outputs->Pointers() : nullptr;
    context.mNumOutputs = outputs ? outputs->Channels() : 0;
    context.mNumFrames = frames;
    context.mTempo = 120.0f;
    return context;
}

} // namespace ProcessorTest
