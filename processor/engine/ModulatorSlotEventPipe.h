#pragma once
// How the modulator slots trigger one another: a slot subscribes to the slot
// it chose as its reset source, and after each block every slot sends its
// generator's gate to its subscribers, per voice when it runs per voice.
// Subscriber lists are fixed arrays: subscribing allocates nothing.

#include "engine/Sequencer.h"
#include "engine/VoiceModulator.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Orvanta::engine
{

// What the slots report to their owner: changed step values and random
// offsets of a sequencer, fresh values of a voice modulator.
class ModulatorSlotListener : public SequencerListener, public VoiceModulatorListener
{
};

template <uint32_t S, uint32_t V, typename Matrix>
class ModulatorSlotEventPipe
{
public:
    // The indices of the slots subscribed to one slot, in subscription order.
    struct SubscriberList
    {
        uint32_t mCount = 0;
        std::array<uint32_t, S> mSlots{};

        bool Contains(uint32_t slot) const { return std::find(mSlots.begin(), mSlots.begin() + mCount, slot) != mSlots.begin() + mCount; }
        void Add(uint32_t slot)
        {
            if (!Contains(slot) && mCount < S)
                mSlots[mCount++] = slot;
        }
        void Remove(uint32_t slot)
        {
            auto* end = mSlots.begin() + mCount;
            auto* found = std::find(mSlots.begin(), end, slot);
            if (found == end)
                return;
            std::copy(found + 1, end, found);
            --mCount;
        }
    };

    // The slots' common bookkeeping, kept by their manager.
    class Registry
    {
    public:
        virtual ~Registry() = default;
        virtual SubscriberList& GetSubscribers(uint32_t slot) = 0;
        virtual ModulatorSlotEventPipe* GetPipe(uint32_t slot) = 0;
        // Tells the subscribers of slot its new poly state.
        virtual void NotifyPolyChanged(uint32_t slot, bool poly) = 0;
    };

    virtual ~ModulatorSlotEventPipe() = default;

    // Gate of the active generator's single instance (normalized value).
    virtual void OnEvent(float value) = 0;
    // Gate of the active generator's copy of voice.
    virtual void OnVoiceEvent(uint32_t voice, float value) = 0;
    virtual bool IsPoly() const = 0;
    virtual void OnSourcePolyChanged(uint32_t sourceSlot, bool poly) = 0;

    // Joins other's subscribers (once), then every subscriber of other hears
    // other's present poly state.
    void Subscribe(uint32_t other)
    {
        if (mRegistry == nullptr || other >= S)
            return;
        SubscriberList& subscribers = mRegistry->GetSubscribers(other);
        subscribers.Add(mPipeIndex);
        ModulatorSlotEventPipe* source = mRegistry->GetPipe(other);
        if (source == nullptr)
            return;
        const bool poly = source->IsPoly();
        const SubscriberList listeners = subscribers;
        for (uint32_t i = 0; i < listeners.mCount; ++i)
            if (ModulatorSlotEventPipe* pipe = mRegistry->GetPipe(listeners.mSlots[i]))
                pipe->OnSourcePolyChanged(other, poly);
    }

    // Leaves every slot's subscribers.
    void Unsubscribe()
    {
        if (mRegistry == nullptr)
            return;
        for (uint32_t slot = 0; slot < S; ++slot)
            mRegistry->GetSubscribers(slot).Remove(mPipeIndex);
    }

    void Broadcast(float value)
    {
        ForEachSubscriber([value](ModulatorSlotEventPipe& pipe) { pipe.OnEvent(value); });
    }

    void BroadcastVoice(uint32_t voice, float value)
    {
        ForEachSubscriber([voice, value](ModulatorSlotEventPipe& pipe) { pipe.OnVoiceEvent(voice, value); });
    }

protected:
    void AttachPipe(Registry* registry, uint32_t index)
    {
        mRegistry = registry;
        mPipeIndex = index;
    }

    Registry* mRegistry = nullptr;
    uint32_t mPipeIndex = 0;

private:
    // Over a copy of the list: a subscriber may change the lists.
    template <typename F>
    void ForEachSubscriber(F&& f)
    {
        if (mRegistry == nullptr)
            return;
        const SubscriberList subscribers = mRegistry->GetSubscribers(mPipeIndex);
        for (uint32_t i = 0; i < subscribers.mCount; ++i)
            if (ModulatorSlotEventPipe* pipe = mRegistry->GetPipe(subscribers.mSlots[i]))
                f(*pipe);
    }
};

} // namespace Orvanta::engine
