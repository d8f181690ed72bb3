#pragma once
// The per-block record every module receives: the engine context the adapter
// builds from the caller's process data. Containers hand children a copy with
// their own slices of inputs and outputs.

#include "processorsdk/EngineContext.h"

#include <cstdint>

namespace Orvanta::dsp
{

using ProcessContext = Processor::EngineContext;

// A copy of parent with the child's inputs and outputs; nothing else changes.
inline ProcessContext MakeChildContext(const ProcessContext& parent, float** inputs, uint32_t inputCount,
                                       float** outputs, uint32_t outputCount)
{
    ProcessContext child = parent;
    child.mInputs = inputs;
    child.mNumInputs = inputCount;
    child.mOutputs = outputs;
    child.mNumOutputs = outputCount;
    return child;
}

// A buffer handed to a module input carries one float in front of its first
// sample; a non-zero value there marks the buffer as an active modulation.
inline bool IsActiveModulation(const float* buffer)
{
    return buffer != nullptr && buffer[-1] != 0.0f;
}

// The buffer of input index, or null when the context has no such input; the
// writable form is for handing the buffer on to a child's context.
inline float* GetInputForChild(const ProcessContext& context, uint32_t index)
{
    if (index >= context.mNumInputs || context.mInputs == nullptr)
        return nullptr;
    return context.mInputs[index];
}

inline const float* GetInputBuffer(const ProcessContext& context, uint32_t index)
{
    return GetInputForChild(context, index);
}

// The buffer of output index, or null when the context has no such output.
inline float* GetOutputBuffer(const ProcessContext& context, uint32_t index)
{
    if (index >= context.mNumOutputs || context.mOutputs == nullptr)
        return nullptr;
    return context.mOutputs[index];
}

// The first two inputs and outputs of a stereo block.
struct StereoIO
{
    const float* mInLeft = nullptr;
    const float* mInRight = nullptr;
    float* mOutLeft = nullptr;
    float* mOutRight = nullptr;
};

// False when the block lacks one of the four buffers.
inline bool GetStereoIO(const ProcessContext& context, StereoIO& io)
{
    if (context.mNumInputs < 2 || context.mNumOutputs < 2 || !context.mInputs || !context.mOutputs)
        return false;
    io = {context.mInputs[0], context.mInputs[1], context.mOutputs[0], context.mOutputs[1]};
    return io.mInLeft && io.mInRight && io.mOutLeft && io.mOutRight;
}

} // namespace Orvanta::dsp
