#pragma once
// One instance of the SFZ engine: holds one instrument at a time and plays
// it as numbered voices, each of which may sound several regions at once.

#include "platform/sfzengine/SfzLayer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvanta::SfzEngine
{

class SfzInstrument;

// Called on every thread an instance starts: phase 0 when it begins, 1 when it ends.
using ThreadCallback = void (*)(int32_t phase, void* user);

class SFZPlayerV31
{
public:
    static constexpr uint32_t kControllerCount = 2048;
    static constexpr uint32_t kSustainController = 64;
    // Start point of the next voice between the region's offset and end, 0..1.
    static constexpr uint32_t kStartOffsetController = 257;
    // Low-pass cut-off, 0..1 over 120 semitones above 20 Hz (the top is open).
    static constexpr uint32_t kCutoffController = 258;
    static constexpr uint32_t kResonanceController = 259;
    static constexpr uint32_t kTremoloAmountController = 260;
    static constexpr uint32_t kTremoloRateController = 261;

    // Voice ids are 0 .. voiceCount - 1; each voice sounds at most
    // layersPerVoice regions at once. Renders take blocks of any length, so
    // the block size is not kept. Starts the instance's service thread
    // (throws std::system_error when it cannot).
    SFZPlayerV31(uint32_t voiceCount, uint32_t blockSize, uint32_t layersPerVoice);
    ~SFZPlayerV31();
    SFZPlayerV31(const SFZPlayerV31&) = delete;
    SFZPlayerV31& operator=(const SFZPlayerV31&) = delete;

    static void SetThreadCallback(ThreadCallback callback, void* user);

    void SetDSPSettings(double sampleRate);
    // Drops the present instrument, then loads path on the calling thread.
    bool Load(const char* path);
    bool HasInstrument() const { return mInstrument.load() != nullptr; }

    // Voice operations: audio thread; they neither allocate nor lock.
    void StartVoice(uint32_t id, uint8_t note, uint8_t velocity);
    void NoteOff(uint32_t id);
    void EndVoice(uint32_t id);
    bool IsVoiceFree(uint32_t id);
    // id -1 sets the value on every voice.
    void SetController(int32_t id, uint32_t number, float value);
    void SetVoicePitch(uint32_t id, float cents);
    bool RenderVoice(uint32_t id, float** buffers, uint32_t frames);

    // The last values a voice was given (0 for an unknown voice or number).
    float GetController(uint32_t id, uint32_t number) const
    {
        return id < mVoiceCount && number < kControllerCount ? mVoices[id].mControllers[number] : 0.0f;
    }
    float GetVoicePitch(uint32_t id) const { return id < mVoiceCount ? mVoices[id].mPitchCents : 0.0f; }

private:
    struct Voice
    {
        float* mControllers = nullptr;
        SfzLayer* mLayers = nullptr;
        float mPitchCents = 0.0f;
        float mTremoloPhase = 0.0f;
        uint8_t mNote = 0;
        uint8_t mVelocity = 0;
        bool mHeld = false;
        bool mReleasePending = false;
    };

    // Marks an audio-thread call in progress, so that a load never frees the
    // instrument under it.
    class InstrumentUse
    {
    public:
        explicit InstrumentUse(SFZPlayerV31& player);
        ~InstrumentUse() { mUsers.fetch_sub(1); }
        InstrumentUse(const InstrumentUse&) = delete;
        InstrumentUse& operator=(const InstrumentUse&) = delete;
        SfzInstrument* Get() const { return mInstrument; }

    private:
        std::atomic<uint32_t>& mUsers;
        SfzInstrument* mInstrument;
    };

    void TriggerRegions(SfzInstrument& instrument, Voice& voice, bool release, float startFraction);
    void ReleaseHeldVoice(SfzInstrument& instrument, Voice& voice);
    void CutGroup(int64_t group, uint64_t generation);
    static void NotifyThread(int32_t phase);

    uint32_t mVoiceCount;
    uint32_t mLayersPerVoice;
    std::vector<Voice> mVoices;
    std::vector<SfzLayer> mLayers;
    std::vector<float> mControllers;
    std::atomic<double> mSampleRate{44100.0};

    std::atomic<SfzInstrument*> mInstrument{nullptr};
    std::atomic<uint32_t> mUsers{0};
    std::mutex mLoadMutex;
    uint64_t mGeneration = 0;

    std::mutex mServiceMutex;
    std::condition_variable mServiceWake;
    bool mServiceStop = false;
    std::thread mServiceThread;
};

} // namespace Orvanta::SfzEngine
