#include "integration/HostedProcessor.h"

#include "integration/BlockingCallCounter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace Orvanta::Processor;

namespace ProcessorTest
{

namespace
{

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;

// Denormal results flushed for the scope of one block, as the caller does.
class FlushDenormals
{
public:
    FlushDenormals()
        : mSaved(_mm_getcsr())
    {
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~FlushDenormals() { _mm_setcsr(mSaved); }

private:
    uint32_t mSaved;
};

} // namespace

template <typename Call>
auto HostedProcessor::Counted(Call&& call)
{
    if (!mCount)
        return call();
    BlockingCallCounter blocking;
    AllocationCounter allocations;
    auto result = call();
    mAllocations += allocations.Count();
    if (blocking.Count() > 0 && mBlockingCalls == 0)
        mFirstBlockingCall = blocking.First();
    mBlockingCalls += blocking.Count();
    return result;
}

HostedProcessor::HostedProcessor(GetProcessorFactoryFunction getFactory)
{
    mFactory = getFactory();
    if (mFactory == nullptr)
    {
        ADD_FAILURE() << "no factory";
        return;
    }
    mProcessor = static_cast<IProcessor_V9*>(mFactory->CreateProcessor());
    if (mProcessor == nullptr)
    {
        ADD_FAILURE() << "no processor";
        return;
    }
    EXPECT_TRUE(mProcessor->Init(&mHandler, nullptr, 0));
    mPendingValues.reserve(4096);
    mPendingMidi.reserve(1024);
    mChanges.reserve(4096);
    mMidiOut.reserve(4096);
}

HostedProcessor::~HostedProcessor()
{
    if (mProcessor != nullptr)
    {
        mProcessor->Terminate();
        mProcessor->DeletingDestructor(1);
    }
    if (mFactory != nullptr)
        mFactory->DeletingDestructor(1);
}

const std::map<std::string, uint32_t>& HostedProcessor::Names()
{
    if (mIds.empty())
    {
        const uint32_t count = mProcessor->GetInfoV9()->mParameterNumber;
        for (uint32_t index = 0; index < count; ++index)
        {
            ParamInfo info{};
            info.mCaller260 = 1.0f;
            info.mKind = kValueParameter;
            uint32_t id = 0;
            if (mProcessor->GetParamInfoByIndex(index, &id, &info))
                mIds.emplace(info.mName, id);
        }
    }
    return mIds;
}

uint32_t HostedProcessor::Id(const std::string& name)
{
    const auto found = Names().find(name);
    if (found == mIds.end())
    {
        ADD_FAILURE() << "no parameter named " << name;
        return 0xFFFFFFFFu;
    }
    return found->second;
}

void HostedProcessor::SetUp(float sampleRate)
{
    mSampleRate = sampleRate;
    mBlockSize = mProcessor->GetBlockSize(sampleRate);
    mProcessor->GetInfoV9()->mBlockSize = mBlockSize;
    for (uint32_t c = 0; c < 4; ++c)
    {
        mChannels[c].assign(mBlockSize, 0.0f);
        mPointers[c] = mChannels[c].data();
    }
    const ProcessingSetup setup{sampleRate};
    EXPECT_TRUE(mProcessor->SetUpProcessing(&setup));
}

void HostedProcessor::Set(uint32_t id, float normalized)
{
    mPendingValues.emplace_back(id, normalized);
}

void HostedProcessor::Set(const std::string& name, float normalized)
{
    Set(Id(name), normalized);
}

void HostedProcessor::Midi(uint8_t status, uint8_t data1, uint8_t data2)
{
    mPendingMidi.push_back(MIDIPacket{status, data1, data2, 0, 0, 3, 0});
}

bool HostedProcessor::SetData(const std::string& name, const std::string& bytes)
{
    const uint32_t id = Id(name);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    return Counted([&] { return mProcessor->SetParamData(id, bytes.data(), &size); });
}

float HostedProcessor::Get(uint32_t id)
{
    float value = -1.0f;
    EXPECT_TRUE(mProcessor->GetParamValue(id, &value)) << id;
    return value;
}

void HostedProcessor::RunBlock()
{
    mData.mOffline = mOffline ? 1 : 0;
    mData.mTransportOffline = mData.mOffline;
    mData.mSampleRate = mSampleRate;
    mData.mTransportSampleRate = mSampleRate;
    mData.mTempo = 120.0f;
    mData.mTransportTempo = 120.0f;
    mData.mOutputs = mPointers;
    mData.mNumOutputs = 2;
    mData.mAuxOutputs = mPointers + 2;
    mData.mNumAuxOutputs = 2;
    mData.mNumFrames = mBlockSize;

    ParameterChange* changes = nullptr;
    ParameterPacket* packets = nullptr;
    MIDIPacket* midi = nullptr;
    int32_t changeCount = 0;
    int32_t packetCount = 0;
    int32_t midiCount = 0;
    {
        FlushDenormals flush;
        Counted([&] { return mProcessor->ClearEventQueues(); });
        for (const auto& [id, value] : mPendingValues)
            Counted([&] { return mProcessor->SetParamValue(id, value); });
        Counted([&] { return mProcessor->EndParameterChanges(); });
        for (const MIDIPacket& packet : mPendingMidi)
            Counted([&] { return mProcessor->PushMidiEvent(&packet); });
        Counted([&] { return mProcessor->Process(&mData); });
        if ((_mm_getcsr() & (kFlushToZero | kDenormalsAreZero)) != (kFlushToZero | kDenormalsAreZero))
            mFlushModeKept = false;
        Counted([&] { return mProcessor->PopOutputParamChanges(&changes, &changeCount); });
        Counted([&] { return mProcessor->PopOutputDataPackets(&packets, &packetCount); });
        Counted([&] { return mProcessor->PopOutputMidiEvents(&midi, &midiCount); });
        if (Counted([&] { return mProcessor->IsLoading(); }))
            Counted([&] {
                mProcessor->ApplyPendingLoads();
                return true;
            });
    }
    mPendingValues.clear();
    mPendingMidi.clear();
    mChanges.insert(mChanges.end(), changes, changes + std::max(changeCount, 0));
    for (int32_t p = 0; p < packetCount; ++p)
    {
        const auto* bytes = static_cast<const uint8_t*>(packets[p].mData);
        mPackets.push_back(Packet{packets[p].mId, std::vector<uint8_t>(bytes, bytes + packets[p].mSize)});
    }
    mMidiOut.insert(mMidiOut.end(), mData.mOutputMidiEvents, mData.mOutputMidiEvents + mData.mNumOutputMidiEvents);
    if (!mRecordAudio)
        return;
    for (uint32_t c = 0; c < 2; ++c)
        mRecorded[c].insert(mRecorded[c].end(), mChannels[c].begin(), mChannels[c].end());
}

void HostedProcessor::Render(uint32_t count)
{
    for (uint32_t b = 0; b < count; ++b)
        RunBlock();
}

bool HostedProcessor::WaitForLoads(double seconds)
{
    const bool record = mRecordAudio;
    mRecordAudio = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool loaded = false;
    while (std::chrono::steady_clock::now() < deadline)
    {
        RunBlock();
        if (!mProcessor->IsLoading())
        {
            loaded = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mRecordAudio = record;
    return loaded;
}

void HostedProcessor::ClearRecording()
{
    for (std::vector<float>& channel : mRecorded)
        channel.clear();
    mChanges.clear();
    mPackets.clear();
    mMidiOut.clear();
}

double EstimateFrequency(const float* samples, size_t count, double sampleRate, double minHz, double maxHz)
{
    const size_t minLag = static_cast<size_t>(sampleRate / maxHz);
    const size_t maxLag = static_cast<size_t>(sampleRate / minHz) + 1;
    if (count < 2 * maxLag + 2)
        return 0.0;
    const size_t window = count - maxLag - 1;
    std::vector<double> correlation(maxLag + 2, 0.0);
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double product = 0.0;
        double energyA = 0.0;
        double energyB = 0.0;
        for (size_t i = 0; i < window; ++i)
        {
            product += static_cast<double>(samples[i]) * samples[i + lag];
            energyA += static_cast<double>(samples[i]) * samples[i];
            energyB += static_cast<double>(samples[i + lag]) * samples[i + lag];
        }
        correlation[lag] = energyA > 0.0 && energyB > 0.0 ? product / std::sqrt(energyA * energyB) : 0.0;
    }
    const double best = *std::max_element(correlation.begin() + minLag, correlation.end());
    if (best < 0.5)
        return 0.0;
    // The first peak close to the best one: the period, not a multiple of it.
    for (size_t lag = minLag + 1; lag <= maxLag; ++lag)
    {
        const double a = correlation[lag - 1];
        const double b = correlation[lag];
        const double c = correlation[lag + 1];
        if (b >= a && b >= c && b >= 0.9 * best)
        {
            const double curvature = a - 2.0 * b + c;
            const double offset = curvature != 0.0 ? 0.5 * (a - c) / curvature : 0.0;
            return sampleRate / (static_cast<double>(lag) + offset);
        }
    }
    return 0.0;
}

float Peak(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

bool AllFinite(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return std::isfinite(sample); });
}

bool AnySubnormal(const std::vector<float>& samples)
{
    return std::any_of(samples.begin(), samples.end(),
                       [](float sample) { return std::fpclassify(sample) == FP_SUBNORMAL; });
}

} // namespace ProcessorTest
