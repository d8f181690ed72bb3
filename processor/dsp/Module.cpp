#include "dsp/Module.h"

#include <utility>

namespace Orvanta::dsp
{

Module::Module(std::string name, uint32_t inputCount, uint32_t outputCount)
    : mName(std::move(name))
    , mInputCount(inputCount)
    , mOutputCount(outputCount)
{
}

Module::~Module() = default;

void Module::Prepare(float sampleRate, uint32_t blockSize)
{
    SetSampleRate(sampleRate, blockSize);
    ResetState(true);
    mFirstBlock = true;
}

void Module::Terminate()
{
}

void Module::Reset(bool hard)
{
    ResetState(hard);
    mFirstBlock = true;
}

void Module::MarkAllParametersChanged(bool)
{
}

bool Module::RunBlock(ProcessContext& context)
{
    if (!UpdateParameters(context))
        return false;
    if (mInputCount < context.mNumInputs || mOutputCount < context.mNumOutputs)
        return false;
    const bool result = Process(context);
    mFirstBlock = false;
    MarkAllParametersChanged(false);
    return result;
}

void Module::AppendNamePrefix(FixedStringBuilder& out) const
{
    if (!mName.empty())
    {
        out.Append(mName);
        out.AppendSeparator();
    }
}

} // namespace Orvanta::dsp
