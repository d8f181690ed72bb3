#pragma once
// A trapezoidal two-pole state-variable low-pass over the four lanes of a float
// vector: four independent signals filtered at once. Owners cascade several
// stages (same cut-off, Butterworth Q set) into high-order low-passes.

#include "dsp/RationalTangent.h"
#include "simd/Vec.h"

#include <cstdint>

namespace Orvanta::dsp
{

struct alignas(16) FourLaneSvfStage
{
    using float4 = simd::vec<float, 4>;

    static constexpr float kPi = 3.14159265358979f;

    float4 mG;
    float4 mNorm;
    float4 mGPlusK;
    float4 mMix0{1.0f};
    float4 mMix1;
    float4 mMix2;
    float4 mCutoffScale{1.0f};
    float4 mState1;
    float4 mState2;
    float4 mPiOverRate;

    void ClearState()
    {
        mState1 = float4{};
        mState2 = float4{};
    }

    // The rate the stage runs at. Owners clear the state themselves where the
    // rate change is a restart (a new host rate), not where it follows a note.
    void SetRate(float rate) { mPiOverRate = float4(kPi / rate); }

    void SetLowPass(const float4& cutoff, const float4& q)
    {
        const float4 g = RationalTangent(cutoff * mPiOverRate) * mCutoffScale;
        mG = g;
        for (size_t lane = 0; lane < 4; ++lane)
        {
            mGPlusK[lane] = 1.0f / q[lane] + g[lane];
            mNorm[lane] = 1.0f / (mGPlusK[lane] * g[lane] + 1.0f);
        }
    }

    float4 LowPassStep(const float4& v)
    {
        const float4 d = (v - mGPlusK * mState1 - mState2) * mNorm * mG;
        const float4 b = mState1 + d;
        mState1 += d * 2.0f;
        const float4 e = b * mG;
        const float4 y = mState2 + e;
        mState2 += e * 2.0f;
        return y;
    }

    // count samples in place; the state stays in locals across the block.
    void LowPassBlock(float4* samples, uint32_t count)
    {
        FourLaneSvfStage stage = *this;
        for (uint32_t i = 0; i < count; ++i)
            samples[i] = stage.LowPassStep(samples[i]);
        mState1 = stage.mState1;
        mState2 = stage.mState2;
    }
};

static_assert(sizeof(FourLaneSvfStage) == 160);

} // namespace Orvanta::dsp
