#include "ProcessorSession.h"

#include "HostError.h"
#include "ScopedFlushDenormals.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace Orvanta::RenderHost
{

namespace
{

constexpr uint32_t kLowestDrivenLevel = 8;
constexpr size_t kChannelLead = 16; // floats in front of each channel
constexpr float kTempo = 120.0f;

} // namespace

// Passes the processor's warnings on to the user.
class ProcessorSession::WarningHandler final : public Processor::IProcessorHandler
{
public:
    explicit WarningHandler(std::ostream& stream)
        : mStream(stream)
    {
    }

    void Log(const char* text, uint32_t type) override
    {
        mStream << (type == kWarningType ? "warning: " : "processor: ") << (text ? text : "") << '\n';
    }
    void DumpData(const void*, uint32_t) override {}
    // The session owns the handler; the processor never destroys it.
    void DeletingDestructor(uint32_t) override {}

private:
    std::ostream& mStream;
};

ProcessorSession::ProcessorSession(Processor::IProcessor* processor, std::ostream& warnings)
    : mProcessor(processor)
{
    try
    {
        mHandler = std::make_unique<WarningHandler>(warnings);
        if (!mProcessor->Init(mHandler.get(), nullptr, 0))
            throw HostError("the processor's Init failed");
        const Processor::InfoRecordV5* info = mProcessor->GetInfo();
        mLevel = info->mVersion;
        if (mLevel < kLowestDrivenLevel)
            throw HostError("the processor's interface level " + std::to_string(mLevel) +
                            " is not supported (8 or above needed)");
        mParameterCount = Level8()->GetInfoV6()->mParameterNumber;
        if (mParameterCount == 0)
            throw HostError("the processor has no parameters after Init");
        ReadParameterTable();
    }
    catch (...)
    {
        Destroy();
        throw;
    }
}

ProcessorSession::~ProcessorSession()
{
    Destroy();
}

void ProcessorSession::Destroy()
{
    if (mProcessor)
    {
        mProcessor->Terminate();
        mProcessor->DeletingDestructor(1);
        mProcessor = nullptr;
    }
    mHandler.reset();
}

Processor::IProcessor_V8* ProcessorSession::Level8() const
{
    // Levels extend the table by single inheritance: a processor of level 8 or
    // above answers every slot of IProcessor_V8.
    return static_cast<Processor::IProcessor_V8*>(mProcessor);
}

void ProcessorSession::ReadParameterTable()
{
    mParameters.reserve(mParameterCount);
    for (uint32_t index = 0; index < mParameterCount; ++index)
    {
        Processor::ParamInfo info{};
        info.mCaller260 = 1.0f;
        info.mKind = Processor::kValueParameter;
        uint32_t id = 0;
        if (!mProcessor->GetParamInfoByIndex(index, &id, &info))
            continue;
        std::string name(info.mName, strnlen(info.mName, sizeof(info.mName)));
        const auto [existing, added] = mIdsByName.emplace(name, id);
        if (!added)
            throw HostError("parameters " + std::to_string(existing->second) + " and " + std::to_string(id) +
                            " share the name \"" + name + "\"");
        mParameters.emplace_back(id, std::move(name));
    }
}

std::optional<uint32_t> ProcessorSession::FindParameter(const std::string& name) const
{
    const auto found = mIdsByName.find(name);
    if (found == mIdsByName.end())
        return std::nullopt;
    return found->second;
}

std::pair<float, float> ProcessorSession::GetSampleRateRange() const
{
    if (mLevel < 9)
        return {44100.0f, 384000.0f};
    const Processor::Info_V6* info = Level8()->GetInfoV6();
    return {info->mMinSampleRate, info->mMaxSampleRate};
}

void ProcessorSession::SetUp(float sampleRate)
{
    Processor::IProcessor_V8* processor = Level8();
    const uint32_t blockSize = processor->GetBlockSize(sampleRate);
    if (blockSize == 0 || blockSize > kLargestBlockSize)
        throw HostError("the processor asks for a block size of " + std::to_string(blockSize) +
                        " samples (1 to 4096 accepted)");
    // The caller's copy of the information, with the block size, goes back
    // into the processor's record.
    processor->GetInfoV6()->mBlockSize = blockSize;

    const Processor::ProcessingSetup setup{sampleRate};
    if (!processor->SetUpProcessing(&setup))
        throw HostError("SetUpProcessing failed at " + std::to_string(sampleRate) + " Hz");
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    mFramesDone = 0;

    const size_t stride = kChannelLead + ((blockSize + 3u) & ~3u);
    mChannelStorage.assign(stride * kOutputChannels * 2, 0.0f);
    for (uint32_t channel = 0; channel < kOutputChannels; ++channel)
    {
        mOutputs[channel] = mChannelStorage.data() + stride * channel + kChannelLead;
        mAuxOutputs[channel] = mChannelStorage.data() + stride * (kOutputChannels + channel) + kChannelLead;
    }

    mData.mSampleRate = sampleRate;
    mData.mTempo = kTempo;
    mData.mPlaying = 1;
    mData.mOutputs = mOutputs;
    mData.mNumOutputs = kOutputChannels;
    mData.mAuxOutputs = mAuxOutputs;
    mData.mNumAuxOutputs = kOutputChannels;
    mData.mTransportOffline = mData.mOffline;
    mData.mTransportSampleRate = sampleRate;
    mData.mTransportTempo = kTempo;
    mData.mTransportPlaying = 1;
}

void ProcessorSession::SetOffline(bool offline)
{
    mData.mOffline = offline ? 1u : 0u;
    mData.mTransportOffline = mData.mOffline;
}

void ProcessorSession::ProcessBlock(std::span<const Processor::ParameterChange> changes,
                                    std::span<const Processor::MIDIPacket> midi, uint32_t frames)
{
    Processor::IProcessor_V8* processor = Level8();
    frames = std::min(frames, mBlockSize);
    const ScopedFlushDenormals flush;
    processor->ClearEventQueues();
    for (const Processor::ParameterChange& change : changes)
        processor->SetParamValue(change.mId, change.mValue);
    processor->EndParameterChanges();
    for (const Processor::MIDIPacket& packet : midi)
        processor->PushMidiEvent(&packet);

    mData.mNumFrames = frames;
    mData.mSongPosition = static_cast<float>(static_cast<double>(mFramesDone) / mSampleRate / 60.0 * kTempo);
    processor->Process(&mData);

    Processor::ParameterChange* outputChanges = nullptr;
    int32_t outputCount = 0;
    processor->PopOutputParamChanges(&outputChanges, &outputCount);
    mFramesDone += frames;
}

void ProcessorSession::EndHostBlock()
{
    Processor::IProcessor_V8* processor = Level8();
    Processor::ParameterPacket* packets = nullptr;
    int32_t packetCount = 0;
    processor->PopOutputDataPackets(&packets, &packetCount);
    Processor::MIDIPacket* midi = nullptr;
    int32_t midiCount = 0;
    processor->PopOutputMidiEvents(&midi, &midiCount);
    if (processor->IsLoading())
        processor->ApplyPendingLoads();
}

bool ProcessorSession::WaitForLoads(std::chrono::milliseconds timeout)
{
    Processor::IProcessor_V8* processor = Level8();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (processor->IsLoading())
    {
        processor->ApplyPendingLoads();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace Orvanta::RenderHost
