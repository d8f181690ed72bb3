#pragma once
// Plain records passed between the hosting side and the processor. Their byte
// layout is a contract between two separately built libraries: every offset is
// checked below, and the padding the layout needs is spelled out as fields.

#include <cstddef>
#include <cstdint>

namespace Orvanta::Processor
{

// One parameter change of a block; used for the caller's input list and for
// the processor's output list.
struct ParameterChange
{
    uint32_t mId;
    int32_t mSampleOffset; // the caller's; the processor writes 0 in its output
    float mValue;
};

// A parameter's data; the bytes stay owned by whoever produced the packet.
struct ParameterPacket
{
    uint32_t mId;
    uint32_t mPadding4;
    uint64_t mSize;
    const void* mData;
};

struct MIDIPacket
{
    uint8_t mStatus;
    uint8_t mData1;
    uint8_t mData2;
    uint8_t mUnused3;
    int32_t mSampleOffset;
    uint32_t mLength; // 3 for channel messages
    uint32_t mUnused12;
};

// The packets of one extra MIDI output port; the array is the processor's.
struct OutputMidiPort
{
    uint32_t mNumPackets;
    uint32_t mPadding4;
    MIDIPacket* mPackets;
};

// Passed to SetUpProcessing; the processor reads only the sample rate, the
// caller may carry more behind it.
struct ProcessingSetup
{
    float mSampleRate;
};

enum ParamKind : uint32_t
{
    kDataParameter = 0,
    kValueParameter = 1,
};

struct ParamInfo
{
    char mName[256];
    // Preset by the caller before each call and left untouched by the processor.
    uint32_t mCaller256;
    float mCaller260;
    uint32_t mCaller264;
    uint32_t mCaller268;
    uint32_t mKind;
    uint32_t mPadding276;
    uint64_t mDataSize;
};

// The caller's process data of one block. The processor reads and writes only
// the fields the interface gives it; the transport fields are written twice by
// callers of level 3 and above.
struct EngineProcessData
{
    uint32_t mOffline;
    float mSampleRate;
    float mTempo;
    uint8_t mPlaying;
    uint8_t mPadding13[3];
    float** mOutputs;
    float** mInputs;
    uint32_t mNumInputs;
    uint32_t mNumOutputs;
    uint32_t mNumFrames;
    uint32_t mPadding44;
    uint32_t mNumMidiEvents;
    MIDIPacket* mMidiEvents;
    uint32_t mNumParamChanges;
    ParameterChange* mParamChanges;
    uint32_t mNumDataPackets;
    ParameterPacket* mDataPackets;
    uint32_t mNumOutputParamChanges;
    ParameterChange* mOutputParamChanges;
    uint32_t mNumOutputDataPackets;
    ParameterPacket* mOutputDataPackets;
    uint32_t mNumOutputMidiEvents;
    MIDIPacket* mOutputMidiEvents;
    float** mAuxOutputs;
    uint32_t mNumAuxOutputs;
    uint32_t mPadding156;
    uint32_t mTransportOffline;
    float mTransportSampleRate;
    float mTransportTempo;
    uint8_t mTransportPlaying;
    float mSongPosition;
    float** mSideChainInputs;
    uint32_t mNumSideChainInputs;
    OutputMidiPort** mMidiOutputPorts;
    uint32_t mNumMidiOutputPorts;
    uint32_t mPadding212;
    uint32_t mReserved216;
    float mReserved220;
};

static_assert(sizeof(ParameterChange) == 12);
static_assert(offsetof(ParameterChange, mSampleOffset) == 4);
static_assert(offsetof(ParameterChange, mValue) == 8);

static_assert(sizeof(ParameterPacket) == 24);
static_assert(offsetof(ParameterPacket, mSize) == 8);
static_assert(offsetof(ParameterPacket, mData) == 16);

static_assert(sizeof(MIDIPacket) == 16);
static_assert(offsetof(MIDIPacket, mData1) == 1);
static_assert(offsetof(MIDIPacket, mData2) == 2);
static_assert(offsetof(MIDIPacket, mSampleOffset) == 4);
static_assert(offsetof(MIDIPacket, mLength) == 8);
static_assert(offsetof(MIDIPacket, mUnused12) == 12);

static_assert(sizeof(OutputMidiPort) == 16);
static_assert(offsetof(OutputMidiPort, mPackets) == 8);

static_assert(offsetof(ProcessingSetup, mSampleRate) == 0);

static_assert(sizeof(ParamInfo) == 288);
static_assert(offsetof(ParamInfo, mCaller256) == 256);
static_assert(offsetof(ParamInfo, mCaller260) == 260);
static_assert(offsetof(ParamInfo, mCaller264) == 264);
static_assert(offsetof(ParamInfo, mCaller268) == 268);
static_assert(offsetof(ParamInfo, mKind) == 272);
static_assert(offsetof(ParamInfo, mDataSize) == 280);

static_assert(sizeof(EngineProcessData) == 224);
static_assert(offsetof(EngineProcessData, mSampleRate) == 4);
static_assert(offsetof(EngineProcessData, mTempo) == 8);
static_assert(offsetof(EngineProcessData, mPlaying) == 12);
static_assert(offsetof(EngineProcessData, mOutputs) == 16);
static_assert(offsetof(EngineProcessData, mInputs) == 24);
static_assert(offsetof(EngineProcessData, mNumInputs) == 32);
static_assert(offsetof(EngineProcessData, mNumOutputs) == 36);
static_assert(offsetof(EngineProcessData, mNumFrames) == 40);
static_assert(offsetof(EngineProcessData, mNumMidiEvents) == 48);
static_assert(offsetof(EngineProcessData, mMidiEvents) == 56);
static_assert(offsetof(EngineProcessData, mNumParamChanges) == 64);
static_assert(offsetof(EngineProcessData, mParamChanges) == 72);
static_assert(offsetof(EngineProcessData, mNumDataPackets) == 80);
static_assert(offsetof(EngineProcessData, mDataPackets) == 88);
static_assert(offsetof(EngineProcessData, mNumOutputParamChanges) == 96);
static_assert(offsetof(EngineProcessData, mOutputParamChanges) == 104);
static_assert(offsetof(EngineProcessData, mNumOutputDataPackets) == 112);
static_assert(offsetof(EngineProcessData, mOutputDataPackets) == 120);
static_assert(offsetof(EngineProcessData, mNumOutputMidiEvents) == 128);
static_assert(offsetof(EngineProcessData, mOutputMidiEvents) == 136);
static_assert(offsetof(EngineProcessData, mAuxOutputs) == 144);
static_assert(offsetof(EngineProcessData, mNumAuxOutputs) == 152);
static_assert(offsetof(EngineProcessData, mTransportOffline) == 160);
static_assert(offsetof(EngineProcessData, mTransportSampleRate) == 164);
static_assert(offsetof(EngineProcessData, mTransportTempo) == 168);
static_assert(offsetof(EngineProcessData, mTransportPlaying) == 172);
static_assert(offsetof(EngineProcessData, mSongPosition) == 176);
static_assert(offsetof(EngineProcessData, mSideChainInputs) == 184);
static_assert(offsetof(EngineProcessData, mNumSideChainInputs) == 192);
static_assert(offsetof(EngineProcessData, mMidiOutputPorts) == 200);
static_assert(offsetof(EngineProcessData, mNumMidiOutputPorts) == 208);
static_assert(offsetof(EngineProcessData, mReserved216) == 216);
static_assert(offsetof(EngineProcessData, mReserved220) == 220);

} // namespace Orvanta::Processor
