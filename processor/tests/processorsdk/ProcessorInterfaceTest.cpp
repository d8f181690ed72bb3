#include "processorsdk/EngineContext.h"
#include "processorsdk/IProcessorFactory.h"
#include "processorsdk/ProcessorBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Orvanta::Processor;

namespace
{

// Calls slot index of an object's table the way a caller built by another
// compiler does: the object pointer first, then the arguments.
template <typename R, typename... Args>
R CallSlot(void* object, size_t index, Args... args)
{
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<R (*)(void*, Args...)>(table[index])(object, args...);
}

template <typename T>
T ReadAt(const void* object, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(object) + offset, sizeof(T));
    return value;
}

class RecordingHandler final : public IProcessorHandler
{
public:
    void Log(const char* text, uint32_t type) override { mLog.push_back(std::to_string(type) + ":" + text); }
    void DumpData(const void*, uint32_t size) override { mDumped += size; }
    void DeletingDestructor(uint32_t flags) override { mDestroyFlags = static_cast<int>(flags); }

    std::vector<std::string> mLog;
    uint32_t mDumped = 0;
    int mDestroyFlags = -1;
};

Info_V6* MakeInfo()
{
    Info_V6* info = new Info_V6();
    info->mOutputChannels = 2;
    info->mAuxOutputChannels = 2;
    info->mBlockSize = 44;
    info->mVersion = 9;
    info->mMinSampleRate = 44100.0f;
    info->mMaxSampleRate = 384000.0f;
    return info;
}

// A level-9 processor with three value parameters that leaves everything else
// to the bases; its Process writes 1 into the outputs.
class TestProcessor final : public ProcessorBaseV7<IProcessor_V9>
{
public:
    TestProcessor(int* destroyed = nullptr)
        : ProcessorBaseV7(MakeInfo())
        , mDestroyed(destroyed)
    {
    }
    ~TestProcessor() override
    {
        if (mDestroyed)
            ++*mDestroyed;
    }

    bool SetUpProcessing(const ProcessingSetup* setup) override
    {
        mSampleRate = setup->mSampleRate;
        return true;
    }
    bool GetParamValue(uint32_t id, float* value) override
    {
        if (id >= 3)
            return false;
        *value = mValues[id];
        return true;
    }
    bool SetParamValue(uint32_t id, float value) override
    {
        if (id >= 3)
            return false;
        mValues[id] = value;
        return true;
    }
    bool GetParamInfo(uint32_t id, ParamInfo* info) override
    {
        if (id >= 3)
            return false;
        std::snprintf(info->mName, sizeof(info->mName), "Param%u", id);
        return true;
    }
    bool GetParamInfoByIndex(uint32_t index, uint32_t* id, ParamInfo* info) override
    {
        *id = index;
        return GetParamInfo(index, info);
    }
    uint32_t GetParameterCount() override { return 3; }
    bool ProcessV6(EngineProcessData*) override { return false; }
    bool Process(EngineProcessData* data) override
    {
        for (uint32_t c = 0; c < data->mNumOutputs; ++c)
            std::fill(data->mOutputs[c], data->mOutputs[c] + data->mNumFrames, 1.0f);
        ++mBlocks;
        return true;
    }
    Info_V6* GetInfoV9() override { return GetInfoV6(); }

    float mSampleRate = 0.0f;
    float mValues[3] = {};
    int mBlocks = 0;

private:
    int* mDestroyed;
};

struct ProcessData
{
    ProcessData()
    {
        data.mNumOutputs = 2;
        data.mOutputs = pointers;
        data.mNumFrames = 44;
        pointers[0] = left.data();
        pointers[1] = right.data();
    }
    std::vector<float> left = std::vector<float>(44, 0.5f);
    std::vector<float> right = std::vector<float>(44, 0.5f);
    float* pointers[2] = {};
    EngineProcessData data{};
};

} // namespace

TEST(ProcessorInterface, LeadingBytesHoldTheEmbeddedRecordsHandlerAndInfoPointer)
{
    TestProcessor processor;
    const void* object = static_cast<IProcessor*>(&processor);
    EXPECT_EQ(object, static_cast<const void*>(&processor));
    for (const auto& [offset, version] : {std::pair<size_t, uint32_t>{8, 3}, {40, 4}, {72, 5}})
    {
        EXPECT_EQ(0u, ReadAt<uint32_t>(object, offset)) << "no parameters before Init";
        EXPECT_EQ(2u, ReadAt<uint32_t>(object, offset + 4));
        EXPECT_EQ(0u, ReadAt<uint32_t>(object, offset + 8));
        EXPECT_EQ(2u, ReadAt<uint32_t>(object, offset + 12));
        EXPECT_EQ(44u, ReadAt<uint32_t>(object, offset + 16));
        EXPECT_EQ(version, ReadAt<uint32_t>(object, offset + 20));
    }
    EXPECT_EQ(nullptr, ReadAt<void*>(object, 32));
    Info_V6* info = ReadAt<Info_V6*>(object, 104);
    EXPECT_EQ(processor.GetInfoV9(), info);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(info) + 8,
              reinterpret_cast<const unsigned char*>(processor.GetInfo()));
    EXPECT_EQ(9u, processor.GetInfo()->mVersion);

    RecordingHandler handler;
    ASSERT_TRUE(processor.Init(&handler, nullptr, 0));
    EXPECT_EQ(static_cast<IProcessorHandler*>(&handler), ReadAt<IProcessorHandler*>(object, 32));
    for (size_t offset : {8u, 40u, 72u})
        EXPECT_EQ(3u, ReadAt<uint32_t>(object, offset));
    EXPECT_EQ(3u, info->mParameterNumber);
}

TEST(ProcessorInterface, SlotsAnswerInTheContractsOrder)
{
    int destroyed = 0;
    IProcessor* processor = new TestProcessor(&destroyed);
    RecordingHandler handler;
    ProcessData process;

    EXPECT_EQ(static_cast<const void*>(processor->GetInfo()), CallSlot<const void*>(processor, 0));
    EXPECT_TRUE(CallSlot<bool>(processor, 3, static_cast<IProcessorHandler*>(&handler), static_cast<void*>(nullptr),
                               uint64_t{0}));
    ProcessingSetup setup{48000.0f};
    EXPECT_TRUE(CallSlot<bool>(processor, 2, static_cast<const ProcessingSetup*>(&setup)));
    EXPECT_EQ(48000.0f, static_cast<TestProcessor*>(processor)->mSampleRate);
    EXPECT_TRUE(CallSlot<bool>(processor, 5));
    EXPECT_TRUE(CallSlot<bool>(processor, 6));
    EXPECT_TRUE(CallSlot<bool>(processor, 8, uint32_t{1}, 0.25f));
    float value = 0.0f;
    EXPECT_TRUE(CallSlot<bool>(processor, 7, uint32_t{1}, &value));
    EXPECT_EQ(0.25f, value);
    uint32_t size = 4;
    EXPECT_FALSE(CallSlot<bool>(processor, 9, uint32_t{1}, static_cast<void*>(&value), &size));
    EXPECT_FALSE(CallSlot<bool>(processor, 10, uint32_t{1}, static_cast<const void*>(&value), &size));
    ParamInfo info{};
    EXPECT_TRUE(CallSlot<bool>(processor, 11, uint32_t{2}, &info));
    EXPECT_STREQ("Param2", info.mName);
    uint32_t id = 99;
    EXPECT_TRUE(CallSlot<bool>(processor, 12, uint32_t{1}, &id, &info));
    EXPECT_EQ(1u, id);
    EXPECT_EQ(9u, CallSlot<uint32_t>(processor, 14));
    EXPECT_EQ(3u, CallSlot<uint32_t>(processor, 15));
    MIDIPacket packet{0x90, 60, 100, 0, 0, 3, 0};
    EXPECT_TRUE(CallSlot<bool>(processor, 17, static_cast<const MIDIPacket*>(&packet)));
    EXPECT_TRUE(CallSlot<bool>(processor, 18));
    EXPECT_TRUE(CallSlot<bool>(processor, 19));
    EXPECT_FALSE(CallSlot<bool>(processor, 20));
    EXPECT_TRUE(CallSlot<bool>(processor, 21));
    EXPECT_TRUE(CallSlot<bool>(processor, 22));
    for (size_t slot : {23u, 24u, 25u})
    {
        void* list = &value;
        int32_t count = 5;
        EXPECT_TRUE(CallSlot<bool>(processor, slot, &list, &count)) << slot;
        EXPECT_EQ(nullptr, list);
        EXPECT_EQ(0, count);
    }
    EXPECT_EQ(44u, CallSlot<uint32_t>(processor, 26, 96000.0f));
    EXPECT_EQ(44u, CallSlot<uint32_t>(processor, 29));
    EXPECT_EQ(0u, CallSlot<uint32_t>(processor, 30));
    CallSlot<void>(processor, 32, uint64_t{7});
    CallSlot<void>(processor, 33, uint64_t{7});
    EXPECT_EQ(static_cast<void*>(static_cast<TestProcessor*>(processor)->GetInfoV6()), CallSlot<void*>(processor, 34));
    EXPECT_FALSE(CallSlot<bool>(processor, 35));
    CallSlot<void>(processor, 36);
    EXPECT_EQ(CallSlot<void*>(processor, 34), CallSlot<void*>(processor, 38));

    // Only slot 37 processes; the older process slots refuse and leave the outputs.
    for (size_t slot : {1u, 16u, 27u, 28u, 31u})
    {
        EXPECT_FALSE(CallSlot<bool>(processor, slot, &process.data)) << slot;
        EXPECT_EQ(0.5f, process.left[0]) << slot;
    }
    EXPECT_TRUE(CallSlot<bool>(processor, 37, &process.data));
    EXPECT_EQ(1.0f, process.right[43]);

    EXPECT_TRUE(CallSlot<bool>(processor, 4));
    CallSlot<void>(processor, 13, uint32_t{1});
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(-1, handler.mDestroyFlags) << "the processor never destroys the handler";
}

TEST(ProcessorInterface, LatencyFollowsTheBlockSizeTheCallerWritesBack)
{
    TestProcessor processor;
    RecordingHandler handler;
    processor.Init(&handler, nullptr, 0);

    // The caller's copy of the data bytes 8..43 of the record, with its block size.
    Info_V6* info = processor.GetInfoV9();
    unsigned char data[36];
    std::memcpy(data, reinterpret_cast<unsigned char*>(info) + 8, sizeof(data));
    const uint32_t blockSize = 96;
    std::memcpy(data + 16, &blockSize, sizeof(blockSize));
    std::memcpy(reinterpret_cast<unsigned char*>(info) + 8, data, sizeof(data));

    EXPECT_EQ(96u, processor.GetLatency());
    EXPECT_EQ(96u, processor.GetInfo()->mBlockSize);
    EXPECT_EQ(44u, processor.GetBlockSize(96000.0f)) << "the level-3 record keeps its own";
}

TEST(ProcessorInterface, CallingSequenceRunsOnTheBaseDefaults)
{
    int destroyed = 0;
    IProcessor_V9* processor = new TestProcessor(&destroyed);
    RecordingHandler handler;
    ASSERT_TRUE(processor->Init(&handler, nullptr, 0));
    Info_V6* info = processor->GetInfoV9();
    ASSERT_EQ(9u, info->mVersion);
    std::vector<std::string> names;
    for (uint32_t index = 0; index < info->mParameterNumber; ++index)
    {
        ParamInfo parameter{};
        parameter.mCaller260 = 1.0f;
        parameter.mKind = kValueParameter;
        uint32_t id = 0;
        ASSERT_TRUE(processor->GetParamInfoByIndex(index, &id, &parameter));
        EXPECT_EQ(1.0f, parameter.mCaller260);
        EXPECT_EQ(kValueParameter, parameter.mKind);
        names.push_back(parameter.mName);
    }
    EXPECT_EQ(std::vector<std::string>({"Param0", "Param1", "Param2"}), names);

    const uint32_t blockSize = processor->GetBlockSize(44100.0f);
    ASSERT_LE(blockSize, 4096u);
    info->mBlockSize = blockSize;
    ProcessingSetup setup{44100.0f};
    ASSERT_TRUE(processor->SetUpProcessing(&setup));

    ProcessData process;
    for (int block = 0; block < 3; ++block)
    {
        EXPECT_TRUE(processor->ClearEventQueues());
        EXPECT_TRUE(processor->SetParamValue(0, 0.1f * block));
        EXPECT_TRUE(processor->EndParameterChanges());
        MIDIPacket packet{0x90, 60, 100, 0, 0, 3, 0};
        EXPECT_TRUE(processor->PushMidiEvent(&packet));
        EXPECT_TRUE(processor->Process(&process.data));
        ParameterChange* changes = nullptr;
        int32_t count = -1;
        processor->PopOutputParamChanges(&changes, &count);
        EXPECT_EQ(0, count);
    }
    ParameterPacket* packets = nullptr;
    int32_t packetCount = -1;
    processor->PopOutputDataPackets(&packets, &packetCount);
    EXPECT_EQ(0, packetCount);
    EXPECT_FALSE(processor->IsLoading());
    EXPECT_EQ(3, static_cast<TestProcessor*>(processor)->mBlocks);
    EXPECT_TRUE(processor->Terminate());
    processor->DeletingDestructor(1);
    EXPECT_EQ(1, destroyed);
}

TEST(ProcessorInterface, HandlerInfoAndFactoryTablesKeepTheirSlots)
{
    RecordingHandler handler;
    CallSlot<void>(&handler, 0, "too long", uint32_t{2});
    CallSlot<void>(&handler, 1, static_cast<const void*>("abc"), uint32_t{3});
    CallSlot<void>(&handler, 2, uint32_t{1});
    EXPECT_EQ(std::vector<std::string>({"2:too long"}), handler.mLog);
    EXPECT_EQ(3u, handler.mDumped);
    EXPECT_EQ(1, handler.mDestroyFlags);

    // Slot 0 of the information record destroys and frees it.
    Info_V6* info = MakeInfo();
    CallSlot<void>(info, 0, uint32_t{1});

    class Factory final : public IProcessorFactory
    {
    public:
        uint32_t GetInterfaceVersion() override { return 9; }
        IProcessor* CreateProcessor() override { return new TestProcessor(); }
        void DeletingDestructor(uint32_t flags) override
        {
            this->~Factory();
            if (flags & 1u)
                ::operator delete(this);
        }
    };
    Factory* factory = new Factory();
    std::snprintf(factory->mVendor, sizeof(factory->mVendor), "%s", "Orvanta");
    EXPECT_STREQ("Orvanta", reinterpret_cast<const char*>(factory) + 264);
    EXPECT_EQ(9u, CallSlot<uint32_t>(factory, 0));
    IProcessor* processor = CallSlot<IProcessor*>(factory, 1);
    ASSERT_NE(nullptr, processor);
    processor->DeletingDestructor(1);
    CallSlot<void>(factory, 2, uint32_t{1});
}

TEST(EngineContext, BuiltFromTheTransportCopiesOfTheProcessData)
{
    ProcessData process;
    EngineProcessData& data = process.data;
    float* inputs[1] = {};
    data.mInputs = inputs;
    data.mNumInputs = 1;
    data.mTempo = 90.0f;
    data.mTransportTempo = 133.0f;
    data.mTransportPlaying = 1;
    data.mSongPosition = 12.5f;
    data.mNumAuxOutputs = 2;
    data.mNumSideChainInputs = 1;
    data.mReserved216 = 7;
    data.mReserved220 = 0.5f;
    EngineEventList midiIn;
    EngineEventList eventsOut;

    for (const auto& [offline, expected] : {std::pair<uint32_t, uint32_t>{0, 0}, {1, 1}, {2, 0}})
    {
        data.mTransportOffline = offline;
        const EngineContext context = MakeEngineContext(data, &midiIn, &eventsOut);
        EXPECT_EQ(expected, context.mOffline);
        EXPECT_EQ(inputs, context.mInputs);
        EXPECT_EQ(process.pointers, context.mOutputs);
        EXPECT_EQ(&midiIn, context.mMidiIn);
        EXPECT_EQ(&eventsOut, context.mEventsOut);
        EXPECT_EQ(2u, context.mNumOutputs);
        EXPECT_EQ(2u, context.mNumAuxOutputs);
        EXPECT_EQ(1u, context.mNumSideChainInputs);
        EXPECT_EQ(44u, context.mNumFrames);
        EXPECT_EQ(133.0f, context.mTempo);
        EXPECT_EQ(12.5f, context.mSongPosition);
        EXPECT_EQ(1, context.mPlaying);
        EXPECT_EQ(7u, context.mReserved216);
        EXPECT_EQ(0.5f, context.mReserved220);
    }
}

TEST(EngineContext, FullEventListTakesNoMoreEvents)
{
    EngineEventList list;
    EngineEvent event{EngineEvent::kShortMidi, 0, 0x90, 60, 100, {}};
    for (uint32_t i = 0; i < EngineEventList::kCapacity; ++i)
        ASSERT_TRUE(list.Append(event));
    event.mData1 = 61;
    EXPECT_FALSE(list.Append(event));
    EXPECT_EQ(EngineEventList::kCapacity, list.mCount);
    EXPECT_EQ(60, list.mEvents[EngineEventList::kCapacity - 1].mData1);
    list.Clear();
    EXPECT_TRUE(list.Append(event));
}
