#pragma once
// The level-6 and level-7 processor bases: the leading 112 bytes of every
// processor object that the caller writes into, and the defaults of every
// operation the contract does not leave open. Templates over the interface
// level they implement, so that a level-9 processor still derives by single
// inheritance: ProcessorBaseV7<IProcessor_V9> : ProcessorBaseV6<IProcessor_V9>
// : IProcessor_V9.
//
// Left open (pure): SetUpProcessing, GetParamValue, SetParamValue,
// GetParamInfo, GetParamInfoByIndex, GetParameterCount, ProcessV6 and the
// level-8/9 operations.

#include "processorsdk/IProcessor.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace Orvanta::Processor
{

template <typename Interface>
    requires std::derived_from<Interface, IProcessor_V6>
class ProcessorBaseV6 : public Interface
{
public:
    // Takes ownership of the processor's information record (not null).
    explicit ProcessorBaseV6(Info_V6* info)
        : mInfo(info)
    {
        CheckLayout();
        mInfoV3 = {0, 2, 0, 2, 44, 3};
        mInfoV4 = {0, 2, 0, 2, 44, 4, 0, 0, {}};
        mInfoV5 = {0, 2, 0, 2, 44, 5, 0, 0, {}};
    }

    ProcessorBaseV6(const ProcessorBaseV6&) = delete;
    ProcessorBaseV6& operator=(const ProcessorBaseV6&) = delete;

    // Its table slots follow slot 38, outside the contract.
    virtual ~ProcessorBaseV6()
    {
        if (mInfo)
            mInfo->DeletingDestructor(1);
    }

    const InfoRecordV5* GetInfo() override { return mInfo->GetData(); }
    bool ProcessV1(EngineProcessData*) override { return false; }

    // Keeps the handler, writes the parameter count into every information
    // record and answers the product hook's result.
    bool Init(IProcessorHandler* handler, void*, uint64_t) override
    {
        mHandler = handler;
        const uint32_t count = this->GetParameterCount();
        mInfoV3.mParameterNumber = count;
        mInfoV4.mParameterNumber = count;
        mInfoV5.mParameterNumber = count;
        mInfo->mParameterNumber = count;
        return this->OnInit();
    }

    bool Terminate() override { return this->OnTerminate(); }
    bool Reserved5() override { return true; }
    bool Reserved6() override { return true; }
    bool GetParamData(uint32_t, void*, uint32_t*) override { return false; }
    bool SetParamData(uint32_t, const void*, uint32_t*) override { return false; }

    // Destroys the object and, with flag bit 0, frees memory obtained with new.
    void DeletingDestructor(uint32_t flags) override
    {
        void* memory = this;
        this->~ProcessorBaseV6();
        if (flags & 1u)
            ::operator delete(memory);
    }

    uint32_t GetInterfaceVersion() override { return mInfo->mVersion; }
    bool ProcessV2(EngineProcessData*) override { return false; }
    bool PushMidiEvent(const MIDIPacket*) override { return true; }
    bool OnInit() override { return true; }
    bool OnTerminate() override { return true; }
    bool Reserved20() override { return false; }
    bool ClearEventQueues() override { return true; }
    bool EndParameterChanges() override { return true; }

    bool PopOutputParamChanges(ParameterChange** list, int32_t* count) override
    {
        return HandOutNothing(list, count);
    }
    bool PopOutputDataPackets(ParameterPacket** list, int32_t* count) override
    {
        return HandOutNothing(list, count);
    }
    bool PopOutputMidiEvents(MIDIPacket** list, int32_t* count) override { return HandOutNothing(list, count); }

    uint32_t GetBlockSize(float) override { return mInfoV3.mBlockSize; }
    bool ProcessV3(EngineProcessData*) override { return false; }
    bool ProcessV4(EngineProcessData*) override { return false; }
    uint32_t GetLatency() override { return this->GetProcessingLatency() + mInfo->mBlockSize; }
    uint32_t GetProcessingLatency() override { return 0; }
    void Reserved32(uint64_t) override {}
    void Reserved33(uint64_t) override {}
    Info_V6* GetInfoV6() override { return mInfo; }

    IProcessorHandler* GetHandler() const { return mHandler; }

protected:
    template <typename T>
    static bool HandOutNothing(T** list, int32_t* count)
    {
        if (list)
            *list = nullptr;
        if (count)
            *count = 0;
        return true;
    }

    // The leading part of the object (offsets 8 to 111), written by the caller.
    InfoRecordV3 mInfoV3;
    IProcessorHandler* mHandler = nullptr;
    InfoRecordV5 mInfoV4;
    InfoRecordV5 mInfoV5;
    Info_V6* mInfo;

private:
    static void CheckLayout()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static_assert(sizeof(Interface) == 8, "an interface holds its table pointer only");
        static_assert(offsetof(ProcessorBaseV6, mInfoV3) == 8);
        static_assert(offsetof(ProcessorBaseV6, mHandler) == 32);
        static_assert(offsetof(ProcessorBaseV6, mInfoV4) == 40);
        static_assert(offsetof(ProcessorBaseV6, mInfoV5) == 72);
        static_assert(offsetof(ProcessorBaseV6, mInfo) == 104);
        static_assert(sizeof(ProcessorBaseV6) == 112);
#pragma GCC diagnostic pop
    }
};

template <typename Interface>
    requires std::derived_from<Interface, IProcessor_V7>
class ProcessorBaseV7 : public ProcessorBaseV6<Interface>
{
public:
    explicit ProcessorBaseV7(Info_V6* info)
        : ProcessorBaseV6<Interface>(info)
    {
    }

    bool IsLoading() override { return false; }
    void ApplyPendingLoads() override {}
};

} // namespace Orvanta::Processor
