#include "dsp/LFO.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastExp.h"
#include "tables/GeneratorTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvanta::dsp
{

namespace
{

float Fract(float x)
{
    return x - std::trunc(x);
}

template <int32_t Waveform>
float ShapeOf(float x)
{
    if constexpr (Waveform == LFO::kSine)
        return std::sin(2.0f * std::numbers::pi_v<float> * x);
    else if constexpr (Waveform == LFO::kTriangle)
    {
        if (x < 0.25f)
            return 4.0f * x;
        return x < 0.75f ? 2.0f - 4.0f * x : 4.0f * x - 4.0f;
    }
    else if constexpr (Waveform == LFO::kSawDown)
        return 1.0f - 2.0f * x;
    else if constexpr (Waveform == LFO::kSawUp)
        return 2.0f * x - 1.0f;
    else if constexpr (Waveform == LFO::kSquare)
        return x < 0.5f ? 1.0f : -1.0f;
    else
        return 0.0f;
}

float Shape(int32_t waveform, float x)
{
    switch (waveform)
    {
    case LFO::kSine:
        return ShapeOf<LFO::kSine>(x);
    case LFO::kTriangle:
        return ShapeOf<LFO::kTriangle>(x);
    case LFO::kSawDown:
        return ShapeOf<LFO::kSawDown>(x);
    case LFO::kSawUp:
        return ShapeOf<LFO::kSawUp>(x);
    case LFO::kSquare:
        return ShapeOf<LFO::kSquare>(x);
    default:
        return 0.0f;
    }
}

// out[j] for count phases: the shape at phase + offset, made unipolar when
// asked, times amplitude.
template <int32_t Waveform>
void RenderShape(float* out, const float* phases, float offset, float phaseShift, bool unipolar, float amplitude,
                 uint32_t count)
{
    for (uint32_t j = 0; j < count; ++j)
    {
        float value = ShapeOf<Waveform>(Fract(phases[j] + offset + phaseShift));
        if (unipolar)
            value = (value + 1.0f) * 0.5f;
        out[j] = value * amplitude;
    }
}

void RenderShape(int32_t waveform, float* out, const float* phases, float offset, float phaseShift, bool unipolar,
                 float amplitude, uint32_t count)
{
    switch (waveform)
    {
    case LFO::kSine:
        RenderShape<LFO::kSine>(out, phases, offset, phaseShift, unipolar, amplitude, count);
        break;
    case LFO::kTriangle:
        RenderShape<LFO::kTriangle>(out, phases, offset, phaseShift, unipolar, amplitude, count);
        break;
    case LFO::kSawDown:
        RenderShape<LFO::kSawDown>(out, phases, offset, phaseShift, unipolar, amplitude, count);
        break;
    case LFO::kSawUp:
        RenderShape<LFO::kSawUp>(out, phases, offset, phaseShift, unipolar, amplitude, count);
        break;
    case LFO::kSquare:
        RenderShape<LFO::kSquare>(out, phases, offset, phaseShift, unipolar, amplitude, count);
        break;
    default:
        RenderShape<-1>(out, phases, offset, phaseShift, unipolar, amplitude, count);
        break;
    }
}

} // namespace

LFO::LFO(std::string name)
    : IGenerator(std::move(name), 3, 2, std::span<const std::string_view>(LFOParameterNames))
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    ConfigureSteppedParameter(kWaveform, 6, 0.0f, 1.0f);
    SetParameter(kAmp, 1.0f);
    ConfigureSteppedParameter(kSmoothRateLinked, 2, 0.0f, 1.0f);
    ConfigureParameter(kStereoSpread, linear, 0.0f, 360.0f, 1.0f);
    ConfigureSteppedParameter(kSnHStereoMode, 2, 0.0f, 1.0f);
    SetParameterMapped(kSnHStereoMode, 0.0f);
    ConfigureParameter(kCurrentValueLFeedback, linear, -1.0f, 1.0f, 1.0f);
    SetParameterMapped(kMode, 2.0f);
    SetRateInput(kRateInputPerBlock, 0);
}

void LFO::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    IGenerator::SetSampleRate(sampleRate, blockSize);
    mLFOSampleRate = sampleRate;
    mStepsPerCall = GetParameterNormalized(kControlRate) > 0.5f ? static_cast<float>(blockSize) : 1.0f;
    for (SmootherLPF& smoother : mSmoothers)
    {
        smoother.mStepsPerCall = static_cast<uint32_t>(mStepsPerCall);
        smoother.mSampleRate = sampleRate;
        smoother.UpdateStep();
    }
}

void LFO::ResetState(bool)
{
    mPlaying = false;
    ResetPhase();
    for (SmootherLPF& smoother : mSmoothers)
        smoother.Reset(0.0f);
    mSecondUpdated = false;
    const float value = mRandom.NextBipolar();
    mSampleAndHold = {value, value};
}

void LFO::ResetPhase()
{
    IGenerator::ResetPhase();
    const float value = mRandom.NextBipolar();
    mSampleAndHold = {value, value};
    RestartFade();
}

void LFO::RestartFade()
{
    mFadePosition = GetParameterMapped(kFade) > 0.0f ? 0.0f : 1.0f;
}

void LFO::SetSmoothTime(float seconds)
{
    mSmoothingOn = seconds > 0.0f;
    for (SmootherLPF& smoother : mSmoothers)
    {
        smoother.mTime = seconds > 1e-12f ? seconds : 1e-12;
        smoother.UpdateStep();
    }
}

bool LFO::UpdateParameters(ProcessContext& context)
{
    IGenerator::UpdateParameters(context);
    if (IsParameterChanged(kStereo))
        mChannelCount = GetParameterMapped(kStereo) > 0.5f ? 2 : 1;
    if (IsParameterChanged(kWaveform))
        mWaveform = static_cast<int32_t>(GetParameterMapped(kWaveform));
    if (IsParameterChanged(kSnHStereoMode))
        mSnHStereoMode = static_cast<int32_t>(GetParameterMapped(kSnHStereoMode));
    if (IsParameterChanged(kSmooth) || IsParameterChanged(kSmoothRateLinked))
    {
        mSmoothingLinked = GetParameterNormalized(kSmoothRateLinked) > 0.5f;
        if (!mSmoothingLinked)
            SetSmoothTime(GetParameterMapped(kSmooth));
    }
    if (IsParameterChanged(kFade))
    {
        const float fade = GetParameterMapped(kFade);
        if (fade > 0.0f)
            mFadeIncrement = mStepsPerCall / (fade * mLFOSampleRate);
        else
            mFadePosition = 1.0f;
    }
    if (IsParameterChanged(kUnipolar))
        mUnipolar = GetParameterNormalized(kUnipolar) > 0.5f;
    return true;
}

bool LFO::Generate(ProcessContext& context)
{
    const uint32_t count = context.mNumFrames;
    const float amplitude = mParameters[kAmp].GetModulatedValue(context, 1);
    if (mSmoothingLinked)
    {
        const float frequency = CurrentFrequencyHz();
        if (frequency > 0.0f)
            SetSmoothTime(GetParameterMapped(kSmooth) / frequency);
    }
    float phaseShift = 0.0f;
    if (context.mNumInputs > 2 && IsActiveModulation(GetInputBuffer(context, 2)))
        phaseShift = (mParameters[kPhaseInit].GetModulatedValue(context, 2) - GetParameterMapped(kPhaseInit)) / 360.0f +
                     1.0f;
    const float spread = GetParameterMapped(kStereoSpread) / 360.0f;

    float* outputs[2] = {nullptr, nullptr};
    const uint32_t outputCount = context.mOutputs != nullptr ? std::min(context.mNumOutputs, 2u) : 0u;
    for (uint32_t ch = 0; ch < outputCount; ++ch)
        outputs[ch] = context.mOutputs[ch];
    const int32_t channels = mChannelCount;

    float firstValue = 0.0f;
    if (mWaveform != kSampleAndHold && !mSmoothingOn && !(mFadePosition < 1.0f))
    {
        // No held values, smoothing or fade: the channels do not depend on
        // each other and the whole block has one shape.
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            if (static_cast<uint32_t>(ch) >= outputCount)
            {
                if (ch == 0 && count > 0)
                    RenderShape(mWaveform, &firstValue, mPhaseBuffer, 0.0f, phaseShift, mUnipolar, amplitude, 1);
                continue;
            }
            RenderShape(mWaveform, outputs[ch], mPhaseBuffer, ch == 0 ? 0.0f : spread, phaseShift, mUnipolar,
                        amplitude, count);
            if (ch == 0 && count > 0)
                firstValue = outputs[0][0];
        }
    }
    else
    {
        for (uint32_t j = 0; j < count; ++j)
        {
            const float d = mPhaseBuffer[j];
            const bool trigger = mTriggerBuffer[j] != 0.0f;
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                const float s = ch == 0 ? 0.0f : spread;
                float value;
                if (mWaveform == kSampleAndHold)
                {
                    if (ch == 0)
                    {
                        mSavedFirstValue = mSampleAndHold[0];
                        if (trigger)
                        {
                            mSampleAndHold[0] = mRandom.NextBipolar();
                            if (mSnHStereoMode == 1)
                                mSampleAndHold[1] = -mSampleAndHold[0];
                            mSecondUpdated = false;
                        }
                    }
                    else if (mSnHStereoMode == 0)
                    {
                        // The second channel takes the first's value a spread later.
                        const float g = 2.0f * s;
                        const float step = Fract(d + 1.0f - mSecondPreviousPhase);
                        if ((step >= g || g >= 1.0f) && trigger)
                        {
                            mSampleAndHold[1] = g >= 1.0f ? mSavedFirstValue : mSampleAndHold[0];
                            mSecondUpdated = false;
                        }
                        else if (std::clamp(1.0f - g, 0.0f, 1.0f) + d >= 1.0f && !mSecondUpdated)
                        {
                            mSampleAndHold[1] = mSavedFirstValue;
                            mSecondUpdated = true;
                        }
                        mSecondPreviousPhase = d;
                    }
                    value = mSampleAndHold[ch];
                }
                else
                    value = Shape(mWaveform, Fract(d + s + phaseShift));

                if (mUnipolar)
                    value = (value + 1.0f) * 0.5f;
                value *= amplitude;
                if (mSmoothingOn)
                {
                    mSmoothers[ch].SetTarget(value);
                    value = mSmoothers[ch].Next();
                }
                if (mFadePosition < 1.0f)
                {
                    // The fade position can pass 1 inside the block; the gain stops at 1 there.
                    const float t = std::min(static_cast<float>(j) * mFadeIncrement + mFadePosition, 1.0f);
                    value *= (FastExp(10.0f * t) - 1.0f) / mFadeNormalization;
                }
                if (static_cast<uint32_t>(ch) < outputCount)
                    outputs[ch][j] = value;
                if (ch == 0 && j == 0)
                    firstValue = value;
            }
        }
    }
    if (mFadePosition < 1.0f)
        mFadePosition += static_cast<float>(count) * mFadeIncrement;

    SetParameterMapped(kCurrentPhaseFeedback, Fract(phaseShift + mPhaseBuffer[0]));
    SetParameterMapped(kCurrentValueLFeedback, firstValue);
    return true;
}

} // namespace Orvanta::dsp
