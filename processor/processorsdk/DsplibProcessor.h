#pragma once
// The level-9 processor the library hands out: one object that holds a product
// processor (a module tree) by value, its MIDI input queue, its event output
// lists and the tool-tip channel, and turns the caller's process data into the
// engine context of every block.
//
// The product adds two parameters after its own: "ToolTipUpdate" (the caller
// writes the id whose tool-tip it wants) and "ToolTipText" (a 256-byte data
// parameter delivered as an output packet after such a request).
//
// Variant distinguishes instantiations over the same product; nothing
// depends on its value.

#include "dsp/FixedStringBuilder.h"
#include "dsp/ProcessContext.h"
#include "processorsdk/EngineContext.h"
#include "processorsdk/ProcessorBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Orvanta::Processor
{

template <typename Product, int Variant>
class DsplibProcessor final : public ProcessorBaseV7<IProcessor_V9>
{
public:
    static constexpr uint32_t kTextSize = 256;
    static constexpr uint32_t kMaxMidiPackets = EngineEventList::kCapacity;
    static constexpr std::size_t kAlignment = std::max<std::size_t>(16, alignof(Product));
    static constexpr int kVariant = Variant;

    // Null when the memory cannot be obtained; a failing construction releases
    // the memory and propagates.
    static DsplibProcessor* Create()
    {
        void* memory = nullptr;
        try
        {
            memory = ::operator new(sizeof(DsplibProcessor), std::align_val_t{kAlignment});
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        try
        {
            return new (memory) DsplibProcessor();
        }
        catch (...)
        {
            ::operator delete(memory, std::align_val_t{kAlignment});
            throw;
        }
    }

    ~DsplibProcessor() override = default;

    void DeletingDestructor(uint32_t flags) override
    {
        void* memory = this;
        this->~DsplibProcessor();
        if (flags & 1u)
            ::operator delete(memory, std::align_val_t{kAlignment});
    }

    bool SetUpProcessing(const ProcessingSetup* setup) override
    {
        if (setup == nullptr)
            return false;
        mSetUp = true;
        const float rate = ClampSampleRate(setup->mSampleRate);
        mPreparedBlockSize = GetBlockSize(rate);
        mProduct.Prepare(rate, mPreparedBlockSize);
        return mSetUp;
    }

    bool Terminate() override
    {
        mProduct.Terminate();
        return true;
    }

    bool GetParamValue(uint32_t id, float* value) override
    {
        if (value == nullptr)
            return false;
        if (id < mProductParameterCount)
        {
            *value = mProduct.GetParameterNormalized(id);
            return IsAnswer(*value);
        }
        if (id == mToolTipUpdateId)
            return true;
        return IsAnswer(*value);
    }

    bool SetParamValue(uint32_t id, float value) override
    {
        if (id < mProductParameterCount)
            return mProduct.SetParameter(id, value);
        if (id != mToolTipUpdateId)
            return false;
        if (value < static_cast<float>(mParameterCount))
        {
            mToolTipPending = true;
            // A negative request names no parameter: the product writes no text for it.
            const uint32_t target = value >= 0.0f ? static_cast<uint32_t>(value) : 0xFFFFFFFFu;
            mProduct.GetToolTipText(target, kTextSize, mToolTipText.data());
        }
        return true;
    }

    bool GetParamData(uint32_t id, void* buffer, uint32_t* size) override
    {
        if (id >= mProductParameterCount)
            return id == mToolTipTextId;
        if (size == nullptr)
            return false;
        const auto dataInfo = mProduct.GetParameterDataInfo(id);
        const uint32_t available = *size;
        *size = static_cast<uint32_t>(dataInfo.mSize);
        if (dataInfo.mSize == 0 || dataInfo.mSize > available || buffer == nullptr || dataInfo.mData == nullptr)
            return false;
        std::memcpy(buffer, dataInfo.mData, static_cast<std::size_t>(dataInfo.mSize));
        return true;
    }

    bool SetParamData(uint32_t id, const void* data, uint32_t* size) override
    {
        if (id < mProductParameterCount)
            return size != nullptr && mProduct.SetParamData(id, data, *size);
        return id == mToolTipTextId;
    }

    bool GetParamInfo(uint32_t id, ParamInfo* info) override
    {
        if (id >= mParameterCount || info == nullptr)
            return false;
        if (id == mToolTipUpdateId)
        {
            std::memcpy(info->mName, "ToolTipUpdate", sizeof("ToolTipUpdate"));
            return true;
        }
        if (id == mToolTipTextId)
        {
            std::memcpy(info->mName, "ToolTipText", sizeof("ToolTipText"));
            info->mKind = kDataParameter;
            info->mDataSize = kTextSize;
            return true;
        }

        info->mName[0] = '\0';
        // The full-length count starts at 1 for the terminator.
        dsp::FixedStringBuilder name(info->mName, sizeof(info->mName), 1);
        mProduct.GetParameterName(id, name);
        if (name.GetLength() == 0)
            return false;
        if (name.GetWanted() > sizeof(info->mName))
        {
            if (IProcessorHandler* handler = GetHandler())
            {
                const std::string warning = "Param name too long: (" + std::to_string(name.GetWanted()) +
                                            " chars instead of " + std::to_string(sizeof(info->mName)) +
                                            ") : " + std::string(name.GetText());
                handler->Log(warning.c_str(), IProcessorHandler::kWarningType);
            }
            return false;
        }
        const uint64_t dataSize = mProduct.GetParameterDataInfo(id).mSize;
        if (dataSize != 0)
        {
            info->mKind = kDataParameter;
            info->mDataSize = dataSize;
        }
        return true;
    }

    bool GetParamInfoByIndex(uint32_t index, uint32_t* id, ParamInfo* info) override
    {
        if (index >= mParameterCount || id == nullptr)
            return false;
        *id = index;
        return GetParamInfo(index, info);
    }

    uint32_t GetParameterCount() override { return mParameterCount; }

    // Every queued event takes effect at the start of the block: blocks are
    // about a millisecond long, so the packet's offset is not used.
    bool PushMidiEvent(const MIDIPacket* packet) override
    {
        if (packet == nullptr)
            return false;
        mMidiIn.Append(EngineEvent{EngineEvent::kShortMidi, 0, packet->mStatus, packet->mData1, packet->mData2, {}});
        return true;
    }

    bool ClearEventQueues() override
    {
        mMidiIn.Clear();
        mEventsOut.Clear();
        for (EngineEventList& port : mPortEvents)
            port.Clear();
        return true;
    }

    bool PopOutputParamChanges(ParameterChange** list, int32_t* count) override
    {
        int32_t drained = 0;
        ParameterChange* changes = mProduct.DrainParameterChanges(drained);
        return HandOut(changes, drained, list, count);
    }

    // A pending tool-tip goes out alone; the product's packets wait for the next call.
    bool PopOutputDataPackets(ParameterPacket** list, int32_t* count) override
    {
        if (mToolTipPending)
        {
            mToolTipPacket = ParameterPacket{mToolTipTextId, 0, kTextSize, mToolTipText.data()};
            mToolTipPending = false;
            return HandOut(&mToolTipPacket, 1, list, count);
        }
        int32_t drained = 0;
        ParameterPacket* packets = mProduct.DrainDataPackets(drained);
        return HandOut(packets, drained, list, count);
    }

    // The MIDI output travels through the process data.
    bool PopOutputMidiEvents(MIDIPacket** list, int32_t* count) override
    {
        HandOutNothing(list, count);
        return false;
    }

    // Blocks of about one millisecond: 11 / 44100 of the rate, in fours.
    uint32_t GetBlockSize(float sampleRate) override
    {
        const float rate = ClampSampleRate(sampleRate);
        const long quarters = std::lround(rate * 0.00024943310f);
        return std::max<uint32_t>(4, static_cast<uint32_t>(quarters) * 4);
    }

    uint32_t GetProcessingLatency() override { return mProduct.GetProcessingLatency(); }
    bool ProcessV6(EngineProcessData*) override { return false; }
    bool IsLoading() override { return mProduct.IsLoading(); }
    void ApplyPendingLoads() override { mProduct.ApplyPendingLoads(); }

    bool Process(EngineProcessData* data) override
    {
        if (data == nullptr)
            return false;
        ClearChannels(data->mOutputs, data->mNumOutputs, data->mNumFrames);
        ClearChannels(data->mAuxOutputs, data->mNumAuxOutputs, data->mNumFrames);
        // Module buffers hold one prepared block; a longer block stays silent.
        if (!mSetUp || data->mNumFrames > mPreparedBlockSize)
            return true;

        dsp::ProcessContext context = MakeEngineContext(*data, &mMidiIn, &mEventsOut);
        mProduct.RunBlock(context);

        data->mNumOutputMidiEvents = ConvertEvents(mEventsOut, mOutputPackets.data());
        data->mOutputMidiEvents = mOutputPackets.data();
        if (data->mMidiOutputPorts != nullptr)
        {
            const uint32_t ports = std::min<uint32_t>(data->mNumMidiOutputPorts, PortCount());
            for (uint32_t port = 0; port < ports; ++port)
            {
                MIDIPacket* packets = mPortPackets.data() + static_cast<std::size_t>(port) * kMaxMidiPackets;
                const uint32_t written = ConvertEvents(mPortEvents[port], packets);
                if (OutputMidiPort* record = data->mMidiOutputPorts[port])
                {
                    record->mNumPackets = written;
                    record->mPackets = packets;
                }
            }
        }
        return true;
    }

    Info_V6* GetInfoV9() override { return mInfo; }

    Product& GetProduct() { return mProduct; }
    const Product& GetProduct() const { return mProduct; }

private:
    DsplibProcessor()
        : ProcessorBaseV7<IProcessor_V9>(MakeInfo())
    {
        std::memset(mOutputPackets.data(), 0, sizeof(MIDIPacket) * mOutputPackets.size());
        const uint32_t ports = mInfo->mMidiOutputPorts;
        if (ports != 0)
        {
            mPortEvents.resize(ports);
            mPortPackets.assign(static_cast<std::size_t>(ports) * kMaxMidiPackets, MIDIPacket{});
        }
    }

    static Info_V6* MakeInfo()
    {
        Info_V6* info = new Info_V6();
        info->mParameterNumber = 0;
        info->mOutputChannels = 2;
        info->mInputChannels = 0;
        info->mAuxOutputChannels = 2;
        info->mBlockSize = 44;
        info->mVersion = kProcessorInterfaceVersion;
        info->mSideChainChannels = 0;
        info->mReserved36 = 0;
        info->mMidiOutputPorts = 0;
        info->mMinSampleRate = 44100.0f;
        info->mMaxSampleRate = 384000.0f;
        return info;
    }

    // A rate that is not a number takes the upper limit.
    float ClampSampleRate(float rate) const
    {
        if (!(rate <= mInfo->mMaxSampleRate))
            return mInfo->mMaxSampleRate;
        if (rate < mInfo->mMinSampleRate)
            return mInfo->mMinSampleRate;
        return rate;
    }

    // Hands a list out; true when it holds entries.
    template <typename T>
    static bool HandOut(T* entries, int32_t entryCount, T** list, int32_t* count)
    {
        if (list)
            *list = entries;
        if (count)
            *count = entryCount;
        return entryCount > 0;
    }

    // A value read is an answer unless it is -1 or not a number.
    static bool IsAnswer(float value) { return value < -1.0f || value > -1.0f; }

    static void ClearChannels(float** channels, uint32_t count, uint32_t frames)
    {
        if (channels == nullptr)
            return;
        for (uint32_t c = 0; c < count; ++c)
        {
            if (channels[c] != nullptr)
                std::fill(channels[c], channels[c] + frames, 0.0f);
        }
    }

    // Short MIDI events become packets, at most one list's capacity.
    static uint32_t ConvertEvents(const EngineEventList& events, MIDIPacket* packets)
    {
        uint32_t written = 0;
        const uint32_t count = std::min(events.mCount, EngineEventList::kCapacity);
        for (uint32_t e = 0; e < count && written < kMaxMidiPackets; ++e)
        {
            const EngineEvent& event = events.mEvents[e];
            if (event.mKind != EngineEvent::kShortMidi)
                continue;
            packets[written++] = MIDIPacket{event.mStatus, event.mData1, event.mData2, 0, 0, 3, 0};
        }
        return written;
    }

    uint32_t PortCount() const { return static_cast<uint32_t>(mPortEvents.size()); }

    Product mProduct;
    EngineEventList mMidiIn;
    EngineEventList mEventsOut;
    std::vector<EngineEventList> mPortEvents;
    std::array<MIDIPacket, kMaxMidiPackets> mOutputPackets;
    std::vector<MIDIPacket> mPortPackets;
    ParameterPacket mToolTipPacket{0xFFFFFFFFu, 0, 0, nullptr};
    std::array<char, kTextSize> mToolTipText{};
    bool mToolTipPending = false;
    // The product's ids, then "ToolTipUpdate" and "ToolTipText".
    const uint32_t mProductParameterCount = mProduct.GetParameterCount();
    const uint32_t mToolTipUpdateId = mProductParameterCount;
    const uint32_t mToolTipTextId = mProductParameterCount + 1;
    const uint32_t mParameterCount = mProductParameterCount + 2;
    bool mSetUp = false;
    uint32_t mPreparedBlockSize = 0;
};

} // namespace Orvanta::Processor
