#pragma once
// The engine's two bounded output lists: parameter changes for the plug-in and
// data packets for the editor's displays. Fixed arrays, filled during a block
// and drained by the adapter after it; a full list drops and logs.

#include "processorsdk/ProcessorRecords.h"

#include <array>
#include <cstdint>

namespace Orvanta::Processor
{

// Logs the overflow line; out of line so that it names this class's source file.
void LogOutputPacketOverflow();

template <uint32_t ChangeCapacity, uint32_t PacketCapacity>
class OutputPacketManager
{
public:
    static constexpr uint32_t kChangeCapacity = ChangeCapacity;
    static constexpr uint32_t kPacketCapacity = PacketCapacity;

    OutputPacketManager() { Clear(); }

    // Every entry back to id -1, nothing queued.
    void Clear()
    {
        mChanges.fill(ParameterChange{kNoId, 0, 0.0f});
        mPackets.fill(ParameterPacket{kNoId, 0, 0, nullptr});
        mChangeCount = 0;
        mPacketCount = 0;
    }

    // While a preset loads, changes are refused without a log line.
    void SetPresetLoading(bool loading) { mPresetLoading = loading; }

    // Appends {id, 0, value}; false while a preset loads or when the list is full.
    bool AddOutputParameterChange(uint32_t id, float value)
    {
        if (mPresetLoading)
            return false;
        if (mChangeCount >= ChangeCapacity)
        {
            LogOutputPacketOverflow();
            return false;
        }
        mChanges[mChangeCount++] = ParameterChange{id, 0, value};
        return true;
    }

    // As AddOutputParameterChange, except that an id already queued takes the
    // new value in place: the plug-in only needs the latest value of each id.
    bool UpdateOutputParameterChange(uint32_t id, float value)
    {
        if (mPresetLoading)
            return false;
        for (uint64_t i = 0; i < mChangeCount; ++i)
            if (mChanges[i].mId == id)
            {
                mChanges[i].mValue = value;
                return true;
            }
        return AddOutputParameterChange(id, value);
    }

    // The bytes stay the caller's; they must live until the list is drained.
    bool AddDataPacket(uint32_t id, uint64_t size, const void* data)
    {
        if (mPacketCount >= PacketCapacity)
        {
            LogOutputPacketOverflow();
            return false;
        }
        mPackets[mPacketCount++] = ParameterPacket{id, 0, size, data};
        return true;
    }

    // The queued entries (null when none) and their count; the list is then empty.
    ParameterChange* DrainParameterChanges(int32_t& count)
    {
        count = static_cast<int32_t>(mChangeCount);
        mChangeCount = 0;
        return count > 0 ? mChanges.data() : nullptr;
    }
    ParameterPacket* DrainDataPackets(int32_t& count)
    {
        count = static_cast<int32_t>(mPacketCount);
        mPacketCount = 0;
        return count > 0 ? mPackets.data() : nullptr;
    }

    uint64_t GetParameterChangeCount() const { return mChangeCount; }
    uint64_t GetDataPacketCount() const { return mPacketCount; }
    const ParameterChange& GetParameterChange(uint32_t index) const { return mChanges[index]; }
    const ParameterPacket& GetDataPacket(uint32_t index) const { return mPackets[index]; }

private:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    std::array<ParameterChange, ChangeCapacity> mChanges;
    uint64_t mChangeCount = 0;
    std::array<ParameterPacket, PacketCapacity> mPackets;
    uint64_t mPacketCount = 0;
    bool mPresetLoading = false;
};

} // namespace Orvanta::Processor
