#pragma once
// One equaliser band: a trapezoidal state-variable filter whose low-, band- and
// high-pass outputs are mixed into six response types. Coefficients are
// computed once per block and ramped linearly across it, so parameter moves
// never step; a jump (type change, reset) takes the new values at once.

#include "dsp/AlignedAllocator.h"

#include <cstdint>

namespace Orvanta::dsp
{

class SvfEqBand
{
public:
    enum Type : int32_t
    {
        kLowPass = 0,
        kBandPass = 1,
        kHighPass = 2,
        kLowShelf = 3,
        kBell = 4,
        kHighShelf = 5,
    };

    SvfEqBand();

    // Sizes the coefficient arrays; the only allocating call.
    void SetBlockSize(uint32_t blockSize);
    // Zeroes the filter state and makes the next update jump.
    void ResetState();

    // gainRoot: the square root of the linear band gain (0 for types 0-2);
    // frequency: cut-off over sample rate; damping: 1/Q.
    void SetParameters(int32_t type, float gainRoot, float frequency, float damping);
    // Fills the per-sample coefficient arrays of the coming block.
    void PrepareBlock();

    float ProcessSample(float x, uint32_t index, uint32_t channel)
    {
        float& s1 = mState[channel][0];
        float& s2 = mState[channel][1];
        const float r = mRamp[index];
        const float g = mGRamp[index];
        const float high = (x - (2.0f * r + g) * s1 - s2) * mNormRamp[index];
        const float band = s1 + g * high;
        s1 = band + g * high;
        const float low = s2 + g * band;
        s2 = low + g * band;
        return mMixBandRamp[index] * band + mMixLowRamp[index] * low + mMixHighRamp[index] * high;
    }

    // The per-sample coefficient arrays, for inspection.
    const float* GetDampingRamp() const { return mRamp; }
    const float* GetGRamp() const { return mGRamp; }

private:
    // A coefficient's target, the value the last block ended on, and whether
    // its array held a ramp (or a pending jump) in the last block.
    struct Coefficient
    {
        float mTarget = 1.0f;
        float mPrevious = 1.0f;
        bool mRamped = true;
    };

    // Returns whether the array ramps in this block; rampedBefore tells the last block.
    static bool PrepareArray(Coefficient& coefficient, float* values, uint32_t count, float invCount,
                             bool& rampedBefore);
    void ZeroState();

    int32_t mType = 0;
    float mGain = 1.0f;
    float mFreq = 1.0f;
    float mK = 1.0f;
    bool mTypeValid = false;
    bool mGainValid = false;
    bool mFreqValid = false;
    bool mKValid = false;
    bool mTypeChanged = true;
    bool mGainChanged = true;
    bool mFreqChanged = true;
    bool mKChanged = true;

    float mGScale = 1.0f;
    float mG0 = 1.0f;
    Coefficient mR;
    Coefficient mG;
    Coefficient mMixLow;
    Coefficient mMixBand;
    Coefficient mMixHigh;
    float mNorm = 1.0f;
    bool mJump = true;

    AlignedVector<float> mArrays;
    float* mRamp = nullptr;
    float* mGRamp = nullptr;
    float* mNormRamp = nullptr;
    float* mMixLowRamp = nullptr;
    float* mMixBandRamp = nullptr;
    float* mMixHighRamp = nullptr;

    float mState[2][2] = {};
    uint32_t mBlockSize = 0;
    float mInvBlockSize = 1.0f;
};

} // namespace Orvanta::dsp
