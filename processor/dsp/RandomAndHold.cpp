#include "dsp/RandomAndHold.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalCosine.h"
#include "tables/GeneratorTables.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

RandomAndHold::RandomAndHold(std::string name)
    : IGenerator(std::move(name), 5, 1, kParameterCount)
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(static_cast<uint32_t>(kRandomAndHoldParameterCount) - kGeneratorParameterCount);
    parameters.emplace_back("Scale");
    parameters.emplace_back("Smooth");
    parameters.emplace_back("Unipolar", 2u, 0.0f, 1.0f);
    parameters.emplace_back("Jitter", static_cast<int32_t>(MappingTools::kLinearMapping), 0.0f, 0.99f, 1.0f);
    // The distance scale is the process-wide table mapping, 0 to 2.
    ModuleParam distance("Distance");
    distance.mRange = MappedRange(MappingTools::PotardMappingVariant(&RandomAndHoldDistanceMapping),
                                  RandomAndHoldDistanceMapping.GetFirstValue(),
                                  RandomAndHoldDistanceMapping.GetLastValue());
    distance.mType = static_cast<int32_t>(MappingTools::kPiecewiseLinearMapping);
    distance.mMin = distance.mRange.GetMin();
    distance.mMax = distance.mRange.GetMax();
    parameters.push_back(std::move(distance));
    parameters.emplace_back("GateOut");
    AppendParameters(std::move(parameters));

    SetParameter(kScale, 1.0f);
    SetParameterMapped(kDistance, 1.0f);
    ConfigureParameter(kRateUnSynced, static_cast<int32_t>(MappingTools::kExponentialMapping), 0.0f, 50.0f, 4.0f);
    SetParameterMapped(kRateUnSynced, 1.0f);
    SetParameterMapped(kMode, 1.0f);
    SetParameterMapped(kRateSynced, 6.0f);
    SetRateInput(kRateInputPerBlock, 0);
}

void RandomAndHold::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    IGenerator::SetSampleRate(sampleRate, blockSize);
    mRandomSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mStepsPerCall = GetParameterNormalized(kControlRate) > 0.5f ? static_cast<float>(blockSize) : 1.0f;
    mRatePerStep = sampleRate / mStepsPerCall;
    mInvRatePerStep = 1.0f / mRatePerStep;
}

void RandomAndHold::ResetPhase()
{
    IGenerator::ResetPhase();
    mAfterReset = true;
    mSkipGlide = false;
    mU = 0.0f;
}

void RandomAndHold::ResetState(bool)
{
    mPlaying = false;
    ResetPhase();
    mStart = 0.0f;
    mCurrent = 0.0f;
    mTarget = mRandom.NextUnit();
}

bool RandomAndHold::UpdateParameters(ProcessContext& context)
{
    IGenerator::UpdateParameters(context);
    mScaleValue = mParameters[kScale].GetModulatedValue(context, 1);
    const float smooth = mParameters[kSmooth].GetModulatedValue(context, 2);
    if (smooth != mSmoothValue)
    {
        mSmoothValue = smooth;
        mInvSmooth = smooth != 0.0f ? 1.0f / smooth : 0.0f;
    }
    if (IsParameterChanged(kUnipolar))
        mUnipolar = GetParameterNormalized(kUnipolar) > 0.5f;
    mJitterValue = mParameters[kJitter].GetModulatedValue(context, 3);
    mInvJitter = mJitterValue != 0.0f ? 1.0f / mJitterValue : 0.0f;
    mDistanceValue = mParameters[kDistance].GetModulatedValue(context, 4);
    return true;
}

float RandomAndHold::DrawTarget(float b)
{
    const float c = mDistanceValue;
    if (c <= 1.0f)
    {
        const float low = std::max(b - c, 0.0f);
        const float high = std::min(b + c, 1.0f);
        return low + mRandom.NextUnit() * (high - low);
    }
    // Beyond 1 the target keeps at least c - 1 away from b, below or above it.
    const float k = c - 1.0f;
    const float lower = std::max(b - k, 0.0f);
    const float room = lower + 1.0f - std::min(b + k, 1.0f);
    if (room == 0.0f)
        return b > 0.5f ? 0.0f : 1.0f;
    float d = mRandom.NextUnit() * room;
    if (d >= lower)
        d = 1.0f - (d - lower);
    return d;
}

bool RandomAndHold::Generate(ProcessContext& context)
{
    const uint32_t count = context.mNumFrames;
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;

    // At most one cycle start per block.
    if (std::any_of(mTriggerBuffer, mTriggerBuffer + count, [](float t) { return t != 0.0f; }))
    {
        if (mAfterReset)
        {
            if (mSkipGlide)
                mSkipGlide = false;
            else
            {
                mAfterReset = false;
                mSkipGlide = true;
            }
        }
        else
            mSkipGlide = false;
        mPreviousU = mU;
        mU = mRandom.NextUnit();
        if (mJitterValue != 0.0f && mPreviousU != 0.0f)
        {
            mJitterPosition = 0.0f;
            mWaitingForJitter = true;
            mInvPreviousU = 1.0f / mPreviousU;
        }
        else
            mNewValuePending = true;
    }

    const float frequency = FrequencyHz();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (mWaitingForJitter)
        {
            mJitterPosition += mInvPreviousU * mInvJitter * mInvSampleRate * frequency * mStepsPerCall;
            if (mJitterPosition >= 1.0f || mJitterValue == 0.0f)
            {
                mWaitingForJitter = false;
                mNewValuePending = true;
            }
        }
        if (mNewValuePending)
        {
            mNewValuePending = false;
            const float b = mCurrent;
            mTarget = DrawTarget(b);
            mStart = b;
            mGlidePosition = 0.0f;
            mUDifference = mU - mPreviousU;
        }
        const float step = mSmoothValue == 0.0f || mSkipGlide
                               ? 1.0f
                               : frequency / (mUDifference * mJitterValue + 1.0f) * mInvRatePerStep * mInvSmooth;
        mGlidePosition += step;
        const float value = mGlidePosition >= 1.0f
                                ? mTarget
                                : mStart + (mTarget - mStart) * RaisedCosineRamp(mGlidePosition);
        mCurrent = value;
        if (out != nullptr)
            out[i] = (mUnipolar ? value : 2.0f * value - 1.0f) * mScaleValue;
    }
    SetParameter(kGateOut, count > 0 && mPhaseBuffer[0] < 0.5f ? 1.0f : 0.0f);
    return true;
}

} // namespace Orvanta::dsp
