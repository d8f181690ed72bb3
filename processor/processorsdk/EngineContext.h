#pragma once
// The engine-side records: the per-block context every module of the DSP
// library receives, and the fixed event lists MIDI travels in.

#include "processorsdk/ProcessorRecords.h"

#include <cstdint>

namespace Orvanta::Processor
{

struct EngineEvent
{
    enum Kind : uint32_t
    {
        kEmpty = 0,
        kShortMidi = 1,
        kShortMidiAlternate = 2,
    };

    uint32_t mKind;
    uint32_t mSampleOffset;
    uint8_t mStatus;
    uint8_t mData1;
    uint8_t mData2;
    uint8_t mReserved[5]; // neither read nor written by the adapter
};

// A count followed by a fixed capacity of events; a full list takes no more.
struct EngineEventList
{
    static constexpr uint32_t kCapacity = 256;

    uint32_t mCount = 0;
    EngineEvent mEvents[kCapacity] = {};

    void Clear() { mCount = 0; }
    // False, and the event dropped, when the list is full.
    bool Append(const EngineEvent& event)
    {
        if (mCount >= kCapacity)
            return false;
        mEvents[mCount++] = event;
        return true;
    }
};

struct EngineContext
{
    float** mInputs;
    float** mSideChainInputs;
    float** mOutputs;
    float** mAuxOutputs;
    EngineEventList* mMidiIn;
    EngineEventList* mEventsOut;
    uint32_t mNumInputs;
    uint32_t mNumSideChainInputs;
    uint32_t mNumOutputs;
    uint32_t mNumAuxOutputs;
    uint32_t mNumFrames;
    float mTempo;
    float mSongPosition;
    uint8_t mPlaying;
    uint32_t mOffline;
    uint32_t mReserved216;
    float mReserved220;
};

static_assert(sizeof(EngineEvent) == 16);

// The context of one block, built from the caller's process data.
EngineContext MakeEngineContext(const EngineProcessData& data, EngineEventList* midiIn, EngineEventList* eventsOut);

} // namespace Orvanta::Processor
