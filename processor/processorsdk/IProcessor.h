#pragma once
// The versioned processor interface. Each level appends operations to the
// table of the one before by single inheritance, so a caller written for level
// N uses the first slots of a newer processor unchanged. The comment of each
// operation gives its slot.
//
// The other compiler gives a virtual destructor one slot (13 here); g++ would
// give it two and shift every later slot. So the destructor slot is the
// explicit DeletingDestructor (flag bit 0 = free the memory) and the C++
// destructors of the interfaces are protected and non-virtual. Implementations
// may declare a virtual C++ destructor: its slots land after slot 38, outside
// the contract. bool results are one byte, non-zero = success.

#include "processorsdk/Info.h"
#include "processorsdk/IProcessorHandler.h"
#include "processorsdk/ProcessorRecords.h"

#include <cstdint>

namespace Orvanta::Processor
{

class IProcessor
{
public:
    virtual const InfoRecordV5* GetInfo() = 0;                                     // 0
    virtual bool ProcessV1(EngineProcessData* data) = 0;                           // 1
    virtual bool SetUpProcessing(const ProcessingSetup* setup) = 0;                // 2
    virtual bool Init(IProcessorHandler* handler, void* context, uint64_t size) = 0; // 3
    virtual bool Terminate() = 0;                                                  // 4
    virtual bool Reserved5() = 0;                                                  // 5
    virtual bool Reserved6() = 0;                                                  // 6
    virtual bool GetParamValue(uint32_t id, float* value) = 0;                     // 7
    virtual bool SetParamValue(uint32_t id, float value) = 0;                      // 8
    virtual bool GetParamData(uint32_t id, void* buffer, uint32_t* size) = 0;      // 9
    virtual bool SetParamData(uint32_t id, const void* data, uint32_t* size) = 0;  // 10
    virtual bool GetParamInfo(uint32_t id, ParamInfo* info) = 0;                   // 11
    virtual bool GetParamInfoByIndex(uint32_t index, uint32_t* id, ParamInfo* info) = 0; // 12
    virtual void DeletingDestructor(uint32_t flags) = 0;                           // 13

protected:
    ~IProcessor() = default;
};

class IProcessor_V2 : public IProcessor
{
public:
    virtual uint32_t GetInterfaceVersion() = 0;                                   // 14
    virtual uint32_t GetParameterCount() = 0;                                     // 15
    virtual bool ProcessV2(EngineProcessData* data) = 0;                          // 16
    virtual bool PushMidiEvent(const MIDIPacket* packet) = 0;                     // 17
    virtual bool OnInit() = 0;                                                    // 18
    virtual bool OnTerminate() = 0;                                               // 19
    virtual bool Reserved20() = 0;                                                // 20
    virtual bool ClearEventQueues() = 0;                                          // 21
    virtual bool EndParameterChanges() = 0;                                       // 22
    virtual bool PopOutputParamChanges(ParameterChange** list, int32_t* count) = 0; // 23
    virtual bool PopOutputDataPackets(ParameterPacket** list, int32_t* count) = 0;  // 24
    virtual bool PopOutputMidiEvents(MIDIPacket** list, int32_t* count) = 0;        // 25
    virtual uint32_t GetBlockSize(float sampleRate) = 0;                          // 26

protected:
    ~IProcessor_V2() = default;
};

class IProcessor_V3 : public IProcessor_V2
{
public:
    virtual bool ProcessV3(EngineProcessData* data) = 0; // 27

protected:
    ~IProcessor_V3() = default;
};

class IProcessor_V4 : public IProcessor_V3
{
public:
    virtual bool ProcessV4(EngineProcessData* data) = 0; // 28
    virtual uint32_t GetLatency() = 0;                   // 29

protected:
    ~IProcessor_V4() = default;
};

class IProcessor_V5 : public IProcessor_V4
{
public:
    virtual uint32_t GetProcessingLatency() = 0; // 30

protected:
    ~IProcessor_V5() = default;
};

class IProcessor_V6 : public IProcessor_V5
{
public:
    virtual bool ProcessV6(EngineProcessData* data) = 0; // 31
    virtual void Reserved32(uint64_t value) = 0;         // 32
    virtual void Reserved33(uint64_t value) = 0;         // 33
    virtual Info_V6* GetInfoV6() = 0;                    // 34

protected:
    ~IProcessor_V6() = default;
};

class IProcessor_V7 : public IProcessor_V6
{
public:
    virtual bool IsLoading() = 0;         // 35
    virtual void ApplyPendingLoads() = 0; // 36

protected:
    ~IProcessor_V7() = default;
};

class IProcessor_V8 : public IProcessor_V7
{
public:
    virtual bool Process(EngineProcessData* data) = 0; // 37

protected:
    ~IProcessor_V8() = default;
};

class IProcessor_V9 : public IProcessor_V8
{
public:
    virtual Info_V6* GetInfoV9() = 0; // 38

protected:
    ~IProcessor_V9() = default;
};

// The interface level of this library's processors.
inline constexpr uint32_t kProcessorInterfaceVersion = 9;

} // namespace Orvanta::Processor
