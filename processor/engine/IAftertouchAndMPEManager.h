#pragma once
// Pitch bend, channel pressure, polyphonic key pressure and the MPE
// per-channel controls turned into smoothed per-voice values: a bend offset in
// semitones, a pressure and a slide per voice. Every change ramps to its
// target in 40 ms whatever its size, advanced once per block. In MPE mode each
// channel carries its own bend, pressure and slide. The owner implements the
// five voice operations. Audio thread only.

#include "dsp/Smoother.h"
#include "processorsdk/EngineContext.h"

#include <array>
#include <cstdint>

namespace Orvanta::engine
{

// A slew-rate smoother that knows which voice or channel it serves.
class IndexedSmoother : public dsp::SmootherSRL
{
public:
    IndexedSmoother()
        : SmootherSRL(0.04f)
    {
    }
    uint32_t mIndex = 0;
};

// A small fixed list of voice indices.
struct VoiceIndexList
{
    static constexpr uint32_t kCapacity = 32;

    uint32_t mCount = 0;
    std::array<uint8_t, kCapacity> mVoices{};

    void Clear() { mCount = 0; }
    bool Contains(uint8_t voice) const;
    // False when full.
    bool Append(uint8_t voice);
    // False when absent.
    bool Remove(uint8_t voice);
    const uint8_t* begin() const { return mVoices.data(); }
    const uint8_t* end() const { return mVoices.data() + mCount; }
};

class IAftertouchAndMPEManager
{
public:
    static constexpr uint32_t kChannelCount = 16;
    static constexpr uint32_t kVoiceCount = 16;
    static constexpr float kRampTime = 0.04f;

    // What a voice start receives of its channel and of the global controls.
    struct ChannelValues
    {
        float mChannelBend = 0.0f;
        float mChannelPressure = 0.0f;
        float mChannelSlide = 0.0f;
        float mGlobalBend = 0.0f;
        float mGlobalSlide = 0.0f;
    };

    IAftertouchAndMPEManager();
    virtual ~IAftertouchAndMPEManager() = default;

    // Owner operations.
    virtual void OnPressurePending(bool pending) = 0;
    // Appends every active voice playing note on channel.
    virtual void FindNoteVoices(uint8_t note, uint8_t channel, VoiceIndexList& out) = 0;
    virtual void SetVoicePressure(uint32_t voice, float value) = 0;
    virtual void SetChannelPressure(float value) = 0;
    virtual void SetVoiceSlide(uint32_t voice, float value) = 0;

    // The smoothers advance once per block of blockSize samples.
    void SetRampTiming(float sampleRate, uint32_t blockSize);

    // Clears every per-channel state, then stores the mode.
    void SetMpe(bool on);
    bool IsMpe() const { return mMpe != 0; }

    // Targets (constant-time ramps unless said otherwise); channels past 15
    // are refused.
    void SetGlobalBendTarget(float semitones);
    void SetChannelPressureTarget(float value);
    void SetChannelBendTarget(uint32_t channel, float semitones);
    // Jumps: the channel's voices get the new pressure at once.
    void SetChannelPressureMpe(uint32_t channel, float value);
    void SetChannelSlideTarget(uint32_t channel, float value);
    void SetGlobalSlide(float value);

    // Once per block before the note events: polyphonic key pressure.
    void HandlePolyPressure(const Processor::EngineEventList& events);
    // A voice starts on channel (both below 16, else refused).
    void StartChannelVoice(uint32_t channel, uint32_t voice, bool legato, const ChannelValues& values);
    // Once per block after the note events, over the active voices.
    void UpdateChannels(const uint32_t* activeVoices, uint32_t count);
    // The voice leaves its channel's list.
    void RemoveVoice(uint32_t voice);

    // Per-voice bend offset in semitones, 0 past the last voice.
    float GetVoiceBend(uint32_t voice) const { return voice < kVoiceCount ? mVoiceBend[voice] : 0.0f; }
    const VoiceIndexList& GetChannelVoices(uint32_t channel) const { return mChannelVoices[channel]; }
    bool IsChannelUsed(uint32_t channel) const { return channel < kChannelCount && mChannelUsed[channel] != 0; }
    const dsp::SmootherSRL& GetGlobalBend() const { return mBend; }
    const dsp::SmootherSRL& GetChannelPressure() const { return mPressure; }
    const IndexedSmoother& GetChannelBend(uint32_t channel) const { return mChannelBend[channel]; }
    const IndexedSmoother& GetPolyPressure(uint32_t index) const { return mPolyPressure[index]; }
    const IndexedSmoother& GetChannelSlide(uint32_t channel) const { return mChannelSlide[channel]; }
    float GetGlobalSlide() const { return mGlobalSlide; }
    bool IsPressurePending() const { return mPressurePending != 0; }

private:
    // New target reached in 40 ms from the current value.
    void RampTo(dsp::SmootherSRL& smoother, float target) const;
    // Advances one step; true when the smoother was moving.
    static bool Advance(dsp::SmootherSRL& smoother);
    void Prepare(dsp::SmootherSRL& smoother) const;

    std::array<VoiceIndexList, kChannelCount> mChannelVoices{};
    uint8_t mMpe = 0;
    std::array<uint8_t, kChannelCount> mChannelUsed{};
    dsp::SmootherSRL mPressure;
    std::array<IndexedSmoother, kChannelCount> mPolyPressure{};
    uint8_t mPressurePending = 0;
    float mGlobalSlide = 0.0f;
    std::array<IndexedSmoother, kChannelCount> mChannelSlide{};
    dsp::SmootherSRL mBend;
    std::array<IndexedSmoother, kChannelCount> mChannelBend{};
    std::array<float, kVoiceCount> mVoiceBend{};
    float mSampleRate = 44100.0f;
    uint32_t mBlockSize = 1;
};

} // namespace Orvanta::engine
