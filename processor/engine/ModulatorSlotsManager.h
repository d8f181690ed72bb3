#pragma once
// The S modulator slots of the synth: slot s drives matrix source
// firstSource + s and owns destinations firstDestination + 19 s .. + 18. The
// manager binds the slots' inputs and outputs to the matrix buffers when it
// is prepared, runs the slots for the sounding voices (voice 0 always) and
// keeps who follows whose events.

#include "engine/ModulatorSlot.h"
#include "engine/RepeatedModuleContainer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

template <uint32_t S, uint32_t V, typename Matrix>
class ModulatorSlotsManager : public RepeatedModuleContainer<ModulatorSlot<S, V, Matrix>, S>,
                              public ModulatorSlotEventPipe<S, V, Matrix>::Registry
{
    using Container = RepeatedModuleContainer<ModulatorSlot<S, V, Matrix>, S>;
    using Pipe = ModulatorSlotEventPipe<S, V, Matrix>;

public:
    using Slot = ModulatorSlot<S, V, Matrix>;
    using ProcessContext = dsp::ProcessContext;
    static constexpr uint32_t kParameterCount = Container::kChildParameterCount;
    static constexpr uint32_t kSlotCount = S;
    static constexpr uint32_t kDestinationsPerSlot = Slot::kDestinationCount;

    ModulatorSlotsManager(const std::vector<uint32_t>* activeVoices, uint32_t firstSource, uint32_t firstDestination,
                          ModulatorSlotListener* listener, const std::array<std::string, S>& names)
        : ModulatorSlotsManager(activeVoices, firstSource, firstDestination, listener, names,
                                std::make_index_sequence<S>{})
    {
    }

    void SetMatrix(Matrix* matrix) { mMatrix = matrix; }
    Matrix* GetMatrix() const { return mMatrix; }

    Slot& GetSlot(uint32_t slot) { return *mSlots[slot]; }

    // Binds every slot's inputs and outputs to the matrix buffers.
    void SetSampleRate(float, uint32_t) override
    {
        if (mMatrix == nullptr)
            return;
        for (uint32_t s = 0; s < S; ++s)
            Bind(s);
    }

    void ResetState(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return true; }

    bool Process(ProcessContext& context) override
    {
        mSlotVoices.clear();
        if (mActiveVoices != nullptr)
            for (const uint32_t voice : *mActiveVoices)
                if (voice < V && mSlotVoices.size() < V)
                    mSlotVoices.push_back(voice);
        // Voice 0 always runs, also when nothing sounds.
        const auto position = std::lower_bound(mSlotVoices.begin(), mSlotVoices.end(), 0u);
        if (position == mSlotVoices.end() || *position != 0)
            mSlotVoices.insert(position, 0u);
        ProcessSlots(context);
        return true;
    }

    void ProcessSlots(ProcessContext& context)
    {
        for (uint32_t s = 0; s < S; ++s)
        {
            ProcessContext slotContext =
                dsp::MakeChildContext(context, mInputs[s].data(), Slot::kInputCount, mOutputs[s].data(), Slot::kOutputCount);
            mSlots[s]->RunBlock(slotContext);
        }
    }

    // --- Notes, for every slot ---

    void NoteOn(uint32_t voice, uint8_t note, uint8_t velocity, bool legato, bool assign)
    {
        for (Slot* slot : mSlots)
            slot->NoteOn(voice, note, velocity, legato, assign);
    }
    void NoteOff(uint32_t voice)
    {
        for (Slot* slot : mSlots)
            slot->NoteOff(voice);
    }

    // A u32 count and count 12-byte points for the function of every voice of
    // a slot; false, and nothing changed, for a short block or a bad slot.
    bool SetFunctionPoints(uint32_t slot, const uint8_t* data, uint64_t length)
    {
        if (slot >= S || data == nullptr || length < 4)
            return false;
        uint32_t count = 0;
        std::memcpy(&count, data, sizeof(count));
        if ((length - 4) / sizeof(BreakpointPoint) < count)
            return false;
        std::array<BreakpointPoint, 72> points{};
        const uint32_t kept = std::min<uint32_t>(count, static_cast<uint32_t>(points.size()));
        std::memcpy(points.data(), data + 4, kept * sizeof(BreakpointPoint));
        for (uint32_t v = 0; v < V; ++v)
            mSlots[slot]->GetFunctions().GetCopy(v).GetCurve().SetPoints(
                std::span<const BreakpointPoint>(points.data(), kept));
        return true;
    }

    const std::vector<uint32_t>& GetSlotVoices() const { return mSlotVoices; }
    float* GetInput(uint32_t slot, uint32_t input) const { return mInputs[slot][input]; }
    float* GetOutput(uint32_t slot, uint32_t output) const { return mOutputs[slot][output]; }

    // --- Registry ---

    typename Pipe::SubscriberList& GetSubscribers(uint32_t slot) override { return mSubscribers[std::min(slot, S - 1)]; }
    Pipe* GetPipe(uint32_t slot) override { return slot < S ? mSlots[slot] : nullptr; }
    void NotifyPolyChanged(uint32_t slot, bool poly) override
    {
        if (slot >= S)
            return;
        const typename Pipe::SubscriberList subscribers = mSubscribers[slot];
        for (uint32_t i = 0; i < subscribers.mCount; ++i)
            if (Pipe* pipe = GetPipe(subscribers.mSlots[i]))
                pipe->OnSourcePolyChanged(slot, poly);
    }

private:
    template <size_t... Index>
    ModulatorSlotsManager(const std::vector<uint32_t>* activeVoices, uint32_t firstSource, uint32_t firstDestination,
                          ModulatorSlotListener* listener, const std::array<std::string, S>& names,
                          std::index_sequence<Index...>)
        : Container("", 0, 0, {}, dsp::ChildArguments(names[Index])...)
        , mActiveVoices(activeVoices)
        , mFirstSource(firstSource)
        , mFirstDestination(firstDestination)
    {
        mSlotVoices.reserve(V);
        uint32_t index = 0;
        this->ForEachChild([&](auto& slot) { mSlots[index++] = &slot; });
        for (uint32_t s = 0; s < S; ++s)
        {
            mInputs[s].fill(nullptr);
            mOutputs[s].fill(nullptr);
            mSlots[s]->Attach(this, &mSlotVoices, s, firstSource + s, firstDestination + kDestinationsPerSlot * s,
                              listener);
        }
    }

    float* Voice(uint32_t voice, uint32_t destination)
    {
        return mMatrix->GetVoiceDestinationBuffer(voice, destination).mData;
    }
    float* Shared(uint32_t destination) { return mMatrix->GetDestinationBuffer(destination).mData; }

    void Bind(uint32_t s)
    {
        const uint32_t g = mFirstDestination + kDestinationsPerSlot * s;
        const uint32_t source = mFirstSource + s;
        Slot& slot = *mSlots[s];
        slot.SetMatrix(mMatrix);
        mMatrix->SetDestinationIndependent(g + 18, true);

        std::array<float*, Slot::kInputCount>& in = mInputs[s];
        in.fill(nullptr);
        in[0] = Shared(g);
        in[1] = Shared(g + 1);
        for (uint32_t v = 0; v < V; ++v)
        {
            in[Slot::kFunctionInputs + 2 * v] = Voice(v, g + 2);
            in[Slot::kFunctionInputs + 2 * v + 1] = Voice(v, g + 3);
        }
        in[Slot::kFunctionInputs + 2 * V] = Shared(g + 2);
        in[Slot::kFunctionInputs + 2 * V + 1] = Shared(g + 3);

        // Random-and-hold inputs rate, "Scale", "Smooth", "Jitter", "Distance".
        static constexpr std::array<uint32_t, 5> kRandom{4, 6, 5, 7, 8};
        for (uint32_t k = 0; k < kRandom.size(); ++k)
        {
            for (uint32_t v = 0; v < V; ++v)
                in[Slot::kRandomInputs + 5 * v + k] = Voice(v, g + kRandom[k]);
            in[Slot::kRandomInputs + 5 * V + k] = Shared(g + kRandom[k]);
        }

        // Envelope inputs by index: attack, decay, sustain, release, delay,
        // scale, key time, velocity time, velocity scale; 1, 3 and 6 unbound.
        static constexpr std::array<std::pair<uint32_t, uint32_t>, 9> kEnvelope{
            {{0, 10}, {2, 11}, {4, 12}, {5, 13}, {7, 9}, {8, 14}, {9, 15}, {10, 16}, {11, 17}}};
        for (const auto& [k, offset] : kEnvelope)
        {
            for (uint32_t v = 0; v < V; ++v)
                in[Slot::kEnvelopeInputs + 12 * v + k] = Voice(v, g + offset);
            in[Slot::kEnvelopeInputs + 12 * V + k] = Shared(g + offset);
        }
        in[Slot::kModulatorInputs] = Shared(g + 18);

        for (uint32_t v = 0; v < V; ++v)
            mOutputs[s][v] = mMatrix->GetVoiceSourceBuffer(v, source).mData;
        mOutputs[s][V] = mMatrix->GetSourceBuffer(source).mData;
    }

    const std::vector<uint32_t>* mActiveVoices;
    uint32_t mFirstSource;
    uint32_t mFirstDestination;
    Matrix* mMatrix = nullptr;
    std::vector<uint32_t> mSlotVoices;
    std::array<Slot*, S> mSlots{};
    std::array<std::array<float*, Slot::kInputCount>, S> mInputs{};
    std::array<std::array<float*, Slot::kOutputCount>, S> mOutputs{};
    std::array<typename Pipe::SubscriberList, S> mSubscribers{};
};

} // namespace Orvanta::engine
