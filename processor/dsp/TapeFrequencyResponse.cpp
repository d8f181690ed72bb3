#include "dsp/TapeFrequencyResponse.h"

#include "basictools/math/mapping/MappingTools.h"
#include "simd/Vec.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

constexpr float kTwoPi = 6.2831855f;
constexpr float kToneOnGain = 0.3981072f;  // -8 dB
constexpr float kToneOffGain = 2.2387211f; // +7 dB

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.emplace_back("Tone", static_cast<int32_t>(MappingTools::kExponentialMapping), 0.0f, 1.0f, 5.0f);
    parameters.emplace_back("ToneOnOff", 2u, 0.0f, 1.0f);
    parameters.emplace_back("EQAmount");
    parameters.emplace_back("TapeAmount");
    return parameters;
}

// Cookbook low shelf; a is the square root of the linear gain, twoSqrtAAlpha = 2 sqrt(a) alpha.
BiquadCoefficients<float> CookbookLowShelf(float cosine, float a, float twoSqrtAAlpha)
{
    const float inv = 1.0f / ((a + 1.0f) + (a - 1.0f) * cosine + twoSqrtAAlpha);
    return {a * ((a + 1.0f) - (a - 1.0f) * cosine + twoSqrtAAlpha) * inv,
            2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosine) * inv,
            a * ((a + 1.0f) - (a - 1.0f) * cosine - twoSqrtAAlpha) * inv,
            -2.0f * ((a - 1.0f) + (a + 1.0f) * cosine) * inv,
            ((a + 1.0f) + (a - 1.0f) * cosine - twoSqrtAAlpha) * inv};
}

BiquadCoefficients<float> CookbookPeak(float cosine, float a, float alpha)
{
    const float inv = 1.0f / (1.0f + alpha / a);
    return {(1.0f + alpha * a) * inv, -2.0f * cosine * inv, (1.0f - alpha * a) * inv, -2.0f * cosine * inv,
            (1.0f - alpha / a) * inv};
}

} // namespace

TapeFrequencyResponse::TapeFrequencyResponse(std::string name)
    : UnitModule(std::move(name), 2, 2, MakeParameters())
{
}

void TapeFrequencyResponse::SetSampleRate(float sampleRate, uint32_t)
{
    mSampleRate = sampleRate;
    mInverseRate = 1.0f / sampleRate;
    for (SmootherLPF* smoother : {&mToneSmoother, &mEQSmoother, &mTapeSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
    // First-order high-pass at 106.38375 / pi Hz, inverted.
    const float b = std::tan(106.38375f / sampleRate);
    const float c = 1.0f / (b + 1.0f);
    mFirstOrderInput = -c;
    mFirstOrderPrevInput = c;
    mFirstOrderPrevOutput = (1.0f - b) * c;
    mBandLimitAmount = -1.0f;
    mEqualiserAmount = -1.0f;
    UpdateToneCoefficients();
}

void TapeFrequencyResponse::ResetState(bool)
{
    for (auto& channel : mHistory)
        for (BiquadHistory<float>& history : channel)
            history.Clear();
    ClearToneState();
    mTapeSmoother.Reset(GetParameterMapped(kTapeAmount));
    mEQSmoother.Reset(GetParameterMapped(kEQAmount));
}

void TapeFrequencyResponse::ClearToneState()
{
    for (auto& state : mToneState)
        state.fill(0.0);
    mPrevInput.fill(0.0f);
    mPrevOutput.fill(0.0f);
}

bool TapeFrequencyResponse::UpdateParameters(ProcessContext&)
{
    if (IsFirstBlock())
        mToneSmoother.Reset(GetParameterMapped(kTone));
    if (IsParameterChanged(kTone))
        mToneSmoother.SetTarget(GetParameterMapped(kTone));
    if (IsParameterChanged(kToneOnOff))
    {
        mToneOn = GetParameterMapped(kToneOnOff) > 0.5f;
        if (mToneOn)
        {
            mToneSmoother.Reset(GetParameterMapped(kTone));
            ClearToneState();
            UpdateToneCoefficients();
        }
    }
    if (IsParameterChanged(kTapeAmount))
        mTapeSmoother.SetTarget(GetParameterMapped(kTapeAmount));
    if (IsParameterChanged(kEQAmount))
        mEQSmoother.SetTarget(GetParameterMapped(kEQAmount));
    return true;
}

void TapeFrequencyResponse::UpdateBandLimit(float t)
{
    if (t == mBandLimitAmount)
        return;
    mBandLimitAmount = t;
    const float lowPass = kTwoPi * (20000.0f * (1.0f - t) + 4000.0f * t) * mInverseRate;
    mSections[kLowPass] = CookbookLowPass(lowPass, 0.7071035f * std::sin(lowPass));
    const float highPass = kTwoPi * (20.0f * (1.0f - t) + 110.0f * t) * mInverseRate;
    mSections[kHighPass1] = CookbookHighPass(highPass, 0.5555556f * std::sin(highPass));
    mSections[kHighPass2] = mSections[kHighPass1];
}

void TapeFrequencyResponse::UpdateEqualiser(float e)
{
    if (e == mEqualiserAmount)
        return;
    mEqualiserAmount = e;
    const auto shelf = [this](float frequency, float exponent, float twoOverQ, bool low) {
        const float w = kTwoPi * frequency * mInverseRate;
        const float a = std::pow(10.0f, exponent);
        const float twoSqrtAAlpha = twoOverQ * std::sqrt(a) * std::sin(w);
        return low ? CookbookLowShelf(std::cos(w), a, twoSqrtAAlpha) : CookbookHighShelf(w, a, twoSqrtAAlpha);
    };
    mSections[kLowShelf880] = shelf(880.0f, -0.275f * e, 1.4285715f, true);    // -11 dB
    mSections[kLowShelf150] = shelf(150.0f, 0.2f * e, 1.4084507f, true);       // +8 dB
    mSections[kHighShelf3800] = shelf(3800.0f, -0.075f * e, 1.4084507f, false); // -3 dB
    const float w = kTwoPi * 460.0f * mInverseRate;
    mSections[kPeak460] = CookbookPeak(std::cos(w), std::pow(10.0f, 0.11f * e), 0.4761905f * std::sin(w)); // +4.4 dB
}

void TapeFrequencyResponse::UpdateToneCoefficients()
{
    const double d = mCurrentTone;
    const double rate = mSampleRate;
    const double e = 7.84784 + 47.0 * d * 0.0005;
    const double f = (0.18177344 * d + 0.006208512) * rate;
    const double den = (e + f) * rate + 1.0;
    mTone.mGain = (0.6786048 * d * rate + 28.8768) * rate / den;
    mTone.mA1 = (2.0 - rate * rate * (0.36354688 * d + 0.012417024)) / den;
    mTone.mA2 = ((f - e) * rate + 1.0) / den;
    const double t = 47.0 * d * rate * 0.0005;
    mTone.mB1 = -0.001 * (47.0 * d * rate) / (t + 1.0);
    mTone.mB2 = (t - 1.0) / (t + 1.0);
}

float TapeFrequencyResponse::ToneStep(const ToneFilter& filter, ToneHistory& history, float x)
{
    const float u = filter.mPrevInputCoefficient * history.mPrevInput + filter.mInputCoefficient * x +
                    filter.mPrevOutputCoefficient * history.mPrevOutput;
    history.mPrevInput = x;
    history.mPrevOutput = u;
    const ToneStage& tone = filter.mStage;
    const double w0 = u - tone.mA1 * history.mW1 - tone.mA2 * history.mW2;
    const double y = tone.mGain * 1.7784810126582278 * (w0 + tone.mB1 * history.mW1 + tone.mB2 * history.mW2);
    history.mW2 = history.mW1;
    history.mW1 = w0;
    return static_cast<float>(y);
}

TapeFrequencyResponse::ToneFilter TapeFrequencyResponse::CurrentToneFilter() const
{
    return {mTone, mFirstOrderInput, mFirstOrderPrevInput, mFirstOrderPrevOutput};
}

TapeFrequencyResponse::ToneHistory TapeFrequencyResponse::LoadToneHistory(uint32_t channel) const
{
    return {mPrevInput[channel], mPrevOutput[channel], mToneState[channel][0], mToneState[channel][1]};
}

void TapeFrequencyResponse::StoreToneHistory(uint32_t channel, const ToneHistory& history)
{
    mPrevInput[channel] = history.mPrevInput;
    mPrevOutput[channel] = history.mPrevOutput;
    mToneState[channel] = {history.mW1, history.mW2};
}

float TapeFrequencyResponse::RunTone(uint32_t channel, float x)
{
    ToneHistory history = LoadToneHistory(channel);
    const float y = ToneStep(CurrentToneFilter(), history, x);
    StoreToneHistory(channel, history);
    return y;
}

void TapeFrequencyResponse::ProcessSteady(const float* const* inputs, float* const* outputs, uint32_t n, float gain)
{
    // Both channels ride in lanes 0 and 1, each lane computed exactly as the
    // scalar sections would.
    using simd::native_float4;
    native_float4 b0[kSectionCount], b1[kSectionCount], b2[kSectionCount], a1[kSectionCount], a2[kSectionCount];
    native_float4 x1[kSectionCount], x2[kSectionCount], y1[kSectionCount], y2[kSectionCount];
    for (uint32_t s = 0; s < kSectionCount; ++s)
    {
        const BiquadCoefficients<float>& c = mSections[s];
        b0[s] = native_float4{c.b0, c.b0, c.b0, c.b0};
        b1[s] = native_float4{c.b1, c.b1, c.b1, c.b1};
        b2[s] = native_float4{c.b2, c.b2, c.b2, c.b2};
        a1[s] = native_float4{c.a1, c.a1, c.a1, c.a1};
        a2[s] = native_float4{c.a2, c.a2, c.a2, c.a2};
        const BiquadHistory<float>& h0 = mHistory[0][s];
        const BiquadHistory<float>& h1 = mHistory[1][s];
        x1[s] = native_float4{h0.x1, h1.x1, 0.0f, 0.0f};
        x2[s] = native_float4{h0.x2, h1.x2, 0.0f, 0.0f};
        y1[s] = native_float4{h0.y1, h1.y1, 0.0f, 0.0f};
        y2[s] = native_float4{h0.y2, h1.y2, 0.0f, 0.0f};
    }
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    for (uint32_t i = 0; i < n; ++i)
    {
        native_float4 y = {in0 != nullptr ? in0[i] : 0.0f, in1 != nullptr ? in1[i] : 0.0f, 0.0f, 0.0f};
        for (uint32_t s = 0; s < kSectionCount; ++s)
        {
            const native_float4 x = y;
            y = b0[s] * x + b1[s] * x1[s] + b2[s] * x2[s] - a1[s] * y1[s] - a2[s] * y2[s];
            x2[s] = x1[s];
            x1[s] = x;
            y2[s] = y1[s];
            y1[s] = y;
        }
        out0[i] = y[0];
        out1[i] = y[1];
    }
    for (uint32_t s = 0; s < kSectionCount; ++s)
    {
        for (uint32_t c = 0; c < kChannelCount; ++c)
            mHistory[c][s] = {x1[s][c], x2[s][c], y1[s][c], y2[s][c]};
    }

    for (uint32_t c = 0; c < kChannelCount; ++c)
    {
        float* out = outputs[c];
        if (mToneOn)
        {
            // The tone stage with its state and coefficients in locals.
            const ToneFilter filter = CurrentToneFilter();
            ToneHistory history = LoadToneHistory(c);
            for (uint32_t i = 0; i < n; ++i)
                out[i] = ToneStep(filter, history, out[i]) * gain;
            StoreToneHistory(c, history);
        }
        else
        {
            for (uint32_t i = 0; i < n; ++i)
                out[i] *= gain;
        }
    }
}

bool TapeFrequencyResponse::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float* inputs[kChannelCount] = {GetInputBuffer(context, 0), GetInputBuffer(context, 1)};
    float* outputs[kChannelCount] = {context.mOutputs[0], context.mOutputs[1]};
    const float gain = mToneOn ? kToneOnGain : kToneOffGain;
    // Settled smoothers give every sample the same coefficients: set them once.
    const bool steady =
        !mTapeSmoother.IsMoving() && !mEQSmoother.IsMoving() && !(mToneOn && mToneSmoother.IsMoving());
    if (steady && n > 0)
    {
        UpdateBandLimit(static_cast<float>(mTapeSmoother.Next()));
        UpdateEqualiser(static_cast<float>(mEQSmoother.Next()));
        if (mToneOn)
        {
            mCurrentTone = mToneSmoother.Next();
            UpdateToneCoefficients();
        }
        ProcessSteady(inputs, outputs, n, gain);
        return true;
    }
    // The smoothers advance once per sample, and both channels see the same values.
    for (uint32_t i = 0; i < n; ++i)
    {
        UpdateBandLimit(static_cast<float>(mTapeSmoother.Next()));
        UpdateEqualiser(static_cast<float>(mEQSmoother.Next()));
        if (mToneOn)
        {
            mCurrentTone = mToneSmoother.Next();
            UpdateToneCoefficients();
        }
        for (uint32_t c = 0; c < kChannelCount; ++c)
        {
            float y = inputs[c] != nullptr ? inputs[c][i] : 0.0f;
            for (uint32_t s = 0; s < kSectionCount; ++s)
                y = RunBiquad(mSections[s], mHistory[c][s], y);
            if (mToneOn)
                y = RunTone(c, y);
            outputs[c][i] = y * gain;
        }
    }
    return true;
}

} // namespace Orvanta::dsp
