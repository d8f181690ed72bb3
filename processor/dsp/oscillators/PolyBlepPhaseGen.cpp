#include "dsp/oscillators/PolyBlepPhaseGen.h"

#include "dsp/oscillators/PolyBlepResiduals.h"

#include "simd/Block.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

// The fractional part, kept inside [0, 1) where float rounding would give 1.
inline float Fraction(float x)
{
    const float f = x - std::floor(x);
    return f < 1.0f ? f : 0.0f;
}

// Fraction of four positive values (or NaN or infinity), lane by lane: the
// truncation is the floor below 2^23; from there on every float is whole.
simd::native_float4 PositiveFraction(simd::native_float4 x)
{
    const simd::native_float4 whole = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
    const simd::native_float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const simd::native_float4 zero = {};
    const simd::native_int4 small = x < whole;
    const simd::native_float4 truncated =
        __builtin_convertvector(__builtin_convertvector(small ? x : zero, simd::native_int4), simd::native_float4);
    const simd::native_float4 floor = small ? truncated : x;
    const simd::native_float4 f = x - floor;
    return f < one ? f : zero;
}

} // namespace

template <int Variant>
PolyBlepPhaseGenBase<Variant>::PolyBlepPhaseGenBase(std::string name)
    : UnitModule(std::move(name), 4, 5, kParameterCount)
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(kParameterCount);
    parameters.emplace_back("on");
    parameters.emplace_back("frequency", 1, 0.01f, 40000.0f, 1.0f);
    parameters.emplace_back("Phase0");
    parameters.emplace_back("HSMaster");
    parameters.emplace_back("HSSlave");
    parameters.emplace_back("HSPhase0");
    parameters.emplace_back("FMOn");
    AppendParameters(std::move(parameters));
    SetParameter(kPhase0, 0.0f);
}

template <int Variant>
void PolyBlepPhaseGenBase<Variant>::SetSampleRate(float sampleRate, uint32_t)
{
    mSampleRate = sampleRate;
    mInverseRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
}

template <int Variant>
void PolyBlepPhaseGenBase<Variant>::ResetState(bool)
{
    mPhase = mParameters[kPhase0].GetNormalizedValue();
}

template <int Variant>
bool PolyBlepPhaseGenBase<Variant>::UpdateParameters(ProcessContext&)
{
    if (!AnyParameterChanged())
        return true;
    if (IsParameterChanged(kOn))
    {
        mOn = GetParameterMapped(kOn) >= 0.5f;
        mPhase = mParameters[kPhase0].GetNormalizedValue();
    }
    if (IsParameterChanged(kFrequency))
    {
        mFrequency = GetParameterMapped(kFrequency);
        mIncrement = mFrequency * mInverseRate;
        if (mFrequency > 0.0f)
            mSamplesPerCycle = 1.0f / mIncrement;
        else if (mFrequency < 0.0f)
            mSamplesPerCycle = -1.0f / mIncrement;
    }
    if (IsParameterChanged(kFMOn))
        mFM = GetParameterMapped(kFMOn) >= 0.5f;
    if (IsParameterChanged(kHSMaster))
        mMaster = GetParameterMapped(kHSMaster) >= 0.5f;
    if (IsParameterChanged(kHSSlave))
        mSlave = GetParameterMapped(kHSSlave) >= 0.5f;
    if (IsParameterChanged(kHSPhase0))
        mResetPhase = GetParameterMapped(kHSPhase0);
    return true;
}

template <int Variant>
bool PolyBlepPhaseGenBase<Variant>::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    float* phaseOut = context.mOutputs[0];
    float* incrementOut = context.mOutputs[1];
    float* flagOut = context.mOutputs[2];
    float* toNextOut = context.mOutputs[3];
    float* sinceLastOut = context.mOutputs[4];

    if (!mOn)
    {
        std::fill(phaseOut, phaseOut + n, 0.0f);
        std::fill(incrementOut, incrementOut + n, 0.0f);
        std::fill(flagOut, flagOut + n, 0.0f);
        std::fill(toNextOut, toNextOut + n, kNoDiscontinuity);
        std::fill(sinceLastOut, sinceLastOut + n, kNoDiscontinuity);
        return true;
    }

    const float* syncIn = GetInputBuffer(context, 0);
    const float* toNextIn = GetInputBuffer(context, 1);
    const float* sinceLastIn = GetInputBuffer(context, 2);
    const float* fmIn = GetInputBuffer(context, 3);
    const bool slave = mSlave && syncIn != nullptr && toNextIn != nullptr && sinceLastIn != nullptr;
    const bool fm = mFM && fmIn != nullptr;
    const float resetPhase = std::max(mResetPhase, 0.0f);

    if (mPhaseOnly && !mMaster && !slave && !fm && mIncrement != 0.0f)
    {
        // The last lane of the loop below: the phase of the block's last full group.
        const uint32_t groups = n / 4;
        if (groups > 0)
        {
            float lane = Fraction(mPhase + 4.0f * mIncrement);
            const float step = 4.0f * mIncrement;
            for (uint32_t g = 1; g < groups; ++g)
                lane = Fraction(lane + step);
            mPhase = lane;
        }
        return true;
    }
    if (!mMaster && !slave && !fm && mIncrement != 0.0f)
    {
        // Four interleaved lanes, each advancing by four increments.
        const uint32_t groups = n / 4;
        const float step = 4.0f * mIncrement;
        if (mIncrement > 0.0f)
        {
            // The lanes side by side; with a rising phase every sum is positive.
            simd::native_float4 lanes;
            for (uint32_t k = 0; k < 4; ++k)
                lanes[k] = Fraction(mPhase + static_cast<float>(k + 1) * mIncrement);
            const simd::native_float4 steps = {step, step, step, step};
            for (uint32_t g = 0; g < groups; ++g)
            {
                simd::StoreFloat4(phaseOut + g * 4, lanes);
                lanes = PositiveFraction(lanes + steps);
            }
        }
        else
            for (uint32_t k = 0; k < 4; ++k)
            {
                float lane = Fraction(mPhase + static_cast<float>(k + 1) * mIncrement);
                for (uint32_t g = 0; g < groups; ++g)
                {
                    phaseOut[g * 4 + k] = lane;
                    lane = Fraction(lane + step);
                }
            }
        simd::FillBlock(incrementOut, mIncrement, n);
        if (groups > 0)
            mPhase = phaseOut[groups * 4 - 1];
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const float increment = fm ? fmIn[i] * mInverseRate + mIncrement : mIncrement;
            incrementOut[i] = increment;
            bool discontinuity = false;
            if (slave && syncIn[i] != 0.0f)
            {
                mPhase = increment == 0.0f ? resetPhase : Fraction(increment * sinceLastIn[i] + resetPhase);
                discontinuity = true;
            }
            else if (increment != 0.0f)
            {
                const float t = mPhase + increment;
                mPhase = Fraction(t);
                discontinuity = t != mPhase;
            }
            phaseOut[i] = mPhase;

            if (!mMaster)
                continue;
            if (increment == 0.0f)
            {
                flagOut[i] = slave ? syncIn[i] : 0.0f;
                toNextOut[i] = slave ? toNextIn[i] : kNoDiscontinuity;
                sinceLastOut[i] = slave ? sinceLastIn[i] : kNoDiscontinuity;
                continue;
            }
            const float cycles = fm ? 1.0f / std::fabs(increment) : mSamplesPerCycle;
            float toNext = increment > 0.0f ? (1.0f - mPhase) * cycles : mPhase * cycles;
            float sinceLast = increment > 0.0f ? mPhase * cycles : (1.0f - mPhase) * cycles;
            if (slave)
            {
                toNext = std::min(toNext, toNextIn[i]);
                sinceLast = std::min(sinceLast, sinceLastIn[i]);
            }
            flagOut[i] = discontinuity ? 1.0f : 0.0f;
            toNextOut[i] = toNext;
            sinceLastOut[i] = sinceLast;
        }
    }

    if (!mMaster)
    {
        if (slave)
        {
            std::copy(syncIn, syncIn + n, flagOut);
            std::copy(toNextIn, toNextIn + n, toNextOut);
            std::copy(sinceLastIn, sinceLastIn + n, sinceLastOut);
        }
        else
        {
            simd::FillBlock(flagOut, 0.0f, n);
            simd::FillBlock(toNextOut, kNoDiscontinuity, n);
            simd::FillBlock(sinceLastOut, kNoDiscontinuity, n);
        }
    }
    return true;
}

template class PolyBlepPhaseGenBase<1>;

} // namespace Orvanta::dsp
