#include "processorsdk/EngineContext.h"

namespace Orvanta::Processor
{

EngineContext MakeEngineContext(const EngineProcessData& data, EngineEventList* midiIn, EngineEventList* eventsOut)
{
    EngineContext context{};
    context.mInputs = data.mInputs;
    context.mSideChainInputs = data.mSideChainInputs;
    context.mOutputs = data.mOutputs;
    context.mAuxOutputs = data.mAuxOutputs;
    context.mMidiIn = midiIn;
    context.mEventsOut = eventsOut;
    context.mNumInputs = data.mNumInputs;
    context.mNumSideChainInputs = data.mNumSideChainInputs;
    context.mNumOutputs = data.mNumOutputs;
    context.mNumAuxOutputs = data.mNumAuxOutputs;
    context.mNumFrames = data.mNumFrames;
    context.mTempo = data.mTransportTempo;
    context.mSongPosition = data.mSongPosition;
    context.mPlaying = data.mTransportPlaying;
    context.mOffline = data.mTransportOffline == 1 ? 1u : 0u;
    context.mReserved216 = data.mReserved216;
    context.mReserved220 = data.mReserved220;
    return context;
}

} // namespace Orvanta::Processor
