#include "dsp/NoiseGenerator.h"

#include "dsp/ScratchBuffers.h"
#include "tables/OscillatorTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace Orvanta::dsp
{

NoiseGenerator::NoiseGenerator()
    : UnitModule("NoiseGenerator", 1, 1, kParameterCount)
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(kParameterCount);
    for (const std::string_view name : NoiseGeneratorParameterNames)
        parameters.emplace_back(std::string(name));
    AppendParameters(std::move(parameters));
    ConfigureSteppedParameter(kNoiseType, 6, 0.0f, 1.0f);
}

void NoiseGenerator::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    const float a = sampleRate * 2.2675737e-5f;
    const float pinkDb = sampleRate <= 88200.0f ? 3.5f * std::log2(a) : std::log2(sampleRate / 88200.0f) + 3.5f;

    mPinkBrownGain = 0.2238721f / std::sqrt(a);
    mBrownGain = 0.029853828f / std::sqrt(a);
    mVioletGain = 0.4216965f;
    if (sampleRate > 44100.0f)
        mVioletGain = sampleRate < 48000.0f
                          ? 0.4216965f * std::pow(10.0f, (sampleRate - 44100.0f) * 1.6666665e-5f)
                          : 0.4216965f * std::pow(10.0f, std::log2(a) * 6.5f * 0.05f + 0.065f);

    // One one-pole filter every two octaves from 1.7 Hz, each 6 dB below the previous.
    mPinkCoefficients.clear();
    mPinkGains.clear();
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    float gainSum = 0.0f;
    for (float f = 1.7f; f < sampleRate / twoPi - 1.0f; f *= 4.0f)
    {
        const float gain = std::pow(10.0f, -6.0f * static_cast<float>(mPinkGains.size()) / 20.0f);
        mPinkCoefficients.push_back(twoPi * f / sampleRate);
        mPinkGains.push_back(gain);
        gainSum += gain;
    }
    mPinkCount = static_cast<uint32_t>(mPinkGains.size());
    mPinkStates.assign(mPinkCount, 0.0f);
    mPinkNormalization = gainSum > 0.0f ? std::pow(10.0f, pinkDb / 20.0f) / gainSum * 14.125375f : 0.0f;

    const float t = sampleRate * 0.015915494f;
    mHighPassA = t / (t + 1.0f);
    mHighPassBeta = (1.0f - t) / (t + 1.0f);

    const float omega = 125663.71f / sampleRate;
    const float alpha = std::sin(omega) * 0.70710677f;
    const float cosine = std::cos(omega);
    mB0 = (1.0f - cosine) / (2.0f * (1.0f + alpha));
    mB2 = mB0;
    mB1 = (1.0f - cosine) / (1.0f + alpha);
    mA1 = -2.0f * cosine / (1.0f + alpha);
    mA2 = (1.0f - alpha) / (1.0f + alpha);

    mScratch.assign(RoundUpToFour(blockSize), 0.0f);
}

void NoiseGenerator::ClearStates()
{
    std::fill(mPinkStates.begin(), mPinkStates.end(), 0.0f);
    mBrownIntegrator = 0.0f;
    mHighPassState = 0.0f;
    mVioletPrevious = 0.0f;
    mS1 = 0.0f;
    mS2 = 0.0f;
}

void NoiseGenerator::ResetState(bool)
{
    ClearStates();
}

bool NoiseGenerator::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kNoiseType))
    {
        mType = static_cast<int32_t>(GetParameterMapped(kNoiseType));
        ClearStates();
    }
    if (IsParameterChanged(kNoiseColor))
        mColor = GetParameterNormalized(kNoiseColor);
    return true;
}

float NoiseGenerator::Pink(float white)
{
    float sum = 0.0f;
    for (uint32_t j = 0; j < mPinkCount; ++j)
    {
        mPinkStates[j] = (1.0f - mPinkCoefficients[j]) * mPinkStates[j] + mPinkCoefficients[j] * white;
        sum += mPinkStates[j] * mPinkGains[j];
    }
    return sum * mPinkNormalization;
}

float NoiseGenerator::Brown(float input)
{
    mBrownIntegrator += input;
    const float y = mBrownIntegrator * mBrownGain;
    const float out = mHighPassA * y + mHighPassState;
    mHighPassState = -mHighPassA * y - mHighPassBeta * out;
    return out;
}

float NoiseGenerator::Violet(float white)
{
    const float difference = white - mVioletPrevious;
    mVioletPrevious = white;
    const float y = mB0 * difference + mS1;
    mS1 = mB1 * difference - mA1 * y + mS2;
    mS2 = mB2 * difference - mA2 * y;
    return y * mVioletGain;
}

bool NoiseGenerator::Process(ProcessContext& context)
{
    if (context.mNumOutputs == 0 || context.mOutputs == nullptr || context.mOutputs[0] == nullptr)
        return true;
    float* out = context.mOutputs[0];
    const uint32_t count = std::min<uint32_t>(context.mNumFrames, static_cast<uint32_t>(mScratch.size()));
    for (uint32_t i = 0; i < count; ++i)
        out[i] = mRandom.NextBipolar();

    switch (mType)
    {
    case kViolet:
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Violet(out[i]);
        break;
    case kPink:
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Pink(out[i]);
        break;
    case kBrown:
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Brown(out[i]);
        break;
    case kPinkBrown:
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Brown(Pink(out[i])) * mPinkBrownGain;
        break;
    case kBlend:
    {
        float colour = mColor;
        if (context.mNumInputs > 0 && context.mInputs != nullptr && context.mInputs[0] != nullptr)
            colour += context.mInputs[0][0];
        colour = std::clamp(colour, 0.0f, 1.0f);
        if (colour < 0.25f)
        {
            const float pinkShare = 4.0f * colour;
            for (uint32_t i = 0; i < count; ++i)
            {
                const float white = out[i];
                const float pink = Pink(white);
                out[i] = pinkShare * pink + (1.0f - pinkShare) * Brown(white);
            }
        }
        else if (colour < 0.5f)
        {
            const float whiteShare = 4.0f * (colour - 0.25f);
            for (uint32_t i = 0; i < count; ++i)
                out[i] = whiteShare * out[i] + (1.0f - whiteShare) * Pink(out[i]);
        }
        else
        {
            const float violetShare = 2.0f * (colour - 0.5f);
            for (uint32_t i = 0; i < count; ++i)
                out[i] = violetShare * Violet(out[i]) + (1.0f - violetShare) * out[i];
        }
        break;
    }
    default:
        break;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    return true;
}

} // namespace Orvanta::dsp
