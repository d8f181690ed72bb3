#include "effects/filter/VelnMultiModeFilter.h"

#include "dsp/ScratchBuffers.h"
#include "effects/filter/SoftSaturate.h"
#include "tables/FilterTables.h"
#include "tables/ParameterNameTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kHalfPi = std::numbers::pi_v<float> * 0.5f;
constexpr float kLowestDamping = 0.036358833f;
constexpr float kDampingSpan = 1.9636412f;
constexpr float kCutoffTime = 0.00020392f;
constexpr float kCutoffTimeWithFM = 0.0015f;
// The filter runs at twice the rate; the pre-warp must stay below its Nyquist.
constexpr float kHighestCutoffShareOfRate = 0.98f;

float DampingOf(float resonance)
{
    return std::clamp((1.0f - resonance) * kDampingSpan + kLowestDamping, kLowestDamping, 2.0f);
}

// Raises the second half-step's frequency above 5 kHz (by 0.6 at 20 kHz).
float HighFrequencyShift(float cutoff)
{
    return cutoff > 5000.0f ? cutoff * 0.00004f - 0.2f : 0.0f;
}

} // namespace

VelnMultiModeFilter::VelnMultiModeFilter(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, ToNameList(VelnMultiModeFilterParameterNames))
{
    ConfigureSteppedParameter(kBandPassSwitch, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kStereo, 2, 0.0f, 1.0f);
    SetParameter(kStereo, 1.0f);
    mMorphSmoother.mTime = 0.01;
    mResonanceSmoother.mTime = 0.01;
    mCutoffSmoother.mTime = kCutoffTime;
    mBandPassSmoother.mTime = 0.01;
}

void VelnMultiModeFilter::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mStep50 = 314.15927f / sampleRate;
    mTwoCos50 = 2.0f * std::cos(mStep50);
    for (SmootherInterpLPF* smoother : {&mMorphSmoother, &mResonanceSmoother, &mCutoffSmoother, &mBandPassSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->SetInterpolationSteps(blockSize);
        smoother->UpdateStep();
    }
    mBlockSize = blockSize;
    float* arrays[11];
    AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, arrays, 11);
    mMorph = arrays[0];
    mResonance = arrays[1];
    mWarped = arrays[2];
    mBandPass = arrays[3];
    mDamping = arrays[4];
    mA1 = arrays[5];
    mA2 = arrays[6];
    mB1 = arrays[7];
    mB2 = arrays[8];
    mSine50 = arrays[9];
    mShift = arrays[10];
    mLowestCutoff = mParameters[kCutoff].mMin;
    mHighestCutoff = mParameters[kCutoff].mMax;
}

void VelnMultiModeFilter::ResetState(bool)
{
    const float cutoff = std::min(mParameters[kCutoff].GetMappedValue(), kHighestCutoffShareOfRate * mSampleRate);
    mNoise = kNoiseSeed;
    for (ChannelState& channel : mChannels)
        channel = ChannelState{};
    mPhase50 = 0.0;
    mMorphSmoother.Reset(mParameters[kMultiMode].GetMappedValue());
    mResonanceSmoother.Reset(mParameters[kResonance].GetMappedValue());
    mBandPassSmoother.Reset(mParameters[kBandPassSwitch].GetMappedValue());
    mCutoffSmoother.Reset(std::tan(kHalfPi * cutoff * mInvSampleRate));
}

bool VelnMultiModeFilter::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kBandPassSwitch))
        mBandPassSmoother.SetTarget(mParameters[kBandPassSwitch].GetMappedValue());
    if (IsParameterChanged(kStereo))
        mChannelCount = mParameters[kStereo].GetMappedValue() > 0.5f ? 2u : 1u;
    if (IsParameterChanged(kFMAmount))
        mFMAmount = mParameters[kFMAmount].GetMappedValue();
    return true;
}

void VelnMultiModeFilter::ComputeCoefficients(uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
    {
        const float g = mWarped[k];
        const float r = mDamping[k];
        const float shifted = g + mShift[k];
        const float a1 = g / (1.0f + g * (r + g));
        mA1[k] = a1;
        mA2[k] = 2.0f * a1 * (r + g);
        const float denominator = 1.0f + shifted * (r + shifted);
        mB1[k] = shifted * shifted / denominator;
        mB2[k] = 2.0f * shifted / denominator;
    }
}

bool VelnMultiModeFilter::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mBlockSize)
        return false;
    const float* fm = GetInputBuffer(context, kInputFM);
    const bool fmAmountModulated = IsActiveModulation(GetInputBuffer(context, kInputFMAmountModulation));
    const bool fmOn = IsActiveModulation(fm) && (mFMAmount > 0.0f || fmAmountModulated);
    mCutoffSmoother.mTime = fmOn ? kCutoffTimeWithFM : kCutoffTime;
    mCutoffSmoother.UpdateStep();

    mNoise = 196314165u * mNoise + 907633515u;
    const float u = static_cast<float>(mNoise);

    mBandPassSmoother.Process(mBandPass, n);

    mMorphSmoother.SetTarget(mParameters[kMultiMode].GetModulatedValue(context, kInputMultiModeModulation));
    mMorphSmoother.Process(mMorph, n);

    // Resonance drifts by -0.005 to +0.015 per block.
    mResonanceSmoother.SetTarget(mParameters[kResonance].GetModulatedValue(context, kInputResonanceModulation) +
                                 u * 4.656613e-12f - 0.005f);
    mResonanceSmoother.Process(mResonance, n);
    for (uint32_t k = 0; k < n; ++k)
        mDamping[k] = DampingOf(mResonance[k]);

    const float cutoff = mParameters[kCutoff].GetModulatedValue(context, kInputCutoffModulation);
    const float highestWarpable = kHighestCutoffShareOfRate * mSampleRate;
    if (!fmOn)
    {
        std::fill(mShift, mShift + n, HighFrequencyShift(cutoff));
        mCutoffSmoother.SetTarget(std::tan(kHalfPi * std::min(cutoff, highestWarpable) * mInvSampleRate));
        mCutoffSmoother.Process(mWarped, n);
    }
    else
    {
        const float amount = fmAmountModulated
                                 ? mParameters[kFMAmount].GetModulatedValue(context, kInputFMAmountModulation)
                                 : mFMAmount;
        // Up to 120 semitones each way at full amount, plus a drift of -0.05 to
        // +0.15 semitone per block.
        const float drift = u * 4.656613e-11f - 0.05f;
        for (uint32_t k = 0; k < n; ++k)
        {
            const float s = std::clamp(fm[k], -1.0f, 1.0f);
            float f = cutoff * std::exp2((drift + 120.0f * amount * s) / 12.0f);
            mShift[k] = HighFrequencyShift(f);
            f = std::clamp(f, mLowestCutoff, mHighestCutoff);
            mCutoffSmoother.SetTarget(std::tan(kHalfPi * std::min(f, highestWarpable) * mInvSampleRate));
            mWarped[k] = mCutoffSmoother.Next();
        }
    }

    ComputeCoefficients(n);

    // sin(phase + k w) by the two-term recurrence.
    double previous = std::sin(mPhase50 - mStep50);
    double beforePrevious = std::sin(mPhase50 - 2.0 * mStep50);
    for (uint32_t k = 0; k < n; ++k)
    {
        const double value = mTwoCos50 * previous - beforePrevious;
        mSine50[k] = static_cast<float>(value);
        beforePrevious = previous;
        previous = value;
    }
    mPhase50 += static_cast<double>(n) * mStep50;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    mPhase50 -= kTwoPi * std::floor(mPhase50 / kTwoPi);

    const uint32_t channels = std::min(mChannelCount, context.mOutputs ? context.mNumOutputs : 0u);
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* in = GetInputBuffer(context, c);
        float* out = context.mOutputs[c];
        if (in == nullptr || out == nullptr)
            continue;
        ChannelState& state = mChannels[c];
        float a = state.mA;
        float b = state.mB;
        float xp = state.mPreviousInput;
        float yp = state.mPreviousOutput;
        for (uint32_t k = 0; k < n; ++k)
        {
            const float x = in[k];
            const float a1 = mA1[k];
            const float a2 = mA2[k];
            const float b1 = mB1[k];
            const float b2 = mB2[k];
            const float p = SoftSaturate(x + xp - 2.0f * b);
            const float v = a1 * p - a2 * a + a;
            const float t = b2 * a + b1 * p + b;
            const float q = SoftSaturate(2.0f * x - 2.0f * t);
            const float nextA = a1 * q - a2 * v + v;
            const float nextB = b2 * (v + a) + b1 * p + b + b1 * q;
            const float low = (t + nextB) * 0.5f;
            const float band = (v + nextA) * 0.5f;
            const float high = x - mDamping[k] * band - low;
            const float morph = mMorph[k];
            const float crossfade = mBandPass[k];
            const float y = (1.0f - crossfade) * ((1.0f - morph) * low + morph * high) + crossfade * band;
            out[k] = y + (-0.025f - 0.025f * mSine50[k]) * (y - yp);
            a = nextA;
            b = nextB;
            xp = x;
            yp = y;
        }
        state = {a, b, xp, yp};
    }
    return true;
}

} // namespace Orvanta::dsp
