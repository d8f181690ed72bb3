#pragma once
// Runs a module on a narrower view of its owner's context: the first N inputs
// and the first O outputs, the module's further outputs handed over empty. The
// module then declares N inputs and O outputs to its owner.

#include "dsp/ProcessContext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

template <typename M, uint32_t N, uint32_t O>
class IOSubset : public M
{
public:
    template <typename... Arguments>
    explicit IOSubset(Arguments&&... arguments)
        : M(std::forward<Arguments>(arguments)...)
        , mOutputs(std::max(M::GetOutputCount(), O), nullptr)
    {
        this->SetChannelCounts(N, O);
    }

    bool UpdateParameters(dsp::ProcessContext& context) override
    {
        dsp::ProcessContext subset = Narrow(context);
        return M::UpdateParameters(subset);
    }

    bool Process(dsp::ProcessContext& context) override
    {
        dsp::ProcessContext subset = Narrow(context);
        return M::Process(subset);
    }

private:
    dsp::ProcessContext Narrow(const dsp::ProcessContext& context)
    {
        for (uint32_t i = 0; i < N; ++i)
            mInputs[i] = context.mInputs && i < context.mNumInputs ? context.mInputs[i] : nullptr;
        std::fill(mOutputs.begin(), mOutputs.end(), nullptr);
        for (uint32_t i = 0; i < O; ++i)
            mOutputs[i] = context.mOutputs && i < context.mNumOutputs ? context.mOutputs[i] : nullptr;
        return dsp::MakeChildContext(context, mInputs.data(), N, mOutputs.data(),
                                     static_cast<uint32_t>(mOutputs.size()));
    }

    std::array<float*, N> mInputs{};
    std::vector<float*> mOutputs;
};

} // namespace Orvanta::engine
