#include "effects/crossover/MultibandSplitter.h"

#include "tables/DynamicsTables.h"
#include "tables/ParameterNameTable.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

MultibandSplitter::MultibandSplitter(std::string name)
    : UnitModule(std::move(name), 2, 6, ToNameList(MultibandSplitterParameterNames))
{
    ConfigureParameter(kLowMidCrossover, MappingTools::kLinearMapping, 30.0f, 3000.0f, 0.0f);
    ConfigureParameter(kMidHighCrossover, MappingTools::kLinearMapping, 300.0f, 15000.0f, 0.0f);
    ConfigureSteppedParameter(kLowOnOff, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kHighOnOff, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kStereo, 2, 0.0f, 1.0f);
    SetParameterMapped(kStereo, 1.0f);
}

void MultibandSplitter::Section::ClearHistory()
{
    mX1[0] = mX1[1] = mX2[0] = mX2[1] = 0.0f;
    mY1[0] = mY1[1] = mY2[0] = mY2[1] = 0.0f;
}

void MultibandSplitter::ClearHistory(Crossover& crossover)
{
    for (Section& section : crossover)
        section.ClearHistory();
}

// The bilinear transform, pre-warped at the cut-off, of the second-order
// Butterworth low- and high-pass.
void MultibandSplitter::SetCrossoverFrequency(Crossover& crossover, float frequency, float sampleRate)
{
    const float omega = frequency * 6.2831855f;
    const float k = std::tan(0.5f / sampleRate * omega);
    const float w = frequency * frequency * 39.47842f;
    const float kk = omega / k;
    const float d = kk * 1.4142135f * omega;
    const float q = kk * kk;
    const float n = 1.0f / (d + q + w);
    const float lowB0 = w * n;
    const float highB0 = q * n;
    const float a1 = (w - q) * 2.0f * n;
    const float a2 = (q - d + w) * n;
    for (uint32_t s = 0; s < 4; ++s)
    {
        Section& section = crossover[s];
        const bool low = s < 2;
        section.mB0 = low ? lowB0 : highB0;
        section.mB1 = low ? 2.0f * lowB0 : -2.0f * highB0;
        section.mB2 = section.mB0;
        section.mA1 = a1;
        section.mA2 = a2;
    }
}

void MultibandSplitter::SetSampleRate(float sampleRate, uint32_t)
{
    mSampleRate = sampleRate;
}

void MultibandSplitter::ResetState(bool)
{
    ClearHistory(mLowMid);
    ClearHistory(mMidHigh);
}

bool MultibandSplitter::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kStereo))
        mChannelCount = mParameters[kStereo].GetMappedValue() <= 0.5f ? 1 : 2;
    if (IsParameterChanged(kLowOnOff))
    {
        mLowSplitOn = mParameters[kLowOnOff].GetMappedValue() > 0.5f;
        ClearHistory(mLowMid);
    }
    if (IsParameterChanged(kHighOnOff))
    {
        mHighSplitOn = mParameters[kHighOnOff].GetMappedValue() > 0.5f;
        ClearHistory(mMidHigh);
    }
    if (IsParameterChanged(kLowMidCrossover))
        SetCrossoverFrequency(mLowMid, mParameters[kLowMidCrossover].GetMappedValue(), mSampleRate);
    if (IsParameterChanged(kMidHighCrossover))
        SetCrossoverFrequency(mMidHigh, mParameters[kMidHighCrossover].GetMappedValue(), mSampleRate);
    return true;
}

bool MultibandSplitter::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    // A stereo setting on a context without the second channel splits the first only.
    uint32_t channels = mChannelCount;
    for (uint32_t c = 0; c < channels; ++c)
    {
        bool present = GetInputBuffer(context, c) != nullptr && context.mNumOutputs > 4 + c;
        for (uint32_t band = 0; present && band < 3; ++band)
            present = context.mOutputs[2 * band + c] != nullptr;
        if (!present)
            channels = c;
    }

    for (uint32_t c = 0; c < channels; ++c)
    {
        std::fill(context.mOutputs[c], context.mOutputs[c] + frames, 0.0f);
        std::fill(context.mOutputs[c + 4], context.mOutputs[c + 4] + frames, 0.0f);
    }
    if (!mLowSplitOn)
    {
        for (uint32_t c = 0; c < channels; ++c)
            std::copy(context.mInputs[c], context.mInputs[c] + frames, context.mOutputs[c + 2]);
        if (!mHighSplitOn)
            return true;
    }
    else
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            const float* in = context.mInputs[c];
            float* low = context.mOutputs[c];
            float* mid = context.mOutputs[c + 2];
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float x = in[i];
                low[i] = mLowMid[1].Process(mLowMid[0].Process(x, c), c);
                mid[i] = mLowMid[3].Process(mLowMid[2].Process(x, c), c);
            }
        }
    }
    if (mHighSplitOn)
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            const float* in = context.mInputs[c];
            float* mid = context.mOutputs[c + 2];
            float* high = context.mOutputs[c + 4];
            for (uint32_t i = 0; i < frames; ++i)
            {
                high[i] = mMidHigh[3].Process(mMidHigh[2].Process(in[i], c), c);
                mid[i] = mMidHigh[1].Process(mMidHigh[0].Process(mid[i], c), c);
            }
        }
    }
    return true;
}

} // namespace Orvanta::dsp
