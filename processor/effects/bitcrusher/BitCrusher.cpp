#include "effects/bitcrusher/BitCrusher.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastApprox.h"
#include "dsp/PolynomialLog2.h"
#include "dsp/ScratchBuffers.h"
#include "tables/DistortionTables.h"
#include "tables/ParameterNameTable.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

constexpr float kInvTwoTo32 = 2.3283064e-10f;
// The captured rate is counted against this rate whatever the host rate.
constexpr float kReferenceRate = 44100.0f;

} // namespace

BitCrusher::BitCrusher(std::string name)
    : BitCrusher(std::move(name), XorShift32::MakeSeed())
{
}

BitCrusher::BitCrusher(std::string name, uint32_t seed)
    : UnitModule(std::move(name), 10, 4, ToNameList(BitCrusherParameterNames))
    , mRandom(seed)
{
    using namespace MappingTools;
    ConfigureParameter(kBitdepth, kReverseMapping, 1.5f, 16.0f, 0.0f);
    ConfigureParameter(kDownsample, kExponentialMapping, 1.0f, 80.0f, 3.0f);
    ConfigureParameter(kFrequency, kExponentialMapping, 200.0f, 44100.0f, 5.4f);
    ConfigureParameter(kAliasing, kExponentialMapping, 0.0f, 1.0f, 3.0f);
    ConfigureParameter(kJitter, kLinearMapping, 0.0f, 100.0f, 0.0f);
    ConfigureParameter(kJitterRate, kLinearMapping, 20.0f, 3000.0f, 0.0f);
    ConfigureParameter(kScale, kLinearMapping, 0.1f, 255.0f, 0.0f);
    ConfigureParameter(kInGainCompensated, kLinearMapping, -40.0f, 40.0f, 0.0f);
    for (uint32_t id : {kJitterMode, kMode, kConfDownSample})
        ConfigureSteppedParameter(id, 2, 0.0f, 1.0f);
    SetParameter(kStereoBC, 1.0f);
    SetParameterMapped(kJitterRate, 100.0f);
    SetParameterMapped(kInGainCompensated, 0.0f);
    mWetSmoother.mTime = 0.005;
}

void BitCrusher::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    float* buffers[1];
    AllocateScratchBuffers(blockSize, mWetStorage, buffers, 1);
    mWetBuffer = buffers[0];

    mWetSmoother.mSampleRate = sampleRate;
    mWetSmoother.mStepsPerCall = 1;
    mWetSmoother.SetInterpolationSteps(blockSize);
    mWetSmoother.UpdateStep();

    // First-order high-pass at about 10 Hz.
    mDcB0 = sampleRate / (sampleRate + 31.415928f);
    mDcC = (31.415928f - sampleRate) / (sampleRate + 31.415928f);

    UpdateAntiAliasCoefficients();
    mScaleMin = mParameters[kScale].mMin;
}

void BitCrusher::ResetState(bool)
{
    for (uint32_t c = 0; c < 2; ++c)
    {
        mDcState[c] = 0.0f;
        mPhase[c] = 0.0f;
        mHeld[c] = 0.0f;
        mSlope[c] = 0.0f;
        mFilterIc1[0][c] = mFilterIc1[1][c] = 0.0f;
        mFilterIc2[0][c] = mFilterIc2[1][c] = 0.0f;
    }
    mJitterCounter = 0;
}

// Two identical trapezoidal low-pass stages at 0.49885 of a cut-off between
// the target rate and 44100 Hz.
void BitCrusher::UpdateAntiAliasCoefficients()
{
    const float cutoff = mTargetRate + mAliasing * (kReferenceRate - mTargetRate);
    const float g = std::tan(cutoff * 1.5671835f / mSampleRate);
    const float k = 1.4142071f;
    mFilterA1 = 1.0f / (1.0f + g * (g + k));
    mFilterA2 = g * mFilterA1;
    mFilterA3 = g * mFilterA2;
    mFilterM0 = 0.0f;
    mFilterM1 = 0.0f;
    mFilterM2 = 1.0f;
}

bool BitCrusher::UpdateParameters(ProcessContext& context)
{
    if (mFirstBlock)
        mWetSmoother.Reset(mParameters[kWet].GetModulatedValue(context, kWetInput));

    if (IsParameterChanged(kConfDownSample))
        mRateMode = static_cast<int32_t>(mParameters[kConfDownSample].GetMappedValue());
    if (IsParameterChanged(kConfAliasing))
        mAntiAliasOn = mParameters[kConfAliasing].GetMappedValue() > 0.5f;
    if (IsParameterChanged(kConfScale))
        mScaleOn = mParameters[kConfScale].GetMappedValue() > 0.5f;
    if (IsParameterChanged(kStereoBC))
        mChannelCount = static_cast<uint32_t>(mParameters[kStereoBC].GetMappedValue()) + 1;
    if (IsParameterChanged(kMode))
        mHoldMode = static_cast<int32_t>(mParameters[kMode].GetMappedValue());
    if (IsParameterChanged(kJitterRate))
        mJitterInterval = mSampleRate / mParameters[kJitterRate].GetMappedValue();
    if (IsParameterChanged(kJitterMode))
        mJitterMode = static_cast<int32_t>(mParameters[kJitterMode].GetMappedValue());

    const float wet = mParameters[kWet].GetModulatedValue(context, kWetInput);
    if (wet != mWetSmoother.GetTarget())
        mWetSmoother.SetTarget(wet);
    mWetSmoother.Process(mWetBuffer, context.mNumFrames);

    const float bits = mParameters[kBitdepth].GetModulatedValue(context, kBitdepthInput);
    if (bits != mLastBits)
    {
        mSilenceThreshold = bits > 8.0f ? std::exp2(-bits) : 1.0f / 256.0f;
        const float levels = std::exp2(bits);
        mQuantOffset = 1.0f / levels;
        mQuantHalfLevels = levels / 2.0f;
        mQuantStep = 2.0f / levels;
        mLastBits = bits;
    }

    mTargetRate = mRateMode == 1 ? mParameters[kFrequency].GetModulatedValue(context, kRateInput)
                                 : kReferenceRate / mParameters[kDownsample].GetModulatedValue(context, kRateInput);
    mAliasing = mParameters[kAliasing].GetModulatedValue(context, kAliasingInput);
    mJitter = mParameters[kJitter].GetModulatedValue(context, kJitterInput);
    mScale = mParameters[kScale].GetModulatedValue(context, kScaleInput);
    if (mAntiAliasOn)
        UpdateAntiAliasCoefficients();

    if (IsParameterChanged(kConfFeedbackOn))
        mFeedbackOn = mParameters[kConfFeedbackOn].GetNormalizedValue() > 0.5f;
    if (IsParameterChanged(kInGainCompensated))
    {
        const float decibels = mParameters[kInGainCompensated].GetMappedValue();
        mInGain = std::pow(10.0f, 0.05f * decibels);
        mOutGain = std::pow(10.0f, -0.05f * decibels);
    }
    return true;
}

void BitCrusher::UpdateHoldPeriods()
{
    const float period = mSampleRate / mTargetRate;
    if (!(mJitter > 0.0f))
    {
        mHoldPeriod[0] = mHoldPeriod[1] = std::max(period, 1.0f);
        mInvHoldPeriod[0] = mInvHoldPeriod[1] = 1.0f / mHoldPeriod[0];
        // The channels stay aligned.
        mPhase[1] = mPhase[0];
        return;
    }
    if (mJitterMode == 1)
    {
        // Each channel's period is stretched in most blocks, by 1.1 to 2.3.
        mRateOffset = 0.0f;
        for (uint32_t c = 0; c < 2; ++c)
        {
            float stretched = period;
            if (static_cast<float>(mRandom.Next()) * (100.0f * kInvTwoTo32) < 0.9f * mJitter)
            {
                const float a = static_cast<float>(mRandom.Next());
                const float b = static_cast<float>(mRandom.Next());
                stretched = period * (1.7f + a * (0.6f * kInvTwoTo32) - b * (0.6f * kInvTwoTo32));
            }
            mHoldPeriod[c] = stretched;
        }
        for (uint32_t c = 0; c < mChannelCount && c < 2; ++c)
        {
            mHoldPeriod[c] = std::max(mHoldPeriod[c], 1.0f);
            mInvHoldPeriod[c] = 1.0f / mHoldPeriod[c];
        }
        return;
    }
    // A triangular rate offset of at most half the rate, redrawn JitterRate times a second.
    if (static_cast<float>(mJitterCounter) > mJitterInterval)
    {
        const float a = static_cast<float>(mRandom.Next());
        const float b = static_cast<float>(mRandom.Next());
        mJitterCounter = 0;
        mRateOffset = (a - b) * (0.005f * kInvTwoTo32) * mTargetRate * mJitter;
    }
    mHoldPeriod[0] = mHoldPeriod[1] = std::max(mSampleRate / (mTargetRate + mRateOffset), 1.0f);
    mInvHoldPeriod[0] = mInvHoldPeriod[1] = 1.0f / mHoldPeriod[0];
}

float BitCrusher::CrushSample(float x, uint32_t c)
{
    const float u = x * mDcB0;
    float y = u + mDcState[c];
    mDcState[c] = -(y * mDcC + u);

    if (mAntiAliasOn)
    {
        for (uint32_t stage = 0; stage < 2; ++stage)
        {
            float& ic1 = mFilterIc1[stage][c];
            float& ic2 = mFilterIc2[stage][c];
            const float d = y - ic2;
            const float band = mFilterA1 * ic1 + mFilterA2 * d;
            const float low = ic2 + mFilterA2 * ic1 + mFilterA3 * d;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            y = mFilterM0 * y + mFilterM1 * band + mFilterM2 * low;
        }
    }

    const float period = mHoldPeriod[c];
    mPhase[c] += 1.0f;
    if (mPhase[c] > period)
    {
        while (mPhase[c] > period)
            mPhase[c] -= period;
        if (mHoldMode == 1)
            mHeld[c] = y;
        else
            mSlope[c] = (y - mHeld[c]) * mInvHoldPeriod[c];
    }
    float h = mHoldMode == 1 ? mHeld[c] : mHeld[c] + mSlope[c];
    h = std::clamp(h, -1.0f, 1.0f);
    mHeld[c] = h;

    const bool companding = mScaleOn && mScale > mScaleMin;
    const float mu = mScale;
    if (companding)
    {
        const float sign = h < 0.0f ? -0.30103f : 0.30103f;
        h = 3.321928f / FastLog2(1.0f + mu) * (FastLog2(1.0f + mu * std::fabs(h)) * sign);
    }

    float q;
    if (-mSilenceThreshold < h && h < mSilenceThreshold)
        q = 0.0f;
    else
    {
        // Mid-rise: the levels are the odd multiples of 1 / 2^bits.
        const float k = std::trunc(h * mQuantHalfLevels);
        q = h > 0.0f ? k * mQuantStep + mQuantOffset : k * mQuantStep - mQuantOffset;
    }

    if (companding)
    {
        const float power = PolynomialPow2(std::fabs(q) * PolynomialLog2(1.0f + mu));
        q = (q >= 0.0f ? 1.0f : -1.0f) * (power - 1.0f) / mu;
    }
    return std::clamp(q, -1.0f, 1.0f);
}

bool BitCrusher::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    UpdateHoldPeriods();

    for (uint32_t c = 0; c < mChannelCount && c < 2; ++c)
    {
        const float* in = GetInputBuffer(context, c);
        float* out = context.mNumOutputs > c ? context.mOutputs[c] : nullptr;
        if (in == nullptr || out == nullptr)
            break;
        // The feedback path is used only where the context carries it.
        const float* feedbackReturn = mFeedbackOn ? GetInputBuffer(context, kFeedbackReturn + c) : nullptr;
        float* feedbackSend = mFeedbackOn && context.mNumOutputs > kFeedbackSend + c
                                  ? context.mOutputs[kFeedbackSend + c]
                                  : nullptr;

        if (feedbackReturn != nullptr)
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = in[i] * mInGain + feedbackReturn[i];
        else
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = in[i] * mInGain;

        for (uint32_t i = 0; i < frames; ++i)
            out[i] = CrushSample(out[i], c);

        if (feedbackSend != nullptr)
            std::copy(out, out + frames, feedbackSend);

        for (uint32_t i = 0; i < frames; ++i)
        {
            const float wet = mWetBuffer[i];
            out[i] = (1.0f - wet) * in[i] + wet * mOutGain * out[i];
        }
    }
    mJitterCounter += frames;
    return true;
}

} // namespace Orvanta::dsp
