#include "effects/saturation/TransfoPreCompute.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "effects/saturation/TransfoTable.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

// Per transformer type: slope limit, state limit exponent, state limit factor
// and small-signal flux scale, state limit level, drive offset (dB), state limit.
struct TypeConstants
{
    float mA;
    float mB;
    float mC;
    float mD;
    float mE;
    float mF;
};

constexpr TypeConstants kTypes[2] = {
    {-140.0f, 1.84066f, 9.53e-4f, -115.0f, 30.2f, 2.2e-5f},
    {-120.0f, 3.67259f, 0.021f, -110.0f, 55.2f, 1e-6f},
};

float DecibelsToGain(float decibels)
{
    return std::pow(10.0f, 0.05f * decibels);
}

int32_t TypeOf(float value)
{
    return std::clamp(static_cast<int32_t>(value), 0, 1);
}

} // namespace

TransfoPreCompute::TransfoPreCompute(std::string name)
    : UnitModule(std::move(name), 5, 4,
                 std::vector<ModuleParam>{
                     ModuleParam("Drive", MappingTools::kLinearMapping, 0.0f, 60.0f, 0.0f),
                     ModuleParam("Type", 2, 0.0f, 1.0f),
                     ModuleParam("GainOut", MappingTools::kLinearMapping, -60.0f, 60.0f, 0.0f),
                     ModuleParam("AutoComp", 2, 0.0f, 1.0f),
                     ModuleParam("Stereo", 2, 0.0f, 1.0f),
                     ModuleParam("ConfLoadTable", 2, 0.0f, 1.0f),
                     ModuleParam("ConfFeedbackOn", 2, 0.0f, 1.0f),
                 })
{
    SetParameter(kConfLoadTable, 1.0f);
}

float TransfoPreCompute::DriveOffset(int32_t type)
{
    return kTypes[TypeOf(static_cast<float>(type))].mE;
}

float TransfoPreCompute::ClosedFormGain(int32_t type, float sampleRate)
{
    const float c = kTypes[TypeOf(static_cast<float>(type))].mC;
    return sampleRate * 1.0174193f / (1.0f / c + 102.4f * sampleRate);
}

// ((y a + x) / (1/C + a) - y) rate k with a = 102.4 rate, arranged so that the
// large terms y a and y do not cancel in single precision.
float TransfoPreCompute::ClosedForm(int32_t type, float x, float y, float sampleRate)
{
    const float inverseFluxScale = 1.0f / kTypes[TypeOf(static_cast<float>(type))].mC;
    return (x - y * inverseFluxScale) * ClosedFormGain(type, sampleRate);
}

void TransfoPreCompute::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mInvSampleRate = 1.0f / sampleRate;
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    float* buffers[5];
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers, 5);
    mDriveCurve = buffers[0];
    mGainCurve = buffers[1];
    mDriven[0] = buffers[2];
    mDriven[1] = buffers[3];
    mCompCurve = buffers[4];
    for (SmootherLPF* smoother : {&mGainOutSmoother, &mDriveSmoother, &mCompSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
    if (mParameters[kConfLoadTable].GetMappedValue() > 0.5f && !mTablesLoaded)
    {
        mTables[0] = &GetTransfoMixBusTable();
        mTables[1] = &GetTransfoLFSatTable();
        mTablesLoaded = true;
    }
}

void TransfoPreCompute::ResetState(bool)
{
    mGainOutSmoother.Reset(DecibelsToGain(mParameters[kGainOut].GetMappedValue()));
    mAutoComp = mParameters[kAutoComp].GetMappedValue() > 0.5f;
    mIntegrator[0] = mIntegrator[1] = 0.0f;
    mSlope[0] = mSlope[1] = 0.0f;
}

bool TransfoPreCompute::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames > mBlockSize)
        return false;
    const float offset = kTypes[TypeOf(mParameters[kType].GetMappedValue())].mE;
    const float drive = mParameters[kDrive].GetModulatedValue(context, kDriveInput);
    if (mFirstBlock)
    {
        mDriveSmoother.Reset(DecibelsToGain(drive + offset));
        mCompSmoother.Reset(DecibelsToGain(0.9f * drive + offset));
    }
    mGainOutSmoother.SetTarget(DecibelsToGain(mParameters[kGainOut].GetMappedValue()));
    mGainOutSmoother.Process(mGainCurve, frames);
    mDriveSmoother.SetTarget(DecibelsToGain(drive + offset));
    mDriveSmoother.Process(mDriveCurve, frames);
    mCompSmoother.SetTarget(DecibelsToGain(0.9f * drive + offset));
    mCompSmoother.Process(mCompCurve, frames);

    if (IsParameterChanged(kType))
    {
        mType = TypeOf(mParameters[kType].GetMappedValue());
        const TypeConstants& type = kTypes[mType];
        mSlopeLimit = std::pow(std::pow(10.0f, 0.05f * type.mA) * 0.11904763f, 0.33333334f);
        mStateLimit = std::pow(std::pow(10.0f, 0.05f * type.mD) / type.mF, 1.0f / (type.mB - 1.0f)) * type.mC;
    }
    if (IsParameterChanged(kAutoComp))
        mAutoComp = mParameters[kAutoComp].GetMappedValue() > 0.5f;
    if (IsParameterChanged(kConfFeedbackOn))
        mFeedbackOn = mParameters[kConfFeedbackOn].GetMappedValue() > 0.5f;
    return true;
}

bool TransfoPreCompute::Process(ProcessContext& context)
{
    if (!mTables[mType])
        return false;
    const TransfoTable& table = *mTables[mType];
    const uint32_t frames = context.mNumFrames;

    uint32_t channels = 1;
    if (mParameters[kStereo].GetNormalizedValue() > 0.5f && context.mNumInputs > 1 && context.mInputs[1])
        channels = 2;
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* input = GetInputBuffer(context, c);
        float* output = c < context.mNumOutputs ? context.mOutputs[c] : nullptr;
        if (!input || !output)
            continue;
        float* feedbackSend = nullptr;
        if (mFeedbackOn && kFeedbackOutput + c < context.mNumOutputs)
            feedbackSend = context.mOutputs[kFeedbackOutput + c];
        if (!table.IsValid())
        {
            // Without its core table the model cannot saturate: pass the signal through.
            if (output != input)
                std::copy(input, input + frames, output);
            if (feedbackSend)
                std::fill(feedbackSend, feedbackSend + frames, 0.0f);
            continue;
        }
        const float* feedbackReturn = mFeedbackOn ? GetInputBuffer(context, kFeedbackInput + c) : nullptr;
        ProcessChannel(table, c, input, feedbackReturn, output, frames);
        if (feedbackSend)
            std::copy(output, output + frames, feedbackSend);

        if (mAutoComp)
        {
            for (uint32_t k = 0; k < frames; ++k)
                output[k] = mGainCurve[k] * output[k] / mCompCurve[k];
        }
        else
        {
            const float makeUp = DecibelsToGain(-kTypes[mType].mE);
            for (uint32_t k = 0; k < frames; ++k)
                output[k] = output[k] * mGainCurve[k] * makeUp;
        }
    }
    return true;
}

void TransfoPreCompute::ProcessChannel(const TransfoTable& table, uint32_t channel, const float* input,
                                       const float* feedback, float* output, uint32_t frames)
{
    float* driven = mDriven[channel];
    for (uint32_t k = 0; k < frames; ++k)
        driven[k] = mDriveCurve[k] * input[k];
    if (feedback)
    {
        for (uint32_t k = 0; k < frames; ++k)
            driven[k] += feedback[k];
    }

    const float inverseFluxScale = 1.0f / kTypes[mType].mC;
    const float gain = ClosedFormGain(mType, mSampleRate);
    float y = mIntegrator[channel];
    float slope = mSlope[channel];
    for (uint32_t k = 0; k < frames; ++k)
    {
        const float x = driven[k];
        float f;
        if (std::fabs(y) >= mStateLimit || std::fabs(slope) >= mSlopeLimit)
            f = table.Evaluate(x, y);
        else
            f = (x - y * inverseFluxScale) * gain;
        slope = f;
        y += f * mInvSampleRate;
        output[k] = f * 100.0f;
    }
    mIntegrator[channel] = y;
    mSlope[channel] = slope;
}

} // namespace Orvanta::dsp
