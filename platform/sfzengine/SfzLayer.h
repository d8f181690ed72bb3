#pragma once
// One sounding region inside a voice: reads its sample at the pitch of the
// voice's key with linear interpolation, loops, shapes it with its amplitude
// envelope and a low-pass filter, and adds it panned into the voice's output.

#include "platform/sfzengine/SfzEnvelope.h"
#include "platform/sfzengine/SfzRegion.h"

#include <cstdint>

namespace Orvanta::SfzEngine
{

// Values of the owning voice that hold for one rendered block.
struct LayerBlockSettings
{
    // Multiplies the region's own playback step (the voice's pitch bend).
    float mPitchRatio = 1.0f;
    // Low-pass coefficients; mFilterOn false leaves the signal as it is.
    bool mFilterOn = false;
    float mFilterG = 0.0f;
    float mFilterK = 2.0f;
    // 1 / (1 + g (g + k)).
    float mFilterNorm = 1.0f;
};

class SfzLayer
{
public:
    // The fade of a layer cut by another region's group.
    static constexpr float kFastReleaseSeconds = 0.006f;
    // Frames read per output frame at most.
    static constexpr double kMaxStep = 1.0e6;

    // startFraction (0..1) moves the start point between the region's offset
    // and its end; a one-shot layer ignores note-off.
    void Start(const SfzRegion& region, uint8_t key, uint8_t velocity, float startFraction, double sampleRate,
               bool oneShot, uint64_t generation);
    // Note-off: the envelope's release, and a sustain loop let go.
    void Release();
    void FastRelease() { mEnvelope.Release(kFastReleaseSeconds); }
    void Stop() { mActive = false; }

    bool IsActiveIn(uint64_t generation) const { return mActive && mGeneration == generation; }
    int64_t GetOffBy() const { return mOffBy; }

    // Adds frames into left and right.
    void Render(float* left, float* right, uint32_t frames, const LayerBlockSettings& settings);

private:
    static float Read(const float* channel, int64_t index, int64_t next, float fraction)
    {
        const float a = channel[index];
        const float b = next >= 0 ? channel[next] : 0.0f;
        return a + (b - a) * fraction;
    }

    const SfzSample* mSample = nullptr;
    uint64_t mGeneration = 0;
    bool mActive = false;
    bool mOneShot = false;
    bool mLooping = false;
    bool mLoopUntilRelease = false;
    int64_t mOffBy = 0;
    double mPosition = 0.0;
    double mStep = 1.0;
    int64_t mEnd = 0;
    int64_t mLoopStart = 0;
    int64_t mLoopEnd = 0;
    float mGainLeft = 1.0f;
    float mGainRight = 1.0f;
    float mReleaseSeconds = 0.001f;
    SfzEnvelope mEnvelope;
    float mFilterLow[2] = {};
    float mFilterBand[2] = {};
};

} // namespace Orvanta::SfzEngine
