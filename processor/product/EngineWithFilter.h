#pragma once
// A sound engine followed by its own cut-off filter pair, run in place on the
// engine's two output buffers. The container's inputs are the engine's, then
// the high-pass and low-pass cut-off modulations of the filters.

#include "dsp/ModuleContainer.h"
#include "product/EngineFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace Orvanta::Processor
{

template <typename T>
class EngineWithFilter : public dsp::ModuleContainer<T, EngineFilters>
{
    using Container = dsp::ModuleContainer<T, EngineFilters>;

public:
    using ProcessContext = dsp::ProcessContext;

    static constexpr uint32_t kParameterCount = Container::kChildParameterCount;
    static constexpr uint32_t kFilterId = Container::kChildOffsets[1];

    // engineArguments: the engine's constructor arguments (none for an engine
    // that names itself).
    template <typename... EngineArguments>
    explicit EngineWithFilter(std::string name, EngineArguments&&... engineArguments)
        : Container(std::move(name), 0, 2, {}, std::forward_as_tuple(std::forward<EngineArguments>(engineArguments)...),
                    dsp::ChildArguments("EngineFilters"))
    {
        this->SetChannelCounts(Engine().GetInputCount() + 2, 2);
    }

    T& Engine() { return this->template GetChild<0>(); }
    EngineFilters& Filters() { return this->template GetChild<1>(); }

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    // The children take their parameters inside Process.
    bool UpdateParameters(ProcessContext&) override { return true; }

    bool Process(ProcessContext& context) override
    {
        if (context.mOutputs == nullptr || context.mNumOutputs < 2)
            return false;
        T& engine = Engine();
        const uint32_t engineInputs = engine.GetInputCount();
        // The engine's modulation output (a third one) feeds nothing here, so the
        // engine is not asked for it and can leave that signal unrendered.
        mEngineOutputs = {context.mOutputs[0], context.mOutputs[1]};
        const uint32_t engineOutputs = std::min<uint32_t>(engine.GetOutputCount(), 2);
        ProcessContext engineContext = dsp::MakeChildContext(context, context.mInputs,
                                                             std::min(engineInputs, context.mNumInputs),
                                                             mEngineOutputs.data(), engineOutputs);
        const auto input = [&context](uint32_t index) {
            return context.mInputs != nullptr && index < context.mNumInputs ? context.mInputs[index] : nullptr;
        };
        mFilterInputs = {context.mOutputs[0], context.mOutputs[1], input(engineInputs), input(engineInputs + 1)};
        if (!engine.RunBlock(engineContext))
            return false;
        ProcessContext filterContext =
            dsp::MakeChildContext(context, mFilterInputs.data(), 4, context.mOutputs, 2);
        return Filters().RunBlock(filterContext);
    }

private:
    std::array<float*, 2> mEngineOutputs{};
    std::array<float*, 4> mFilterInputs{};
};

} // namespace Orvanta::Processor
