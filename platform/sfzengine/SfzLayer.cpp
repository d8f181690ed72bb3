#include "platform/sfzengine/SfzLayer.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::SfzEngine
{

void SfzLayer::Start(const SfzRegion& region, uint8_t key, uint8_t velocity, float startFraction, double sampleRate,
                     bool oneShot, uint64_t generation)
{
    mSample = region.mData;
    mGeneration = generation;
    mOffBy = region.mOffBy;
    mEnd = region.mEnd;
    mLoopStart = region.mLoopStart;
    mLoopEnd = region.mLoopEnd;
    mOneShot = oneShot || region.mLoopMode == LoopMode::kOneShot;
    mLooping = region.mLoopMode == LoopMode::kContinuous || region.mLoopMode == LoopMode::kSustain;
    mLoopUntilRelease = region.mLoopMode == LoopMode::kSustain;
    mReleaseSeconds = region.mAmpEnvelope.mRelease;

    const double span = static_cast<double>(mEnd) - static_cast<double>(region.mOffset);
    mPosition = static_cast<double>(region.mOffset) + std::clamp(static_cast<double>(startFraction), 0.0, 1.0) * span;

    const double semitones = (static_cast<double>(key) - region.mKeyCenter) * region.mKeyTrack * 0.01 +
                             region.mTranspose + region.mTune * 0.01;
    mStep = mSample->mRate / (sampleRate > 0.0 ? sampleRate : 44100.0) * std::exp2(semitones / 12.0);

    const float v = static_cast<float>(velocity) / 127.0f;
    const float velocityGain = 1.0f + region.mAmpVelTrack * 0.01f * (v * v - 1.0f);
    const float gain = std::pow(10.0f, region.mVolume * 0.05f) * velocityGain;
    // Equal power around a centre at unity in both channels.
    const float angle = (region.mPan + 100.0f) * 0.0025f * 3.14159265f;
    mGainLeft = gain * std::min(1.0f, 1.41421356f * std::cos(angle));
    mGainRight = gain * std::min(1.0f, 1.41421356f * std::sin(angle));

    mEnvelope.Start(region.mAmpEnvelope, sampleRate);
    mFilterLow[0] = mFilterLow[1] = 0.0f;
    mFilterBand[0] = mFilterBand[1] = 0.0f;
    mActive = mEnd >= 0;
}

void SfzLayer::Release()
{
    if (mOneShot)
        return;
    // A sustain loop lets go and the sample plays on to its end.
    if (mLoopUntilRelease)
        mLooping = false;
    mLoopUntilRelease = false;
    mEnvelope.Release(mReleaseSeconds);
}

void SfzLayer::Render(float* left, float* right, uint32_t frames, const LayerBlockSettings& settings)
{
    if (!mActive)
        return;
    const float* first = mSample->mLeft.data();
    const float* second = mSample->mRight.empty() ? first : mSample->mRight.data();
    // Bounded so that extreme pitches cannot push the position out of range.
    double step = mStep * static_cast<double>(settings.mPitchRatio);
    step = std::isfinite(step) ? std::clamp(step, 0.0, kMaxStep) : 1.0;

    // Working copies: the output buffers could alias members, which would
    // otherwise be reloaded for every sample.
    double position = mPosition;
    SfzEnvelope envelope = mEnvelope;
    float low[2] = {mFilterLow[0], mFilterLow[1]};
    float band[2] = {mFilterBand[0], mFilterBand[1]};
    const float g = settings.mFilterG;
    const float gk = settings.mFilterK + settings.mFilterG;
    const float norm = settings.mFilterNorm;
    const bool filterOn = settings.mFilterOn;
    const float gainLeft = mGainLeft;
    const float gainRight = mGainRight;
    const int64_t end = mEnd;
    const bool looping = mLooping;
    const int64_t loopStart = mLoopStart;
    const int64_t loopEnd = mLoopEnd;
    const double loopRestart = static_cast<double>(loopEnd) + 1.0;
    const double loopLength = static_cast<double>(loopEnd - loopStart) + 1.0;
    bool active = true;

    for (uint32_t i = 0; i < frames; ++i)
    {
        const auto index = static_cast<int64_t>(position);
        if (index > end)
        {
            active = false;
            break;
        }
        const auto fraction = static_cast<float>(position - static_cast<double>(index));
        int64_t next = index + 1;
        if (looping && next > loopEnd)
            next = loopStart;
        else if (next > end)
            next = -1;

        const float level = envelope.Next();
        float l = Read(first, index, next, fraction) * level;
        float r = Read(second, index, next, fraction) * level;
        if (filterOn)
        {
            // Trapezoidal state-variable low-pass.
            const auto lowPass = [&](float x, int c) {
                const float high = (x - gk * band[c] - low[c]) * norm;
                const float bandOut = g * high + band[c];
                const float lowOut = g * bandOut + low[c];
                band[c] = g * high + bandOut;
                low[c] = g * bandOut + lowOut;
                return lowOut;
            };
            l = lowPass(l, 0);
            r = lowPass(r, 1);
        }
        left[i] += l * gainLeft;
        right[i] += r * gainRight;

        if (envelope.IsDone())
        {
            active = false;
            break;
        }
        position += step;
        if (looping && position >= loopRestart)
            position = static_cast<double>(loopStart) + std::fmod(position - static_cast<double>(loopStart), loopLength);
    }

    mActive = active;
    mPosition = position;
    mEnvelope = envelope;
    mFilterLow[0] = low[0];
    mFilterLow[1] = low[1];
    mFilterBand[0] = band[0];
    mFilterBand[1] = band[1];
}

} // namespace Orvanta::SfzEngine
