#include "dsp/Module.h"
#include "processorsdk/DsplibProcessor.h"
#include "processorsdk/tools/OutputPacketManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Orvanta::Processor;
using Orvanta::dsp::ProcessContext;

namespace
{

struct FakeDataInfo
{
    uint64_t mSize = 0;
    const void* mData = nullptr;
};

// A product with the real product's id space and recordable behaviour: it
// stores values, names its parameters "Param<id>", has one data parameter, one
// over-long and one empty name, echoes its MIDI input to the event output
// list and writes a constant into its outputs.
class FakeProduct : public Orvanta::dsp::Module
{
public:
    static constexpr uint32_t kParameterCount = 13879;
    uint32_t GetParameterCount() const { return kParameterCount; }
    static constexpr uint32_t kDataId = 5;
    static constexpr uint32_t kLongNameId = 77;
    static constexpr uint32_t kNamelessId = 78;
    static constexpr uint32_t kDataTakingId = 10;
    static constexpr float kOutputValue = 0.25f;

    FakeProduct()
        : Module("", 0, 2)
        , mValues(kParameterCount, 0.0f)
    {
    }

    void Prepare(float sampleRate, uint32_t blockSize) override
    {
        mPreparedRate = sampleRate;
        mPreparedBlock = blockSize;
        ++mPrepareCount;
    }
    void Terminate() override { ++mTerminateCount; }
    bool SetParameter(uint32_t id, float normalized) override
    {
        mValues[id] = normalized;
        return id != 3;
    }
    float GetParameterNormalized(uint32_t id) override { return mValues[id]; }
    void GetParameterName(uint32_t id, Orvanta::dsp::FixedStringBuilder& out) const override
    {
        if (id == kNamelessId)
            return;
        if (id == kLongNameId)
        {
            out.Append(std::string(299, 'n'));
            return;
        }
        out.Append("Param");
        out.AppendUnsigned(id);
    }
    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return mUpdateResult; }
    bool Process(ProcessContext& context) override
    {
        ++mProcessCount;
        mLastContext = context;
        mSeenEvents.assign(context.mMidiIn->mEvents, context.mMidiIn->mEvents + context.mMidiIn->mCount);
        for (uint32_t c = 0; c < context.mNumOutputs; ++c)
            std::fill(context.mOutputs[c], context.mOutputs[c] + context.mNumFrames, kOutputValue);
        for (const EngineEvent& event : mEchoEvents)
            context.mEventsOut->Append(event);
        return true;
    }

    FakeDataInfo GetParameterDataInfo(uint32_t id) { return id == kDataId ? FakeDataInfo{4, mData} : FakeDataInfo{}; }
    bool SetParamData(uint32_t id, const void*, uint32_t& size)
    {
        mDataSizes.push_back(size);
        return id == kDataTakingId;
    }
    void GetToolTipText(uint32_t id, uint64_t capacity, char* buffer)
    {
        std::snprintf(buffer, capacity, "Tip %u", id);
    }
    uint32_t GetProcessingLatency() { return 7; }
    bool IsLoading() { return mLoading; }
    void ApplyPendingLoads() { ++mApplyCount; }
    ParameterChange* DrainParameterChanges(int32_t& count) { return mOutputs.DrainParameterChanges(count); }
    ParameterPacket* DrainDataPackets(int32_t& count) { return mOutputs.DrainDataPackets(count); }

    std::vector<float> mValues;
    OutputPacketManager<64, 10> mOutputs;
    std::vector<EngineEvent> mEchoEvents;
    std::vector<EngineEvent> mSeenEvents;
    std::vector<uint32_t> mDataSizes;
    ProcessContext mLastContext{};
    const char mData[4] = {'a', 'b', 'c', 'd'};
    float mPreparedRate = 0.0f;
    uint32_t mPreparedBlock = 0;
    int mPrepareCount = 0;
    int mTerminateCount = 0;
    int mProcessCount = 0;
    int mApplyCount = 0;
    bool mUpdateResult = true;
    bool mLoading = false;
};

using Adapter = DsplibProcessor<FakeProduct, 1>;

struct AdapterDeleter
{
    void operator()(Adapter* adapter) const { adapter->DeletingDestructor(1); }
};

class RecordingHandler final : public IProcessorHandler
{
public:
    void Log(const char* text, uint32_t type) override
    {
        mTexts.push_back(text);
        mTypes.push_back(type);
    }
    void DumpData(const void*, uint32_t) override {}
    void DeletingDestructor(uint32_t) override {}

    std::vector<std::string> mTexts;
    std::vector<uint32_t> mTypes;
};

// Main and auxiliary stereo outputs of one block, prefilled with a marker.
struct Block
{
    explicit Block(uint32_t frames, float fill = 1.0f)
        : mMain(4, std::vector<float>(frames, fill))
    {
        for (size_t c = 0; c < 4; ++c)
            mPointers[c] = mMain[c].data();
        mData.mOutputs = mPointers;
        mData.mNumOutputs = 2;
        mData.mAuxOutputs = mPointers + 2;
        mData.mNumAuxOutputs = 2;
        mData.mNumFrames = frames;
        mData.mTransportTempo = 133.0f;
        mData.mTransportOffline = 1;
        mData.mSongPosition = 2.5f;
    }

    bool AllEqual(float value) const
    {
        for (const std::vector<float>& channel : mMain)
            for (float sample : channel)
                if (sample != value)
                    return false;
        return true;
    }

    std::vector<std::vector<float>> mMain;
    float* mPointers[4] = {};
    EngineProcessData mData{};
};

class DsplibProcessorTest : public ::testing::Test
{
protected:
    DsplibProcessorTest()
        : mAdapter(Adapter::Create())
        , mProduct(mAdapter->GetProduct())
    {
    }

    void SetUp48k()
    {
        const ProcessingSetup setup{48000.0f};
        ASSERT_TRUE(mAdapter->SetUpProcessing(&setup));
    }

    static MIDIPacket Packet(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset = 0)
    {
        return MIDIPacket{status, data1, data2, 0, offset, 3, 0};
    }

    std::unique_ptr<Adapter, AdapterDeleter> mAdapter;
    FakeProduct& mProduct;
};

} // namespace

TEST_F(DsplibProcessorTest, InformationBeforeAndAfterInit)
{
    Info_V6* info = mAdapter->GetInfoV9();
    EXPECT_EQ(info, mAdapter->GetInfoV6());
    EXPECT_EQ(0u, info->mParameterNumber);
    EXPECT_EQ(2u, info->mOutputChannels);
    EXPECT_EQ(0u, info->mInputChannels);
    EXPECT_EQ(2u, info->mAuxOutputChannels);
    EXPECT_EQ(44u, info->mBlockSize);
    EXPECT_EQ(9u, info->mVersion);
    EXPECT_EQ(0u, info->mMidiOutputPorts);
    EXPECT_EQ(44100.0f, info->mMinSampleRate);
    EXPECT_EQ(384000.0f, info->mMaxSampleRate);
    EXPECT_EQ(9u, mAdapter->GetInterfaceVersion());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(mAdapter.get()) % 16);

    RecordingHandler handler;
    EXPECT_TRUE(mAdapter->Init(&handler, nullptr, 0));
    EXPECT_EQ(13881u, info->mParameterNumber);
    EXPECT_EQ(13881u, mAdapter->GetParameterCount());
    EXPECT_EQ(7u, mAdapter->GetProcessingLatency());
    EXPECT_EQ(7u + 44u, mAdapter->GetLatency());
}

TEST_F(DsplibProcessorTest, BlockSizeFollowsTheClampedRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, uint32_t> cases[] = {
        {22050.0f, 44},  {44100.0f, 44},  {48000.0f, 48},   {88200.0f, 88},  {96000.0f, 96},   {176400.0f, 176},
        {192000.0f, 192}, {384000.0f, 384}, {1000000.0f, 384}, {nan, 384}, {0.0f, 44}, {-48000.0f, 44},
    };
    for (const auto& [rate, expected] : cases)
        EXPECT_EQ(expected, mAdapter->GetBlockSize(rate)) << rate;
}

TEST_F(DsplibProcessorTest, SetUpPreparesTheProductAtTheClampedRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float mRequested;
        float mRate;
        uint32_t mBlock;
    } cases[] = {{500000.0f, 384000.0f, 384}, {22050.0f, 44100.0f, 44}, {nan, 384000.0f, 384}, {96000.0f, 96000.0f, 96}};
    for (const auto& c : cases)
    {
        const ProcessingSetup setup{c.mRequested};
        EXPECT_TRUE(mAdapter->SetUpProcessing(&setup));
        EXPECT_EQ(c.mRate, mProduct.mPreparedRate) << c.mRequested;
        EXPECT_EQ(c.mBlock, mProduct.mPreparedBlock) << c.mRequested;
    }
    EXPECT_EQ(4, mProduct.mPrepareCount);
}

TEST_F(DsplibProcessorTest, SilentUntilSetUpThenRunsTheProduct)
{
    Block before(48);
    EXPECT_TRUE(mAdapter->Process(&before.mData));
    EXPECT_TRUE(before.AllEqual(0.0f)) << "main and auxiliary outputs cleared";
    EXPECT_EQ(0, mProduct.mProcessCount);

    SetUp48k();
    Block after(48);
    EXPECT_TRUE(mAdapter->Process(&after.mData));
    EXPECT_EQ(1, mProduct.mProcessCount);
    for (uint32_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(FakeProduct::kOutputValue, after.mMain[c][47]);
        EXPECT_EQ(0.0f, after.mMain[c + 2][47]) << "auxiliary outputs stay silent";
    }
    const ProcessContext& context = mProduct.mLastContext;
    EXPECT_EQ(48u, context.mNumFrames);
    EXPECT_EQ(133.0f, context.mTempo);
    EXPECT_EQ(2.5f, context.mSongPosition);
    EXPECT_EQ(1u, context.mOffline);
}

TEST_F(DsplibProcessorTest, BlocksTheProductCannotRunStaySilent)
{
    SetUp48k();
    // Refused update.
    mProduct.mUpdateResult = false;
    Block refused(48);
    EXPECT_TRUE(mAdapter->Process(&refused.mData));
    EXPECT_TRUE(refused.AllEqual(0.0f));
    mProduct.mUpdateResult = true;

    // More outputs than the product has.
    Block wide(48);
    wide.mData.mNumOutputs = 3;
    EXPECT_TRUE(mAdapter->Process(&wide.mData));
    EXPECT_TRUE(wide.AllEqual(0.0f));

    // More frames than the prepared block.
    Block longer(52);
    EXPECT_TRUE(mAdapter->Process(&longer.mData));
    EXPECT_TRUE(longer.AllEqual(0.0f));
    EXPECT_EQ(0, mProduct.mProcessCount);
}

TEST_F(DsplibProcessorTest, MidiQueueTakes256EventsAtBlockStart)
{
    SetUp48k();
    ASSERT_TRUE(mAdapter->ClearEventQueues());
    for (uint32_t e = 0; e < 256; ++e)
    {
        const MIDIPacket packet = Packet(0x90, static_cast<uint8_t>(e % 128), 100, 17);
        EXPECT_TRUE(mAdapter->PushMidiEvent(&packet));
    }
    const MIDIPacket extra = Packet(0xB0, 64, 127);
    EXPECT_TRUE(mAdapter->PushMidiEvent(&extra)) << "the 257th is dropped but answered true";

    Block block(48);
    mAdapter->Process(&block.mData);
    ASSERT_EQ(256u, mProduct.mSeenEvents.size());
    const EngineEvent& last = mProduct.mSeenEvents.back();
    EXPECT_EQ(EngineEvent::kShortMidi, last.mKind);
    EXPECT_EQ(0u, last.mSampleOffset) << "the packet's offset is not used";
    EXPECT_EQ(0x90, last.mStatus);
    EXPECT_EQ(255 % 128, last.mData1);
    EXPECT_EQ(100, last.mData2);

    // Process reads the queue without emptying it; ClearEventQueues does.
    mAdapter->Process(&block.mData);
    EXPECT_EQ(256u, mProduct.mSeenEvents.size());
    mAdapter->ClearEventQueues();
    mAdapter->PushMidiEvent(&extra);
    mAdapter->Process(&block.mData);
    ASSERT_EQ(1u, mProduct.mSeenEvents.size());
    EXPECT_EQ(0xB0, mProduct.mSeenEvents[0].mStatus);
}

TEST_F(DsplibProcessorTest, ShortMidiEventsOutBecomePackets)
{
    SetUp48k();
    mProduct.mEchoEvents = {
        EngineEvent{EngineEvent::kShortMidi, 9, 0x90, 60, 100, {1, 2, 3, 4, 5}},
        EngineEvent{EngineEvent::kShortMidiAlternate, 0, 0x80, 61, 0, {}},
        EngineEvent{EngineEvent::kEmpty, 0, 0xB0, 1, 2, {}},
        EngineEvent{EngineEvent::kShortMidi, 0, 0xE0, 0, 64, {}},
    };
    OutputMidiPort port{1234, 0, nullptr};
    OutputMidiPort* ports[1] = {&port};
    Block block(48);
    block.mData.mMidiOutputPorts = ports;
    block.mData.mNumMidiOutputPorts = 1;
    mAdapter->ClearEventQueues();
    mAdapter->Process(&block.mData);

    ASSERT_EQ(2u, block.mData.mNumOutputMidiEvents);
    const MIDIPacket* packets = block.mData.mOutputMidiEvents;
    ASSERT_NE(nullptr, packets);
    const MIDIPacket expected[] = {{0x90, 60, 100, 0, 0, 3, 0}, {0xE0, 0, 64, 0, 0, 3, 0}};
    for (size_t p = 0; p < 2; ++p)
        EXPECT_EQ(0, std::memcmp(&expected[p], &packets[p], sizeof(MIDIPacket))) << p;
    EXPECT_EQ(1234u, port.mNumPackets) << "no extra ports: the caller's port record is not written";

    // A full event list still gives at most 256 packets.
    mProduct.mEchoEvents.assign(300, EngineEvent{EngineEvent::kShortMidi, 0, 0x90, 1, 1, {}});
    mAdapter->ClearEventQueues();
    mAdapter->Process(&block.mData);
    EXPECT_EQ(256u, block.mData.mNumOutputMidiEvents);
}

TEST_F(DsplibProcessorTest, ToolTipRequestGoesOutAloneBeforeTheProductsPackets)
{
    const char feedback[4] = {};
    ASSERT_TRUE(mProduct.mOutputs.AddDataPacket(13843, sizeof(feedback), feedback));

    EXPECT_TRUE(mAdapter->SetParamValue(13879, 3.0f));
    EXPECT_TRUE(mAdapter->SetParamValue(13879, 5.7f)) << "a second request overwrites the first";
    ParameterPacket* list = nullptr;
    int32_t count = -1;
    ASSERT_TRUE(mAdapter->PopOutputDataPackets(&list, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(13880u, list[0].mId);
    EXPECT_EQ(256u, list[0].mSize);
    EXPECT_STREQ("Tip 5", static_cast<const char*>(list[0].mData));

    ASSERT_TRUE(mAdapter->PopOutputDataPackets(&list, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(13843u, list[0].mId);
    EXPECT_FALSE(mAdapter->PopOutputDataPackets(&list, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, list);

    // Out of range: answered true, nothing pending.
    EXPECT_TRUE(mAdapter->SetParamValue(13879, 13881.0f));
    EXPECT_FALSE(mAdapter->PopOutputDataPackets(&list, &count));
}

TEST_F(DsplibProcessorTest, OutputParameterChangesAreHandedOutOnce)
{
    ASSERT_TRUE(mProduct.mOutputs.AddOutputParameterChange(13767, 1.0f));
    ParameterChange* list = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(mAdapter->PopOutputParamChanges(&list, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(13767u, list[0].mId);
    EXPECT_EQ(1.0f, list[0].mValue);
    EXPECT_FALSE(mAdapter->PopOutputParamChanges(&list, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, list);

    MIDIPacket* midi = nullptr;
    EXPECT_FALSE(mAdapter->PopOutputMidiEvents(&midi, &count));
}

TEST_F(DsplibProcessorTest, ParameterInformationOfProductAndSpecialIds)
{
    const struct
    {
        uint32_t mId;
        bool mResult;
        const char* mName;
        uint32_t mKind;
        uint64_t mDataSize;
    } cases[] = {
        {0, true, "Param0", kValueParameter, 0},
        {13878, true, "Param13878", kValueParameter, 0},
        {FakeProduct::kDataId, true, "Param5", kDataParameter, 4},
        {13879, true, "ToolTipUpdate", kValueParameter, 0},
        {13880, true, "ToolTipText", kDataParameter, 256},
        {13881, false, "", kValueParameter, 0},
        {FakeProduct::kNamelessId, false, "", kValueParameter, 0},
    };
    for (const auto& c : cases)
    {
        ParamInfo info{};
        info.mCaller260 = 1.0f;
        info.mKind = kValueParameter;
        EXPECT_EQ(c.mResult, mAdapter->GetParamInfo(c.mId, &info)) << c.mId;
        EXPECT_STREQ(c.mName, info.mName) << c.mId;
        EXPECT_EQ(c.mKind, info.mKind) << c.mId;
        EXPECT_EQ(c.mDataSize, info.mDataSize) << c.mId;
        EXPECT_EQ(1.0f, info.mCaller260) << "caller's fields untouched";
    }

    ParamInfo info{};
    uint32_t id = 0;
    EXPECT_TRUE(mAdapter->GetParamInfoByIndex(13880, &id, &info));
    EXPECT_EQ(13880u, id);
    EXPECT_STREQ("ToolTipText", info.mName);
    id = 7;
    EXPECT_FALSE(mAdapter->GetParamInfoByIndex(13881, &id, &info));
    EXPECT_EQ(7u, id);
}

TEST_F(DsplibProcessorTest, OverlongNameFailsWithAWarningThroughTheHandler)
{
    ParamInfo info{};
    EXPECT_FALSE(mAdapter->GetParamInfo(FakeProduct::kLongNameId, &info)) << "no handler: warning dropped";

    RecordingHandler handler;
    mAdapter->Init(&handler, nullptr, 0);
    EXPECT_FALSE(mAdapter->GetParamInfo(FakeProduct::kLongNameId, &info));
    ASSERT_EQ(1u, handler.mTexts.size());
    EXPECT_EQ(IProcessorHandler::kWarningType, handler.mTypes[0]);
    EXPECT_EQ("Param name too long: (300 chars instead of 256) : " + std::string(255, 'n'), handler.mTexts[0]);
}

TEST_F(DsplibProcessorTest, ParameterValuesThroughTheAdapter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(mAdapter->SetParamValue(12, 0.3f));
    EXPECT_EQ(0.3f, mProduct.mValues[12]);
    EXPECT_FALSE(mAdapter->SetParamValue(3, 0.5f)) << "the product's own answer";
    EXPECT_FALSE(mAdapter->SetParamValue(13880, 0.5f));
    EXPECT_FALSE(mAdapter->SetParamValue(20000, 0.5f));
    mProduct.mValues[13] = -1.0f;
    mProduct.mValues[14] = nan;

    const struct
    {
        uint32_t mId;
        float mCallerValue;
        bool mResult;
        float mValue;
    } cases[] = {
        {12, 9.0f, true, 0.3f},      {13, 9.0f, false, -1.0f},   {13879, 0.7f, true, 0.7f},
        {13880, 0.2f, true, 0.2f},   {13880, -1.0f, false, -1.0f}, {50000, 0.4f, true, 0.4f},
    };
    for (const auto& c : cases)
    {
        float value = c.mCallerValue;
        EXPECT_EQ(c.mResult, mAdapter->GetParamValue(c.mId, &value)) << c.mId;
        EXPECT_EQ(c.mValue, value) << c.mId;
    }
    float value = 0.0f;
    EXPECT_FALSE(mAdapter->GetParamValue(14, &value));
    EXPECT_TRUE(std::isnan(value));
}

TEST_F(DsplibProcessorTest, ParameterDataThroughTheAdapter)
{
    char buffer[8] = {};
    uint32_t size = sizeof(buffer);
    EXPECT_FALSE(mAdapter->GetParamData(0, buffer, &size));
    EXPECT_EQ(0u, size);

    size = 2;
    EXPECT_FALSE(mAdapter->GetParamData(FakeProduct::kDataId, buffer, &size));
    EXPECT_EQ(4u, size) << "a too small buffer learns the size";
    EXPECT_EQ('\0', buffer[0]);
    size = sizeof(buffer);
    EXPECT_TRUE(mAdapter->GetParamData(FakeProduct::kDataId, buffer, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, std::memcmp("abcd", buffer, 4));

    size = 99;
    EXPECT_TRUE(mAdapter->GetParamData(13880, buffer, &size));
    EXPECT_FALSE(mAdapter->GetParamData(13879, buffer, &size));
    EXPECT_FALSE(mAdapter->GetParamData(13881, buffer, &size));
    EXPECT_EQ(99u, size);

    size = 3;
    EXPECT_TRUE(mAdapter->SetParamData(FakeProduct::kDataTakingId, "xyz", &size));
    EXPECT_FALSE(mAdapter->SetParamData(11, "xyz", &size));
    EXPECT_TRUE(mAdapter->SetParamData(13880, "xyz", &size));
    EXPECT_FALSE(mAdapter->SetParamData(13879, "xyz", &size));
    EXPECT_FALSE(mAdapter->SetParamData(13881, "xyz", &size));
    EXPECT_EQ((std::vector<uint32_t>{3, 3}), mProduct.mDataSizes) << "only product ids reach the product";
}

TEST_F(DsplibProcessorTest, LoadingTerminationAndOlderProcessSlots)
{
    EXPECT_FALSE(mAdapter->IsLoading());
    mProduct.mLoading = true;
    EXPECT_TRUE(mAdapter->IsLoading());
    mAdapter->ApplyPendingLoads();
    EXPECT_EQ(1, mProduct.mApplyCount);
    EXPECT_TRUE(mAdapter->Terminate());
    EXPECT_EQ(1, mProduct.mTerminateCount);

    SetUp48k();
    Block block(48, 0.5f);
    EXPECT_FALSE(mAdapter->ProcessV6(&block.mData));
    EXPECT_FALSE(mAdapter->ProcessV4(&block.mData));
    EXPECT_TRUE(block.AllEqual(0.5f)) << "older process slots leave the outputs untouched";
}
