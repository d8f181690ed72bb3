#pragma once
// The amplitude envelope of one sounding region: delay, linear attack, hold,
// linear decay to the sustain level, sustain, linear release to silence.

#include <cstdint>

namespace Orvanta::SfzEngine
{

// Times in seconds, sustain in percent, as the ampeg_* opcodes give them.
struct EnvelopeTimes
{
    float mDelay = 0.0f;
    float mAttack = 0.0f;
    float mHold = 0.0f;
    float mDecay = 0.0f;
    float mSustain = 100.0f;
    float mRelease = 0.001f;
};

class SfzEnvelope
{
public:
    void Start(const EnvelopeTimes& times, double sampleRate);
    // Falls from the present level to silence over seconds.
    void Release(float seconds);
    void Stop() { mStage = Stage::kDone; }
    bool IsDone() const { return mStage == Stage::kDone; }
    bool IsReleasing() const { return mStage == Stage::kRelease; }

    // The level of the next sample.
    float Next()
    {
        switch (mStage)
        {
        case Stage::kDelay:
            if (--mRemaining <= 0)
                Enter(Stage::kAttack);
            return 0.0f;
        case Stage::kAttack:
            mLevel += mStep;
            if (--mRemaining <= 0)
                Enter(Stage::kHold);
            return mLevel;
        case Stage::kHold:
            if (--mRemaining <= 0)
                Enter(Stage::kDecay);
            return mLevel;
        case Stage::kDecay:
            mLevel += mStep;
            if (--mRemaining <= 0)
                Enter(Stage::kSustain);
            return mLevel;
        case Stage::kSustain:
            return mLevel;
        case Stage::kRelease:
            mLevel += mStep;
            if (--mRemaining <= 0)
            {
                mLevel = 0.0f;
                mStage = Stage::kDone;
            }
            return mLevel;
        case Stage::kDone:
            break;
        }
        return 0.0f;
    }

private:
    enum class Stage : uint8_t
    {
        kDelay,
        kAttack,
        kHold,
        kDecay,
        kSustain,
        kRelease,
        kDone,
    };

    void Enter(Stage stage);
    int64_t Samples(float seconds) const;

    Stage mStage = Stage::kDone;
    float mLevel = 0.0f;
    float mStep = 0.0f;
    int64_t mRemaining = 0;
    float mSustainLevel = 1.0f;
    EnvelopeTimes mTimes;
    double mSampleRate = 44100.0;
};

} // namespace Orvanta::SfzEngine
