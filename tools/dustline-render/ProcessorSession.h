#pragma once
// Drives one processor through the calling sequence of the processor
// interface: Init with a handler, the parameter table, the block size and
// set-up, then per processing block the event queues, parameter changes,
// MIDI, Process and the output lists, with denormals flushed.

#include "processorsdk/IProcessor.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvanta::RenderHost
{

class ProcessorSession
{
public:
    static constexpr uint32_t kLargestBlockSize = 4096;
    static constexpr uint32_t kOutputChannels = 2;

    // Takes the processor over (Init, information, parameter table); warnings
    // it logs go to the stream. Throws HostError, after destroying the
    // processor, when it cannot be driven.
    ProcessorSession(Processor::IProcessor* processor, std::ostream& warnings);
    // Terminate, then the processor's deleting destructor.
    ~ProcessorSession();

    ProcessorSession(const ProcessorSession&) = delete;
    ProcessorSession& operator=(const ProcessorSession&) = delete;

    uint32_t GetParameterCount() const { return mParameterCount; }
    std::optional<uint32_t> FindParameter(const std::string& name) const;
    // Ids and names in the processor's index order.
    const std::vector<std::pair<uint32_t, std::string>>& GetParameters() const { return mParameters; }
    // The sample rates the processor accepts (the level-9 record gives them;
    // older levels mean 44100..384000).
    std::pair<float, float> GetSampleRateRange() const;

    // Block size for the rate, written back into the processor's information,
    // then SetUpProcessing. Sizes the output buffers. Throws HostError.
    void SetUp(float sampleRate);
    uint32_t GetBlockSize() const { return mBlockSize; }
    float GetSampleRate() const { return mSampleRate; }

    // The offline flag of the process data (1: rendering faster than real time).
    void SetOffline(bool offline);

    // One processing block of at most GetBlockSize() frames (more are cut to
    // that). Allocates nothing.
    void ProcessBlock(std::span<const Processor::ParameterChange> changes,
                      std::span<const Processor::MIDIPacket> midi, uint32_t frames);
    // The last block's output of a main channel.
    const float* GetOutput(uint32_t channel) const { return mOutputs[channel]; }

    // After a host block: the data packets and MIDI output are taken (and
    // dropped), then finished background loads are installed.
    void EndHostBlock();
    // Installs loads until none is pending or the time is up; false on timeout.
    bool WaitForLoads(std::chrono::milliseconds timeout);

private:
    class WarningHandler;

    void Destroy();
    void ReadParameterTable();
    Processor::IProcessor_V8* Level8() const;

    Processor::IProcessor* mProcessor;
    std::unique_ptr<WarningHandler> mHandler; // outlives the processor
    uint32_t mLevel = 0;
    uint32_t mParameterCount = 0;
    std::vector<std::pair<uint32_t, std::string>> mParameters;
    std::unordered_map<std::string, uint32_t> mIdsByName;

    float mSampleRate = 0.0f;
    uint32_t mBlockSize = 0;
    uint64_t mFramesDone = 0;
    // Channel storage with room in front of the first sample (some modules
    // keep a marker word there) and 16-byte aligned channel starts.
    std::vector<float> mChannelStorage;
    float* mOutputs[kOutputChannels] = {};
    float* mAuxOutputs[kOutputChannels] = {};
    Processor::EngineProcessData mData{};
};

} // namespace Orvanta::RenderHost
