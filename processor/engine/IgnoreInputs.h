#pragma once
// Hands a module its owner's context without one input: the inputs after
// Index move down by one and the input count drops by one. The module then
// declares one input more than it reads.

#include "dsp/ProcessContext.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

template <typename M, uint32_t Index>
class IgnoreInputs : public M
{
public:
    template <typename... Arguments>
    explicit IgnoreInputs(Arguments&&... arguments)
        : M(std::forward<Arguments>(arguments)...)
        , mInputs(M::GetInputCount(), nullptr)
    {
        this->SetChannelCounts(M::GetInputCount() + 1, M::GetOutputCount());
    }

    bool UpdateParameters(dsp::ProcessContext& context) override
    {
        dsp::ProcessContext reduced = Reduce(context);
        return M::UpdateParameters(reduced);
    }

    bool Process(dsp::ProcessContext& context) override
    {
        dsp::ProcessContext reduced = Reduce(context);
        return M::Process(reduced);
    }

private:
    dsp::ProcessContext Reduce(const dsp::ProcessContext& context)
    {
        uint32_t count = 0;
        for (uint32_t i = 0; context.mInputs && i < context.mNumInputs && count < mInputs.size(); ++i)
            if (i != Index)
                mInputs[count++] = context.mInputs[i];
        return dsp::MakeChildContext(context, mInputs.data(), count, context.mOutputs, context.mNumOutputs);
    }

    std::vector<float*> mInputs;
};

} // namespace Orvanta::engine
