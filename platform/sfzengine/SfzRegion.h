#pragma once
// One region of an SFZ instrument: the sample it plays, the keys and
// velocities that start it, and how it sounds, set from its opcodes.

#include "platform/sfzengine/SfzEnvelope.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::SfzEngine
{

// Decoded sample data, shared by every region that names the file.
struct SfzSample
{
    std::vector<float> mLeft;
    // Empty for a mono file.
    std::vector<float> mRight;
    double mRate = 44100.0;
    uint64_t mFrames = 0;
};

enum class LoopMode : uint8_t
{
    kNoLoop,
    kOneShot,
    kContinuous,
    kSustain,
};

enum class Trigger : uint8_t
{
    kAttack,
    kRelease,
    kFirst,
    kLegato,
};

struct SfzRegion
{
    enum class OpcodeResult : uint8_t
    {
        kApplied,
        kUnknown,
        kBadValue,
    };

    // Sets the value of a known opcode; an opcode this engine does not play,
    // or a value it cannot read, leaves the region as it was.
    OpcodeResult ApplyOpcode(std::string_view name, std::string_view value);
    // Fits the play range and loop to the sample once it is loaded.
    void FitToSample(const SfzSample& sample);

    bool Matches(uint8_t key, uint8_t velocity) const
    {
        return key >= mLoKey && key <= mHiKey && velocity >= mLoVel && velocity <= mHiVel;
    }
    // Advances the round-robin counter; true when this turn is the region's.
    bool TakeSequenceTurn()
    {
        const bool mine = mSequenceCounter % mSeqLength == mSeqPosition - 1;
        mSequenceCounter = (mSequenceCounter + 1) % mSeqLength;
        return mine;
    }

    std::string mSample;
    const SfzSample* mData = nullptr;
    uint8_t mLoKey = 0;
    uint8_t mHiKey = 127;
    uint8_t mLoVel = 0;
    uint8_t mHiVel = 127;
    float mKeyCenter = 60.0f;
    // Cents per key.
    float mKeyTrack = 100.0f;
    float mTranspose = 0.0f;
    float mTune = 0.0f;
    float mVolume = 0.0f;
    float mPan = 0.0f;
    float mAmpVelTrack = 100.0f;
    uint64_t mOffset = 0;
    // Last frame played; -1 for the sample's end.
    int64_t mEnd = -1;
    LoopMode mLoopMode = LoopMode::kNoLoop;
    bool mLoopModeGiven = false;
    int64_t mLoopStart = -1;
    int64_t mLoopEnd = -1;
    Trigger mTrigger = Trigger::kAttack;
    EnvelopeTimes mAmpEnvelope;
    int64_t mGroup = 0;
    int64_t mOffBy = 0;
    uint32_t mSeqLength = 1;
    uint32_t mSeqPosition = 1;
    uint32_t mSequenceCounter = 0;
};

// A MIDI key from a number or a note name ("c4" is 60, "c#4" 61, "eb4" 63).
bool ParseKey(std::string_view text, int32_t& key);

} // namespace Orvanta::SfzEngine
