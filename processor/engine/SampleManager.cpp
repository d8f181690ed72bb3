#include "engine/SampleManager.h"

#include "basictools/LogStatements.h"
#include "sndfile_wrapper.h"

#include <chrono>
#include <thread>

namespace Orvanta::engine
{

namespace
{
constexpr const char* kCategory = "audio_engine";
constexpr int kGetInstrumentCommand = 0x10D0;
} // namespace

template <typename T, uint32_t SlotCount, int Variant>
SampleManager<T, SlotCount, Variant>::SampleManager()
{
    mRetired.reserve(4 * SlotCount);
}

template <typename T, uint32_t SlotCount, int Variant>
SampleManager<T, SlotCount, Variant>::~SampleManager()
{
    mResources.Stop();
}

template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::SetLengthLimit(uint32_t slot, int32_t milliseconds)
{
    if (slot < SlotCount)
        mSlots[slot].mLengthLimitMs = milliseconds;
}

template <typename T, uint32_t SlotCount, int Variant>
bool SampleManager<T, SlotCount, Variant>::SetSamplePath(uint32_t slot, std::string_view path)
{
    if (slot >= SlotCount || path.size() > kMaxPathBytes)
        return false;
    Slot& self = mSlots[slot];
    if (path == self.mRequestedPath.View())
        return true;
    self.mRequestedPath.Assign(path);

    if (!path.empty())
    {
        for (uint32_t j = 0; j < SlotCount; ++j)
        {
            if (j == slot)
                continue;
            Slot& other = mSlots[j];
            if (!mPending[j] && other.mCurrentPath.View() == path)
            {
                if (other.mInFlight)
                {
                    self.mFollow = j + 1;
                    return true;
                }
                Install(slot, other.mCurrent);
                self.mCurrentPath.Assign(path);
                self.mFollow = other.mFollow;
                self.mStatus = other.mStatus.load();
                return true;
            }
            if (mPending[j] && other.mRequestedPath.View() == path)
            {
                mPending[slot] = false;
                self.mFollow = j + 1;
                return true;
            }
        }
    }
    mPending[slot] = true;
    self.mInFlight = true;
    self.mFollow = 0;
    mPendingFlag = true;
    RepointFollowers(slot);
    return true;
}

// The slots waiting for slot: the first loads its own request, the others wait for it.
template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::RepointFollowers(uint32_t slot)
{
    uint32_t leader = SlotCount;
    for (uint32_t k = 0; k < SlotCount; ++k)
    {
        if (k == slot || mSlots[k].mFollow != slot + 1)
            continue;
        if (leader == SlotCount)
        {
            leader = k;
            mPending[k] = true;
            mSlots[k].mInFlight = true;
            mSlots[k].mFollow = 0;
            mPendingFlag = true;
        }
        else
        {
            mSlots[k].mFollow = leader + 1;
        }
    }
}

template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::Install(uint32_t slot, std::shared_ptr<T> sample)
{
    mRetired.push_back(std::move(mSlots[slot].mCurrent));
    mSlots[slot].mCurrent = std::move(sample);
    for (uint32_t i = 0; i < mChangedCount; ++i)
        if (mChanged[i] == slot)
            return;
    mChanged[mChangedCount++] = slot;
}

template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::RequestPass()
{
    mRetired.clear();
    if (!mPendingFlag)
        return;
    mPendingFlag = false;
    for (uint32_t slot = 0; slot < SlotCount; ++slot)
    {
        if (!mPending[slot])
            continue;
        Slot& self = mSlots[slot];
        if (self.mLoading.load() == 1)
        {
            mPendingFlag = true;
            continue;
        }
        if (self.mRequestedPath.mLength == 0)
        {
            self.mCurrentPath.Assign({});
            Install(slot, nullptr);
            self.mLoading.exchange(0);
            self.mStatus = LoadStatus::kNone;
            mPending[slot] = false;
            self.mFollow = 0;
            self.mInFlight = false;
            continue;
        }
        self.mCurrentPath = self.mRequestedPath;
        self.mLoadPath = self.mRequestedPath;
        // The flag is raised before the push so a fast worker cannot clear it first.
        self.mLoading.exchange(1);
        if (!mResources.PushWorker([this, slot](bool cancelled) {
                if (!cancelled)
                    LoadSlot(slot);
            }))
        {
            self.mLoading.exchange(0);
            mPendingFlag = true;
            break;
        }
        mPending[slot] = false;
        self.mFollow = 0;
        // A request made while an older load ran was marked in flight then;
        // that load's arrival cleared the mark, so set it again for this one.
        self.mInFlight = true;
    }
}

template <typename T, uint32_t SlotCount, int Variant>
bool SampleManager<T, SlotCount, Variant>::IsLoading() const
{
    if (mPendingFlag)
        return true;
    for (const Slot& slot : mSlots)
        if (slot.mLoading.load() != 0)
            return true;
    return false;
}

template <typename T, uint32_t SlotCount, int Variant>
uint32_t SampleManager<T, SlotCount, Variant>::TakeChangedSlots(std::array<uint32_t, SlotCount>& slots)
{
    const uint32_t count = mChangedCount;
    std::copy(mChanged.begin(), mChanged.begin() + count, slots.begin());
    mChangedCount = 0;
    return count;
}

template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::InstallLoaded(uint32_t slot, std::shared_ptr<T> sample)
{
    if (slot >= SlotCount || !sample)
        return;
    Slot& self = mSlots[slot];
    Install(slot, sample);
    self.mInFlight = false;
    self.mLoading.exchange(0);
    self.mStatus = LoadStatus::kLoaded;
    for (uint32_t i = 0; i < SlotCount; ++i)
    {
        Slot& other = mSlots[i];
        if (i == slot || other.mFollow != slot + 1 || other.mRequestedPath.View() != self.mLoadPath.View())
            continue;
        other.mCurrentPath = self.mLoadPath;
        Install(i, sample);
        other.mFollow = 0;
        other.mStatus = LoadStatus::kLoaded;
    }
}

// A failed path is forgotten as the slot's current path, so a later request
// for it (on any slot) loads it again; the slots waiting for it retry it.
template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::LoadFailed(uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    Slot& self = mSlots[slot];
    self.mInFlight = false;
    self.mCurrentPath.Assign({});
    self.mLoading.exchange(0);
    RepointFollowers(slot);
}

template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::PushAudioWaiting(typename Manager::Closure closure)
{
    // The audio side drains its queue between blocks; wait for room.
    while (!mResources.PushAudio(std::move(closure)) && !mResources.IsStopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

template <typename T, uint32_t SlotCount, int Variant>
void SampleManager<T, SlotCount, Variant>::LoadSlot(uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    Slot& self = mSlots[slot];
    const std::string path(self.mLoadPath.View());
    const char* reason = nullptr;
    std::shared_ptr<T> sample;
    try
    {
        std::u16string widePath;
        SndfileWrapper file;
        if (!Utf8ToUtf16(path, widePath))
            reason = "path is not valid UTF-8";
        else if (!file.open_impl(widePath.c_str(), SndfileLibrary::Instance().mWideOpen) || !file.IsOpen())
            reason = "file not found, unreadable or not audio";
        else if (file.GetInfo().frames < 1)
            reason = "file has no frames";
        else if (file.GetInfo().channels != 1 && file.GetInfo().channels != 2)
            reason = "unsupported channel count";
        else
        {
            dsp::AlignedVector<float> left, right;
            const int32_t limit = std::max(self.mLengthLimitMs.load(), 0);
            file.ReadAllFrames(left, right, static_cast<uint64_t>(limit));
            typename T::InstrumentBlock instrument{};
            if (SndfileLibrary::Instance().mCommand)
                SndfileLibrary::Instance().mCommand(file.GetHandle(), kGetInstrumentCommand, instrument.data(),
                                                    static_cast<int>(instrument.size()));
            const float rate = static_cast<float>(file.GetInfo().samplerate);
            const float duration = (999.99994f / rate) * static_cast<float>(left.size());
            if (!(duration >= 1.0f))
                reason = "sample shorter than 1 ms";
            else if (file.GetInfo().channels == 1)
                sample = mResources.template Create<T>(std::move(left), rate, instrument);
            else
                sample = mResources.template Create<T>(std::move(left), std::move(right), rate, instrument);
        }
    }
    catch (const std::exception& error)
    {
        ORV_LOG(kCategory, CLog::kError, "Sample load failed: ", path, ": ", error.what());
        sample.reset();
        reason = "";
    }

    if (sample)
    {
        PushAudioWaiting([this, slot, sample = std::move(sample)](bool cancelled) mutable {
            if (!cancelled)
                InstallLoaded(slot, std::move(sample));
        });
        return;
    }
    if (reason != nullptr && *reason != 0)
        ORV_LOG(kCategory, CLog::kError, "Sample load failed: ", path, ": ", reason);
    self.mStatus = LoadStatus::kFailed;
    PushAudioWaiting([this, slot](bool cancelled) {
        if (!cancelled)
            LoadFailed(slot);
    });
}

template class SampleManager<dsp::SampleData, 13, 0>;

} // namespace Orvanta::engine
