#include "effects/distortion/Waveshaper.h"

#include "dsp/DecibelsToGainBlock.h"
#include "dsp/ScratchBuffers.h"
#include "tables/DistortionTables.h"

#include <cmath>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr uint32_t kWetModulationInput = 2;
constexpr uint32_t kDriveModulationInput = 3;
constexpr double kSmoothingTime = 0.002;
constexpr float kCloseness = 0.0001f;

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    for (std::string_view name : WaveshaperParameterNames)
        parameters.emplace_back(std::string(name));
    parameters[Waveshaper::kStereo] = ModuleParam(std::string(WaveshaperParameterNames[Waveshaper::kStereo]), 2u,
                                                  0.0f, 1.0f);
    return parameters;
}

void PrepareSmoother(SmootherInterpLPF& smoother, float sampleRate, uint32_t blockSize)
{
    smoother.mTime = kSmoothingTime;
    smoother.mStepsPerCall = 1;
    smoother.mSampleRate = sampleRate;
    smoother.UpdateStep();
    smoother.SetInterpolationSteps(blockSize);
}

float DecibelsToLinear(float decibels)
{
    return static_cast<float>(std::pow(10.0, 0.05 * decibels));
}

// 1.5 v - 0.5 v^3 inside [-1, 1], its sign beyond; and its antiderivative.
double Antiderivative(double v)
{
    const double a = std::fabs(v);
    if (a <= 1.0)
    {
        const double v2 = v * v;
        return 0.75 * v2 - 0.125 * v2 * v2;
    }
    return a - 0.375;
}

float* OutputBuffer(const ProcessContext& context, uint32_t index)
{
    return index < context.mNumOutputs && context.mOutputs != nullptr ? context.mOutputs[index] : nullptr;
}

} // namespace

Waveshaper::Waveshaper()
    : UnitModule("Waveshaper", 4, 2, MakeParameters())
{
    mDriveSmoother.mTime = kSmoothingTime;
    mOutGainSmoother.mTime = kSmoothingTime;
    mWetSmoother.mTime = kSmoothingTime;
}

float Waveshaper::Shape(float x, float previous)
{
    const float difference = x - previous;
    if (std::fabs(difference) > kCloseness)
        return static_cast<float>((Antiderivative(x) - Antiderivative(previous)) / difference);
    if (std::fabs(x) <= 1.0f && std::fabs(previous) <= 1.0f)
    {
        const float sum = x + previous;
        return (0.75f - 0.0625f * sum * sum) * sum;
    }
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

void Waveshaper::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mBlockLength = blockSize > 0 ? RoundUpToFour(blockSize) : 0;
    mScratch.assign(4u * static_cast<size_t>(mBlockLength), 0.0f);
    PrepareSmoother(mDriveSmoother, sampleRate, blockSize);
    PrepareSmoother(mOutGainSmoother, sampleRate, blockSize);
    PrepareSmoother(mWetSmoother, sampleRate, blockSize);
    // A one-pole low-pass near 16 Hz by the bilinear transform.
    const float k = std::tan(50.0f / sampleRate);
    mEnvB0 = k / (k + 1.0f);
    mEnvB1 = mEnvB0;
    mEnvA1 = (k - 1.0f) / (k + 1.0f);
}

void Waveshaper::ClearStates()
{
    mChannels.fill(ChannelState{});
    mEnvelope = 0.0f;
    mEnvelopeState = 0.0f;
}

void Waveshaper::ResetState(bool)
{
    ClearStates();
    mOutGainSmoother.Reset(DecibelsToLinear(GetParameterMapped(kOutGain)));
    mDriveSmoother.Reset(DecibelsToLinear(GetParameterMapped(kDrive)));
    mWetSmoother.Reset(GetParameterMapped(kWet));
    SetParameter(kOverload, 0.0f);
}

bool Waveshaper::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kStereo))
    {
        mChannelCount = static_cast<uint32_t>(GetParameterMapped(kStereo)) + 1;
        ClearStates();
    }
    if (IsParameterChanged(kAutoComp))
        mAutoComp = GetParameterNormalized(kAutoComp) > 0.5f;
    return true;
}

bool Waveshaper::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames == 0 || frames > mBlockSize)
        return false;

    float* const drive = mScratch.data();
    float* const outGain = drive + mBlockLength;
    float* const wet = outGain + mBlockLength;
    float* const compensation = wet + mBlockLength;

    mDriveSmoother.SetTarget(DecibelsToLinear(mParameters[kDrive].GetModulatedValue(context, kDriveModulationInput)));
    mDriveSmoother.Process(drive, frames);

    if (mAutoComp)
    {
        for (uint32_t j = 0; j < frames; ++j)
        {
            const float g = 20.0f * std::log10(drive[j]);
            compensation[j] = ((0.013674242f - 8.712121e-5f * g) * g - 0.67045456f) * g - 2.939394f;
        }
        DecibelsToGainBlock((frames + 3) / 4, compensation, compensation);
    }
    else
        std::fill(compensation, compensation + frames, 1.0f);

    mWetSmoother.SetTarget(mParameters[kWet].GetModulatedValue(context, kWetModulationInput));
    mWetSmoother.Process(wet, frames);
    mOutGainSmoother.SetTarget(DecibelsToLinear(GetParameterMapped(kOutGain)));
    mOutGainSmoother.Process(outGain, frames);

    for (uint32_t c = 0; c < mChannelCount && c < 2; ++c)
    {
        const float* in = GetInputBuffer(context, c);
        float* out = OutputBuffer(context, c);
        if (in == nullptr || out == nullptr)
            break;
        ChannelState& state = mChannels[c];
        std::array<float, 4>& s = state.mUp;
        std::array<float, 4>& t = state.mDown;
        for (uint32_t j = 0; j < frames; ++j)
        {
            const float x = in[j];
            const float u = drive[j] * x;
            mEnvelope = mEnvB0 * std::fabs(u) + mEnvelopeState;
            mEnvelopeState = mEnvelope * (mEnvB1 - mEnvA1);

            float shaped = 0.0f;
            for (int k = 0; k < 2; ++k)
            {
                const float v = k == 0 ? u : 0.0f;
                // Up-sampling low-pass, DC gain 2 to make up for the zero stuffing.
                const float y = 0.086664736f * v + s[0];
                s[0] = 1.151526f * y + 0.34665895f * v + s[1];
                s[1] = 0.5199884f * v - 1.3424125f * y + s[2];
                s[2] = 0.762187f * y + 0.34665895f * v + s[3];
                s[3] = 0.086664736f * v - 0.26461843f * y;

                const float w = Shape(y, state.mPreviousInput);
                state.mPreviousInput = y;

                // Down-sampling low-pass, DC gain 1; every second output is dropped.
                const float z = 0.043332368f * w + t[0];
                const float t0 = 1.151526f * z + 0.17332947f * w + t[1];
                const float t1 = 0.2599942f * w - 1.3424125f * z + t[2];
                const float t2 = 0.762187f * z + 0.17332947f * w + t[3];
                const float t3 = 0.043332368f * w - 0.26461843f * z;
                t = {t0, t1, t2, t3};
                if (k == 0)
                    shaped = z;
            }
            out[j] = wet[j] * shaped * outGain[j] * compensation[j] + (1.0f - wet[j]) * x;
        }
        SetParameter(kOverload, mEnvelope > 0.25f ? 1.0f : 0.0f);
    }
    return true;
}

} // namespace Orvanta::dsp
