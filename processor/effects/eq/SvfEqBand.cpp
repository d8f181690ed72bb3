#include "effects/eq/SvfEqBand.h"

#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvanta::dsp
{

SvfEqBand::SvfEqBand() = default;

void SvfEqBand::SetBlockSize(uint32_t blockSize)
{
    mBlockSize = blockSize;
    mInvBlockSize = blockSize > 0 ? 1.0f / static_cast<float>(blockSize) : 1.0f;
    float* arrays[6];
    AllocateScratchBuffers(blockSize, mArrays, arrays, 6);
    mRamp = arrays[0];
    mGRamp = arrays[1];
    mNormRamp = arrays[2];
    mMixLowRamp = arrays[3];
    mMixBandRamp = arrays[4];
    mMixHighRamp = arrays[5];
}

void SvfEqBand::ZeroState()
{
    mState[0][0] = mState[0][1] = mState[1][0] = mState[1][1] = 0.0f;
}

void SvfEqBand::ResetState()
{
    ZeroState();
    mJump = true;
}

void SvfEqBand::SetParameters(int32_t type, float gainRoot, float frequency, float damping)
{
    mTypeChanged = !mTypeValid || type != mType;
    mGainChanged = !mGainValid || gainRoot != mGain;
    mFreqChanged = !mFreqValid || frequency != mFreq;
    mKChanged = !mKValid || damping != mK;

    if (mTypeChanged)
    {
        mType = type;
        mTypeValid = true;
        ZeroState();
        mJump = true;
    }

    const float a = gainRoot;
    if (mTypeChanged || mGainChanged)
    {
        const auto setMix = [this](float low, float band, float high, float gScale) {
            mMixLow.mTarget = low;
            mMixBand.mTarget = band;
            mMixHigh.mTarget = high;
            mGScale = gScale;
        };
        switch (mType)
        {
        case kLowPass:
            setMix(1.0f, 0.0f, 0.0f, 1.0f);
            break;
        case kBandPass:
            setMix(0.0f, 1.0f, 0.0f, 1.0f);
            break;
        case kHighPass:
            setMix(0.0f, 0.0f, 1.0f, 1.0f);
            break;
        case kLowShelf:
            setMix(a * a, a * damping, 1.0f, 1.0f / std::sqrt(a));
            break;
        case kBell:
            setMix(1.0f, a * damping, 1.0f, 1.0f);
            break;
        default: // high shelf
            setMix(1.0f, a * damping, a * a, std::sqrt(a));
            break;
        }
    }

    if (mFreqChanged)
    {
        mFreq = frequency;
        mFreqValid = true;
        mG0 = std::tan(std::numbers::pi_v<float> * frequency);
    }
    if (mTypeChanged || mGainChanged || mFreqChanged)
        mG.mTarget = mG0 * mGScale;

    if (mGainChanged || mKChanged)
    {
        mGain = a;
        mK = damping;
        mGainValid = mKValid = true;
        if (mKChanged && mType >= kLowShelf)
            mMixBand.mTarget = a * damping;
    }
    if (mTypeChanged || mGainChanged || mKChanged)
        mR.mTarget = mType == kBell ? damping / (2.0f * a) : damping * 0.5f;

    if (mTypeChanged || mGainChanged || mFreqChanged || mKChanged)
        mNorm = 1.0f / ((2.0f * mR.mTarget + mG.mTarget) * mG.mTarget + 1.0f);

    if (mJump)
    {
        for (Coefficient* c : {&mR, &mG, &mMixLow, &mMixBand, &mMixHigh})
        {
            c->mPrevious = c->mTarget;
            c->mRamped = true;
        }
        mJump = false;
    }
}

bool SvfEqBand::PrepareArray(Coefficient& coefficient, float* values, uint32_t count, float invCount,
                             bool& rampedBefore)
{
    rampedBefore = coefficient.mRamped;
    if (coefficient.mTarget != coefficient.mPrevious)
    {
        const float previous = coefficient.mPrevious;
        const float step = (coefficient.mTarget - previous) * invCount;
        for (uint32_t j = 0; j < count; ++j)
            values[j] = previous + static_cast<float>(j) * step;
        coefficient.mPrevious = coefficient.mTarget;
        coefficient.mRamped = true;
        return true;
    }
    if (coefficient.mRamped)
    {
        std::fill(values, values + count, coefficient.mTarget);
        coefficient.mRamped = false;
    }
    return false;
}

void SvfEqBand::PrepareBlock()
{
    if (mRamp == nullptr)
        return;
    const uint32_t n = mBlockSize;
    bool rBefore = false;
    bool gBefore = false;
    bool unused = false;
    const bool rNow = PrepareArray(mR, mRamp, n, mInvBlockSize, rBefore);
    const bool gNow = PrepareArray(mG, mGRamp, n, mInvBlockSize, gBefore);
    PrepareArray(mMixLow, mMixLowRamp, n, mInvBlockSize, unused);
    PrepareArray(mMixBand, mMixBandRamp, n, mInvBlockSize, unused);
    PrepareArray(mMixHigh, mMixHighRamp, n, mInvBlockSize, unused);

    if (rNow || gNow)
    {
        for (uint32_t j = 0; j < n; ++j)
            mNormRamp[j] = 1.0f / (2.0f * mRamp[j] * mGRamp[j] + 1.0f + mGRamp[j] * mGRamp[j]);
    }
    else if (rBefore || gBefore)
    {
        std::fill(mNormRamp, mNormRamp + n, mNorm);
    }
}

} // namespace Orvanta::dsp
