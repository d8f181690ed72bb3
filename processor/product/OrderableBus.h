#pragma once
// A chain of effect slots ("FX1", "FX2", ...) run in a settable order. A new
// order waits for a short fade-out of the chain's output, then the slots are
// reset and the chain fades back in. How one slot runs is the derived class's
// ProcessSlot.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/ScratchBuffers.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::Processor
{

template <typename... Slots>
class OrderableBus : public dsp::ModuleContainer<Slots...>
{
    using Container = dsp::ModuleContainer<Slots...>;

public:
    static constexpr uint32_t kSlotCount = static_cast<uint32_t>(sizeof...(Slots));
    static constexpr float kOrderFadeTime = 0.005f;
    using Order = std::array<uint8_t, kSlotCount>;

    OrderableBus(std::string name, uint32_t inputCount, uint32_t outputCount,
                 const std::vector<std::string>& additionalNames)
        : OrderableBus(std::move(name), inputCount, outputCount, additionalNames,
                       std::make_index_sequence<sizeof...(Slots)>{})
    {
    }

    // The identity order: slot k at position k.
    static constexpr Order DefaultOrder()
    {
        Order order{};
        for (uint32_t k = 0; k < kSlotCount; ++k)
            order[k] = static_cast<uint8_t>(k);
        return order;
    }

    const Order& GetCurrentOrder() const { return mCurrentOrder; }
    bool IsOrderPending() const { return mOrderPending; }
    const dsp::SmootherSRL& GetOrderFade() const { return mOrderFade; }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override
    {
        dsp::AllocateScratchBuffers(blockSize, mStageStorage, mStage.data(), kStageBufferCount);
        mOrderFade.mSampleRate = sampleRate;
        mOrderFade.mStepsPerCall = 1;
        mOrderFade.UpdateStep();
    }

    void ResetState(bool) override
    {
        mOrderFade.Reset(1.0f);
        if (mOrderPending)
        {
            mCurrentOrder = mPendingOrder;
            mOrderPending = false;
        }
    }

    bool UpdateParameters(dsp::ProcessContext&) override { return true; }

    bool Process(dsp::ProcessContext& context) override { return ProcessChain(context); }

    // Runs slot `slot` from the stage input pair into the stage output pair.
    virtual bool ProcessSlot(dsp::ProcessContext& context, uint32_t slot, float** stageInput, float** stageOutput) = 0;

protected:
    // Takes `order` at once before the first block, else after a fade-out
    // (or, with fade false, at the start of the next block).
    void RequestOrder(const Order& order, bool fade)
    {
        if (this->mFirstBlock)
        {
            mCurrentOrder = order;
            return;
        }
        mPendingOrder = order;
        mOrderPending = true;
        if (fade)
            mOrderFade.Set(1.0f, 0.0f);
    }

    // The caller's inputs through every position into the caller's outputs,
    // then the order change in progress.
    bool ProcessChain(dsp::ProcessContext& context)
    {
        float* pingPair[2] = {mStage[0], mStage[1]};
        float* pongPair[2] = {mStage[2], mStage[3]};
        float** stageInput = context.mInputs;
        for (uint32_t position = 0; position < kSlotCount; ++position)
        {
            float** stageOutput = position + 1 == kSlotCount ? context.mOutputs
                                  : position % 2 == 0        ? pingPair
                                                             : pongPair;
            ProcessSlot(context, mCurrentOrder[position], stageInput, stageOutput);
            stageInput = stageOutput;
        }
        if (mOrderPending || mOrderFade.IsMoving())
            AdvanceOrderChange(context);
        return true;
    }

private:
    static constexpr uint32_t kStageBufferCount = 5;

    template <size_t... Index>
    OrderableBus(std::string name, uint32_t inputCount, uint32_t outputCount,
                 const std::vector<std::string>& additionalNames, std::index_sequence<Index...>)
        : Container(std::move(name), inputCount, outputCount, additionalNames,
                    std::make_tuple(SlotName(Index))...)
    {
    }

    static std::string SlotName(size_t index) { return "FX" + std::to_string(index + 1); }

    void AdvanceOrderChange(dsp::ProcessContext& context)
    {
        if (mOrderPending && !mOrderFade.IsMoving())
        {
            mCurrentOrder = mPendingOrder;
            mOrderPending = false;
            this->ForEachChild([](dsp::Module& slot) { slot.Reset(false); });
            mOrderFade.SetTarget(1.0f);
        }
        const uint32_t frames = context.mNumFrames;
        const bool moving = mOrderFade.IsMoving();
        const float settled = mOrderFade.GetCurrent();
        if (!moving && settled == 1.0f)
            return;
        float* ramp = mStage[4];
        if (moving)
            dsp::RenderValues(mOrderFade, ramp, frames);
        for (uint32_t channel = 0; channel < std::min<uint32_t>(2, context.mNumOutputs); ++channel)
        {
            float* output = context.mOutputs[channel];
            for (uint32_t i = 0; i < frames; ++i)
                output[i] *= moving ? ramp[i] : settled;
        }
    }

    Order mCurrentOrder = DefaultOrder();
    Order mPendingOrder = DefaultOrder();
    bool mOrderPending = false;
    dsp::SmootherSRL mOrderFade{kOrderFadeTime};
    dsp::AlignedVector<float> mStageStorage;
    std::array<float*, kStageBufferCount> mStage{};
};

} // namespace Orvanta::Processor
