#pragma once
// Reads an engine's wavetable file and prepares its frames for alias-free
// playback on a "WavetableLoader" thread. The processing thread hands a path
// over, later swaps the finished set in between blocks, and never waits,
// allocates or frees for it: the retired set is freed by the loader thread.
#include "processorsdk/wavetable/WavetableFrame.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Orvanta::dsp
{

class WavetableLoader
{
public:
    static constexpr uint32_t kMaxPathBytes = 256;
    static constexpr uint32_t kMaxFrames = 256;
    static constexpr uint32_t kDefaultFrameCount = 4;
    static constexpr uint32_t kPollMs = 10;

    WavetableLoader();
    ~WavetableLoader();
    WavetableLoader(const WavetableLoader&) = delete;
    WavetableLoader& operator=(const WavetableLoader&) = delete;

    // Processing thread. A path above 256 bytes is refused (length set to 256).
    bool SetPendingPath(const char* bytes, uint32_t& length);
    // Processing thread, between blocks: installs a finished load, calling
    // handOver(frames, count) for the oscillators, then hands a pending path
    // to the loader thread.
    template <typename HandOver>
    void InstallPending(HandOver&& handOver);
    bool IsBusy() const { return mRequestState.load() != 0 || mLoadInFlight; }

    const std::vector<WavetableFrame>& GetActiveFrames() const { return mActiveFrames; }
    // Whether the last finished load fell back to the default wavetable
    // because the file could not be used.
    bool LastLoadFailed() const { return mLastLoadFailed.load(); }

    // The four built-in frames (sine, triangle, falling ramp, square).
    static const std::vector<float>& DefaultWavetable();

private:
    void ThreadBody();
    void LoadRequested();
    bool ReadWavetableFile(std::vector<float>& buffer, uint32_t& frameCount);
    void ComputeBands(const float* source, uint32_t frameCount);
    static void ComputeBandRange(uint32_t first, uint32_t chunk, uint32_t frameCount, std::vector<WavetableFrame>& frames,
                                 const float* source);
    void Stop();

    std::string mThreadPath;
    std::vector<WavetableFrame> mWorkFrames;
    std::atomic<int32_t> mRequestState{0};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFreeRetired{false};
    std::atomic<bool> mWorkReady{false};
    std::atomic<bool> mLastLoadFailed{false};
    std::thread mThread;
    std::vector<WavetableFrame> mActiveFrames;
    bool mPathPending = false;
    bool mLoadInFlight = false;
    std::string mPendingPath;
};

template <typename HandOver>
void WavetableLoader::InstallPending(HandOver&& handOver)
{
    if (mLoadInFlight && mRequestState.load() == 0)
    {
        // A load that produced nothing usable keeps the current set.
        if (mWorkReady.load())
        {
            mActiveFrames.swap(mWorkFrames);
            mFreeRetired.exchange(!mWorkFrames.empty());
            handOver(static_cast<const WavetableFrame*>(mActiveFrames.data()),
                     static_cast<uint32_t>(mActiveFrames.size()));
        }
        mLoadInFlight = false;
    }
    if (mPathPending && !mLoadInFlight && mRequestState.load() == 0)
    {
        mPathPending = false;
        mThreadPath.assign(mPendingPath);
        mRequestState.exchange(1);
        mLoadInFlight = true;
    }
}

} // namespace Orvanta::dsp
