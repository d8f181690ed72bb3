#pragma once
// A processor driven the way the plug-in's hosting drives it: created through
// a factory export, initialised with a handler, set up at a rate, then run in
// blocks of its block size (denormals flushed around each block, queues
// cleared, parameter changes, MIDI, Process, outputs popped, loads polled).
// Optionally counts allocations and blocking calls inside the processor calls.

#include "processorsdk/IProcessorFactory.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ProcessorTest
{

class WarningHandler final : public Orvanta::Processor::IProcessorHandler
{
public:
    void Log(const char* text, uint32_t type) override { mLines.emplace_back(text, type); }
    void DumpData(const void*, uint32_t) override {}
    void DeletingDestructor(uint32_t) override {}

    std::vector<std::pair<std::string, uint32_t>> mLines;
};

class HostedProcessor
{
public:
    explicit HostedProcessor(Orvanta::Processor::GetProcessorFactoryFunction getFactory);
    ~HostedProcessor();
    HostedProcessor(const HostedProcessor&) = delete;
    HostedProcessor& operator=(const HostedProcessor&) = delete;

    Orvanta::Processor::IProcessorFactory& Factory() { return *mFactory; }
    Orvanta::Processor::IProcessor_V9& Processor() { return *mProcessor; }
    WarningHandler& Handler() { return mHandler; }

    // The id of a parameter by name (every name read once through
    // GetParamInfoByIndex); fails the test when unknown.
    uint32_t Id(const std::string& name);
    const std::map<std::string, uint32_t>& Names();

    // GetBlockSize, the block size written back into the information record,
    // SetUpProcessing.
    void SetUp(float sampleRate);
    uint32_t BlockSize() const { return mBlockSize; }
    float SampleRate() const { return mSampleRate; }

    // Queued for the next block.
    void Set(uint32_t id, float normalized);
    void Set(const std::string& name, float normalized);
    void Midi(uint8_t status, uint8_t data1, uint8_t data2);
    void NoteOn(uint8_t note, uint8_t velocity = 100, uint8_t channel = 0) { Midi(0x90 | channel, note, velocity); }
    void NoteOff(uint8_t note, uint8_t channel = 0) { Midi(0x80 | channel, note, 0); }
    // A data parameter, handed over at once, as before a host block.
    bool SetData(const std::string& name, const std::string& bytes);
    float Get(uint32_t id);
    float Get(const std::string& name) { return Get(Id(name)); }

    // One block by the calling sequence; its samples stay in Left()/Right().
    void RunBlock();
    // count blocks, their samples appended to the recordings.
    void Render(uint32_t count);
    // Runs blocks until IsLoading turns false; false on timeout.
    bool WaitForLoads(double seconds = 10.0);

    const float* Left() const { return mChannels[0].data(); }
    const float* Right() const { return mChannels[1].data(); }
    std::vector<float>& RecordedLeft() { return mRecorded[0]; }
    std::vector<float>& RecordedRight() { return mRecorded[1]; }
    void ClearRecording();

    // What the pops handed out, copied.
    struct Packet
    {
        uint32_t mId;
        std::vector<uint8_t> mBytes;
    };
    std::vector<Orvanta::Processor::ParameterChange> mChanges;
    std::vector<Packet> mPackets;
    std::vector<Orvanta::Processor::MIDIPacket> mMidiOut;

    // Offline rendering flag of the process data.
    bool mOffline = false;
    // Whether the blocks' samples are appended to the recordings.
    bool mRecordAudio = true;
    // Counting of allocations and blocking calls inside the processor calls.
    bool mCount = false;
    size_t mAllocations = 0;
    size_t mBlockingCalls = 0;
    std::string mFirstBlockingCall;
    // MXCSR seen right after each Process, for the denormal mode check.
    bool mFlushModeKept = true;

private:
    template <typename Call>
    auto Counted(Call&& call);

    Orvanta::Processor::IProcessorFactory* mFactory = nullptr;
    Orvanta::Processor::IProcessor_V9* mProcessor = nullptr;
    WarningHandler mHandler;
    std::map<std::string, uint32_t> mIds;
    float mSampleRate = 0.0f;
    uint32_t mBlockSize = 0;
    std::vector<float> mChannels[4];
    float* mPointers[4] = {};
    std::vector<float> mRecorded[2];
    std::vector<std::pair<uint32_t, float>> mPendingValues;
    std::vector<Orvanta::Processor::MIDIPacket> mPendingMidi;
    Orvanta::Processor::EngineProcessData mData{};
};

// The fundamental of a periodic signal by normalised autocorrelation between
// minHz and maxHz, refined between lags; 0 when nothing repeats.
double EstimateFrequency(const float* samples, size_t count, double sampleRate, double minHz = 50.0,
                         double maxHz = 2000.0);

// The largest absolute sample, and whether every sample is finite and not subnormal.
float Peak(const std::vector<float>& samples);
bool AllFinite(const std::vector<float>& samples);
bool AnySubnormal(const std::vector<float>& samples);

} // namespace ProcessorTest
