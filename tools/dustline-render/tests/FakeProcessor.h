#pragma once
// A processor that records every call the host makes, in order, and writes a
// running sample count into its outputs.

#include "ScopedFlushDenormals.h"
#include "processorsdk/ProcessorBase.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace RenderHostTest
{

struct CallLog
{
    std::vector<std::string> mCalls;
    uint32_t mBlockSizeAtSetUp = 0;
    Orvanta::Processor::IProcessorHandler* mHandler = nullptr;

    // Calls from the first one that starts with prefix on.
    std::vector<std::string> From(const std::string& prefix) const
    {
        for (size_t i = 0; i < mCalls.size(); ++i)
            if (mCalls[i].rfind(prefix, 0) == 0)
                return {mCalls.begin() + static_cast<ptrdiff_t>(i), mCalls.end()};
        return {};
    }
};

struct FakeSettings
{
    std::vector<std::string> mNames{"Master Tune", "PresetLoading", "VST3_PitchBend", "Engine1_Variant_ModuleType",
                                    "Engine2_Variant_ModuleType", "Cutoff", "Engine1_Volume", "AmpEnvs_Sustain",
                                    "AmpEnvs_Release", "GlobalVCF_Cutoff", "OmbrelPlayMode"};
    uint32_t mLevel = 9;
    uint32_t mFirstId = 100; // ids differ from indices
    static constexpr int kAlwaysLoading = -1;
    int mLoadingPolls = 0; // IsLoading answers true this many times
};

class FakeProcessor final : public Orvanta::Processor::ProcessorBaseV7<Orvanta::Processor::IProcessor_V9>
{
    using ParameterChange = Orvanta::Processor::ParameterChange;
    using ParameterPacket = Orvanta::Processor::ParameterPacket;
    using MIDIPacket = Orvanta::Processor::MIDIPacket;

public:
    FakeProcessor(CallLog& log, FakeSettings settings)
        : ProcessorBaseV7(MakeInfo(settings.mLevel))
        , mLog(log)
        , mSettings(std::move(settings))
    {
    }
    ~FakeProcessor() override { mLog.mCalls.push_back("Destroy"); }

    bool OnInit() override
    {
        mLog.mHandler = GetHandler();
        return true;
    }
    bool OnTerminate() override { return Record("Terminate"); }

    uint32_t GetParameterCount() override { return static_cast<uint32_t>(mSettings.mNames.size()); }
    bool GetParamInfo(uint32_t id, Orvanta::Processor::ParamInfo* info) override
    {
        if (id < mSettings.mFirstId || id - mSettings.mFirstId >= mSettings.mNames.size())
            return false;
        std::snprintf(info->mName, sizeof(info->mName), "%s", mSettings.mNames[id - mSettings.mFirstId].c_str());
        return true;
    }
    bool GetParamInfoByIndex(uint32_t index, uint32_t* id, Orvanta::Processor::ParamInfo* info) override
    {
        *id = index + mSettings.mFirstId;
        return GetParamInfo(*id, info);
    }
    bool GetParamValue(uint32_t, float*) override { return false; }
    bool SetParamValue(uint32_t id, float value) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Set %u %.4f", id, static_cast<double>(value));
        return Record(text);
    }

    uint32_t GetBlockSize(float rate) override { return static_cast<uint32_t>(rate / 1000.0f); }
    bool SetUpProcessing(const Orvanta::Processor::ProcessingSetup* setup) override
    {
        mLog.mBlockSizeAtSetUp = GetInfoV6()->mBlockSize;
        char text[64];
        std::snprintf(text, sizeof(text), "SetUp %.0f", static_cast<double>(setup->mSampleRate));
        return Record(text);
    }

    bool ClearEventQueues() override { return Record("Clear"); }
    bool EndParameterChanges() override { return Record("EndChanges"); }
    bool PushMidiEvent(const MIDIPacket* packet) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Midi %02X %u %u at %d length %u", packet->mStatus, packet->mData1,
                      packet->mData2, packet->mSampleOffset, packet->mLength);
        return Record(text);
    }
    bool Process(Orvanta::Processor::EngineProcessData* data) override
    {
        char text[96];
        std::snprintf(text, sizeof(text), "Process %u%s offline %u", data->mNumFrames,
                      Orvanta::RenderHost::ScopedFlushDenormals::IsFlushing() ? " flushing" : "", data->mOffline);
        for (uint32_t i = 0; i < data->mNumFrames; ++i)
        {
            data->mOutputs[0][i] = static_cast<float>(mFrames + i);
            data->mOutputs[1][i] = -static_cast<float>(mFrames + i);
        }
        mFrames += data->mNumFrames;
        return Record(text);
    }
    bool ProcessV6(Orvanta::Processor::EngineProcessData*) override { return false; }
    bool PopOutputParamChanges(ParameterChange** list, int32_t* count) override
    {
        HandOutNothing(list, count);
        return Record("PopChanges");
    }
    bool PopOutputDataPackets(ParameterPacket** list, int32_t* count) override
    {
        HandOutNothing(list, count);
        return Record("PopPackets");
    }
    bool PopOutputMidiEvents(MIDIPacket** list, int32_t* count) override
    {
        HandOutNothing(list, count);
        return Record("PopMidi");
    }
    bool IsLoading() override
    {
        Record("IsLoading");
        if (mSettings.mLoadingPolls == FakeSettings::kAlwaysLoading)
            return true;
        if (mSettings.mLoadingPolls == 0)
            return false;
        --mSettings.mLoadingPolls;
        return true;
    }
    void ApplyPendingLoads() override { Record("ApplyLoads"); }
    Orvanta::Processor::Info_V6* GetInfoV9() override { return GetInfoV6(); }

private:
    static Orvanta::Processor::Info_V6* MakeInfo(uint32_t level)
    {
        auto* info = new Orvanta::Processor::Info_V6();
        info->mOutputChannels = 2;
        info->mAuxOutputChannels = 2;
        info->mBlockSize = 44;
        info->mVersion = level;
        info->mMinSampleRate = 44100.0f;
        info->mMaxSampleRate = 384000.0f;
        return info;
    }

    bool Record(const std::string& call)
    {
        mLog.mCalls.push_back(call);
        return true;
    }

    CallLog& mLog;
    FakeSettings mSettings;
    uint64_t mFrames = 0;
};

} // namespace RenderHostTest
