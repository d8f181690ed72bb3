#include "product/SaffinZiruFilter.h"

#include "dsp/ScratchBuffers.h"

#include <algorithm>

namespace Orvanta::Processor
{

SaffinZiruFilter::SaffinZiruFilter(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {}, dsp::ChildArguments("ZiruFilter"))
{
}

void SaffinZiruFilter::SetSampleRate(float, uint32_t blockSize)
{
    mDiscarded.assign(dsp::RoundUpToFour(blockSize), 0.0f);
}

void SaffinZiruFilter::ResetState(bool)
{
}

bool SaffinZiruFilter::UpdateParameters(ProcessContext&)
{
    return true;
}

bool SaffinZiruFilter::Process(ProcessContext& context)
{
    if (context.mNumFrames > mDiscarded.size() || context.mOutputs == nullptr || context.mNumOutputs < 2)
        return true;
    float* inputs[kInputCount] = {};
    const uint32_t count = std::min(context.mNumInputs, kInputCount);
    if (context.mInputs != nullptr)
        std::copy(context.mInputs, context.mInputs + count, inputs);
    float* outputs[dsp::ZiruFilter::kOutputCount] = {context.mOutputs[0], context.mOutputs[1], mDiscarded.data(),
                                                      mDiscarded.data()};
    ProcessContext child = dsp::MakeChildContext(context, inputs, kInputCount, outputs, dsp::ZiruFilter::kOutputCount);
    GetChild<0>().RunBlock(child);
    return true;
}

} // namespace Orvanta::Processor
