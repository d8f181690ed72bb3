#pragma once
// Owns the two SFZ engine instances of the instrument (engine 0 for the first
// oscillator, engine 1 for the second), loads the instrument chosen for each
// on its own worker thread, and forwards voice starts, releases and ends.

#include "platform/sfzengine/SfzEngine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Orvanta::Processor
{

class SFZMaster
{
public:
    static constexpr uint32_t kEngineCount = 2;
    static constexpr uint32_t kVoiceCapacity = 16;
    // Room kept for paths, so that setting one up to the system's path limit never allocates.
    static constexpr uint32_t kPathCapacity = 4096;

    // Load states of an engine.
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kRequested = 1;
    static constexpr int32_t kLoading = 2;
    static constexpr int32_t kDone = 3;

    // Creates both engine instances and starts the loader; throws
    // std::system_error when the loader thread cannot start.
    explicit SFZMaster(std::string name);
    virtual ~SFZMaster();
    virtual void StartVoice(uint32_t voice, uint8_t note0, uint8_t note1, uint8_t velocity, uint8_t skip);
    virtual void ReleaseVoice(uint32_t voice);
    virtual void EndVoice(uint32_t voice);

    SFZMaster(const SFZMaster&) = delete;
    SFZMaster& operator=(const SFZMaster&) = delete;

    // Audio thread, from the data-parameter handler.
    bool SetPath(uint32_t engine, const uint8_t* path, uint32_t length);
    // Ends every active voice on both instances at once.
    void ResetVoices();
    // Between blocks: turns pending paths into requests and finished loads into ready engines.
    void ApplyPendingLoads();

    SfzEngine::SFZPlayerV31* GetEngine(uint32_t engine) const { return mEngines[engine]; }
    bool IsLoaded(uint32_t engine) const { return mLoaded[engine].load() != 0; }
    int32_t GetLoadState(uint32_t engine) const { return mLoadState[engine].load(); }
    bool IsPathPending(uint32_t engine) const { return mPathPending[engine] != 0; }
    // Loaded, idle and nothing pending: voices start and players render.
    bool IsEngineReady(uint32_t engine) const
    {
        return IsLoaded(engine) && GetLoadState(engine) == kIdle && !IsPathPending(engine);
    }
    const std::string& GetName() const { return mName; }
    uint32_t GetVoiceCapacity() const { return mVoiceCapacity; }
    const std::vector<uint32_t>& GetActiveVoices() const { return mActiveVoices; }

private:
    void RunWorker();
    bool IsActive(uint32_t voice) const;

    std::string mName;
    uint32_t mVoiceCapacity = kVoiceCapacity;
    std::array<SfzEngine::SFZPlayerV31*, kEngineCount> mEngines{};
    std::array<std::atomic<uint8_t>, kEngineCount> mLoaded{};
    std::vector<uint32_t> mActiveVoices;
    std::array<std::atomic<int32_t>, kEngineCount> mLoadState{};
    std::array<uint8_t, kEngineCount> mPathPending{};
    std::array<std::vector<uint8_t>, kEngineCount> mRequestPath;
    std::array<std::vector<uint8_t>, kEngineCount> mCurrentPath;
    std::string mScratchPath;
    std::atomic<uint8_t> mStop{0};
    std::thread mWorker;
};

} // namespace Orvanta::Processor
