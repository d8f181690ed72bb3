#include "dsp/oscillators/PolyBlepSine.h"

#include "dsp/ScratchBuffers.h"
#include "dsp/oscillators/PolyBlepResiduals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvanta::dsp
{

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = std::numbers::pi_v<float>;
} // namespace

template <int Variant>
PolyBlepSineBase<Variant>::PolyBlepSineBase(std::string name)
    : UnitModule(std::move(name), 5, 1, std::vector<std::string>{"On", "HSSlave", "HSPhase0", "AAOn", "FMOn"})
{
}

template <int Variant>
void PolyBlepSineBase<Variant>::SetSampleRate(float, uint32_t blockSize)
{
    mBlockSize = blockSize;
    float* buffers[4] = {};
    AllocateScratchBuffers(blockSize, mScratch, buffers, 4);
    mBlampTo = buffers[0];
    mBlampSince = buffers[1];
    mBlepTo = buffers[2];
    mBlepSince = buffers[3];
}

template <int Variant>
void PolyBlepSineBase<Variant>::ResetState(bool)
{
    mCurrentG = 0.0f;
    mCurrentH = 0.0f;
}

template <int Variant>
bool PolyBlepSineBase<Variant>::UpdateParameters(ProcessContext&)
{
    if (!AnyParameterChanged())
        return true;
    if (IsParameterChanged(kOn))
    {
        mOn = GetParameterMapped(kOn) >= 0.5f;
        mCurrentG = 0.0f;
        mCurrentH = 0.0f;
    }
    if (IsParameterChanged(kAAOn) || IsParameterChanged(kHSSlave))
    {
        mSyncAntiAliasing = GetParameterMapped(kAAOn) >= 0.5f && GetParameterMapped(kHSSlave) >= 0.5f;
        mCurrentG = 0.0f;
        mCurrentH = 0.0f;
    }
    if (IsParameterChanged(kFMOn))
        mFM = GetParameterMapped(kFMOn) >= 0.5f;
    if (IsParameterChanged(kHSPhase0))
    {
        mResetPhase = GetParameterMapped(kHSPhase0);
        mSinResetPhase = std::sin(kTwoPi * mResetPhase);
        mCosResetPhase = std::cos(kTwoPi * mResetPhase);
    }
    return true;
}

template <int Variant>
bool PolyBlepSineBase<Variant>::Process(ProcessContext& context)
{
    RenderSine(context);
    return true;
}

template <int Variant>
void PolyBlepSineBase<Variant>::RenderSine(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    float* out = context.mOutputs[0];
    const float* phase = GetInputBuffer(context, 0);
    if (!mOn || phase == nullptr)
    {
        std::fill(out, out + n, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] = std::sin(phase[i] * kTwoPi);
    CorrectResets(context, out);
}

template <int Variant>
void PolyBlepSineBase<Variant>::CorrectResets(ProcessContext& context, float* out)
{
    const uint32_t n = context.mNumFrames;
    const float* phase = GetInputBuffer(context, 0);
    const float* increment = GetInputBuffer(context, 1);
    const float* sync = GetInputBuffer(context, 2);
    const float* toNext = GetInputBuffer(context, 3);
    const float* sinceLast = GetInputBuffer(context, 4);
    if (!mSyncAntiAliasing || increment == nullptr || sync == nullptr || toNext == nullptr || sinceLast == nullptr ||
        n > mBlockSize)
        return;

    for (uint32_t i = 0; i < n; ++i)
    {
        const float to = std::clamp(toNext[i], 0.0f, 2.0f);
        const float since = std::clamp(sinceLast[i], 0.0f, 2.0f);
        mBlampTo[i] = BlampResidual(to);
        mBlampSince[i] = BlampResidual(since);
        mBlepTo[i] = BlepResidual(to);
        mBlepSince[i] = BlepResidual(since);
    }
    // The slope term uses the signed increment: a phase running downwards
    // reverses the slope jump of a reset.
    for (uint32_t i = 0; i < n; ++i)
    {
        const float inc = mFM ? increment[i] : increment[0];
        if (sync[i] != 0.0f)
        {
            mCurrentG = mPendingG;
            mCurrentH = mPendingH;
        }
        if (toNext[i] < 2.0f)
        {
            const float z = phase[i] + inc * toNext[i];
            const float sinZ = std::sin(kTwoPi * z);
            const float cosZ = std::cos(kTwoPi * z);
            mPendingG = (sinZ - mSinResetPhase) * 0.5f;
            mPendingH = kPi * (cosZ - mCosResetPhase);
            out[i] -= inc * mPendingH * mBlampTo[i] - mPendingG * mBlepTo[i];
        }
        if (sinceLast[i] < 2.0f)
            out[i] -= inc * mCurrentH * mBlampSince[i] + mCurrentG * mBlepSince[i];
    }
}

template class PolyBlepSineBase<1>;

} // namespace Orvanta::dsp
