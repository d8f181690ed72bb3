#include "platform/sfzengine/SfzEnvelope.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::SfzEngine
{

void SfzEnvelope::Start(const EnvelopeTimes& times, double sampleRate)
{
    mTimes = times;
    mSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    mSustainLevel = std::clamp(times.mSustain, 0.0f, 100.0f) * 0.01f;
    mLevel = 0.0f;
    Enter(Stage::kDelay);
}

void SfzEnvelope::Release(float seconds)
{
    if (mStage == Stage::kDone || mStage == Stage::kRelease)
        return;
    mStage = Stage::kRelease;
    mRemaining = Samples(seconds);
    mStep = -mLevel / static_cast<float>(mRemaining);
}

int64_t SfzEnvelope::Samples(float seconds) const
{
    // At least one sample, so every stage is entered and left.
    const double samples = std::ceil(std::max(0.0, static_cast<double>(seconds)) * mSampleRate);
    return std::max<int64_t>(1, static_cast<int64_t>(std::min(samples, 1.0e12)));
}

void SfzEnvelope::Enter(Stage stage)
{
    mStage = stage;
    switch (stage)
    {
    case Stage::kDelay:
        mRemaining = Samples(mTimes.mDelay);
        if (mTimes.mDelay <= 0.0f)
            Enter(Stage::kAttack);
        break;
    case Stage::kAttack:
        mRemaining = Samples(mTimes.mAttack);
        mStep = (1.0f - mLevel) / static_cast<float>(mRemaining);
        break;
    case Stage::kHold:
        mLevel = 1.0f;
        mRemaining = Samples(mTimes.mHold);
        if (mTimes.mHold <= 0.0f)
            Enter(Stage::kDecay);
        break;
    case Stage::kDecay:
        mRemaining = Samples(mTimes.mDecay);
        mStep = (mSustainLevel - mLevel) / static_cast<float>(mRemaining);
        if (mTimes.mDecay <= 0.0f)
            Enter(Stage::kSustain);
        break;
    case Stage::kSustain:
        mLevel = mSustainLevel;
        mStep = 0.0f;
        // Nothing is left to hear once a region has decayed to zero.
        if (mSustainLevel <= 0.0f)
            mStage = Stage::kDone;
        break;
    case Stage::kRelease:
    case Stage::kDone:
        break;
    }
}

} // namespace Orvanta::SfzEngine
