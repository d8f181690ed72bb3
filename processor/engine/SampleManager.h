#pragma once
// Slots of decoded samples loaded by path on the resource worker: the audio
// side requests paths, queues loads and installs finished samples without
// locks or file work; two slots asking for one path share one decode.
#include "dsp/SampleData.h"
#include "processorsdk/resources/ResourceManager.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Orvanta::engine
{

template <typename T, uint32_t SlotCount, int Variant>
class SampleManager
{
public:
    // Longest path in bytes (UTF-8, without the terminator).
    static constexpr uint32_t kMaxPathBytes = 1023;

    enum class LoadStatus : int32_t
    {
        kNone = 0,
        kLoaded,
        kFailed,
    };

    SampleManager();
    ~SampleManager();
    SampleManager(const SampleManager&) = delete;
    SampleManager& operator=(const SampleManager&) = delete;

    // Audio side. False for a slot out of range or a path that is too long.
    bool SetSamplePath(uint32_t slot, std::string_view path);
    void SetLengthLimit(uint32_t slot, int32_t milliseconds);
    void RunAudioQueue() { mResources.RunAudioQueue(); }
    void RequestPass();
    bool IsLoading() const;
    // The slots installed since the last call, each once.
    uint32_t TakeChangedSlots(std::array<uint32_t, SlotCount>& slots);
    const std::shared_ptr<T>& GetSample(uint32_t slot) const { return mSlots[slot].mCurrent; }
    LoadStatus GetLoadStatus(uint32_t slot) const { return mSlots[slot].mStatus.load(); }

    void Stop() { mResources.Stop(); }

private:
    struct Path
    {
        std::array<char, kMaxPathBytes + 1> mBytes{};
        uint32_t mLength = 0;
        std::string_view View() const { return {mBytes.data(), mLength}; }
        void Assign(std::string_view text)
        {
            mLength = static_cast<uint32_t>(text.size());
            std::copy(text.begin(), text.end(), mBytes.begin());
            mBytes[mLength] = 0;
        }
    };

    struct Slot
    {
        std::shared_ptr<T> mCurrent;
        Path mCurrentPath;
        Path mRequestedPath;
        Path mLoadPath; // read by the worker while the loading flag is 1
        std::atomic<int32_t> mLoading{0};
        std::atomic<LoadStatus> mStatus{LoadStatus::kNone};
        bool mInFlight = false;
        uint32_t mFollow = 0;
        std::atomic<int32_t> mLengthLimitMs{0};
    };

    using Manager = dsp::ResourceManager<64, SlotCount>;

    void Install(uint32_t slot, std::shared_ptr<T> sample);
    void InstallLoaded(uint32_t slot, std::shared_ptr<T> sample);
    void LoadFailed(uint32_t slot);
    void RepointFollowers(uint32_t slot);
    void LoadSlot(uint32_t slot);
    void PushAudioWaiting(typename Manager::Closure closure);

    std::array<Slot, SlotCount> mSlots;
    std::bitset<SlotCount> mPending;
    bool mPendingFlag = false;
    std::array<uint32_t, SlotCount> mChanged{};
    uint32_t mChangedCount = 0;
    std::vector<std::shared_ptr<T>> mRetired;
    Manager mResources;
};

using SampleDataManager = SampleManager<dsp::SampleData, 13, 0>;

extern template class SampleManager<dsp::SampleData, 13, 0>;

} // namespace Orvanta::engine
