#include "dsp/FunctionGenerator.h"

#include "basictools/math/mapping/MappingTools.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

template <uint32_t PointCount, uint32_t Channels>
FunctionGenerator<PointCount, Channels>::FunctionGenerator(std::string name, uint32_t parameterCount)
    : IGenerator(std::move(name), 2, 1, parameterCount)
    , mCurve(PointCount, true, true)
    , mSlew(0.00001f)
{
    AppendParameters(Layout::MakeParameters(PointCount));

    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    std::vector<ModuleParam> own;
    own.reserve(kFunctionGeneratorParameterCount - kOwnBase);
    own.emplace_back("CntrlSrc");
    own.emplace_back("OutputValue", linear, -1.0f, 1.0f, 1.0f);
    own.emplace_back("Smooth", linear, 0.00001f, 1.0f, 1.0f);
    own.emplace_back("Destination");
    own.emplace_back("Amount", linear, -1.0f, 1.0f, 1.0f);
    own.emplace_back("GateOut");
    own.emplace_back("ConfResetToLastAfterOneIsFinished");
    AppendParameters(std::move(own));

    SetParameterMapped(kLastActivePointIndex, 2.0f);
    SetParameterMapped(kScale, 1.0f);
    SetParameter(kConfResetToLastAfterOneIsFinished, 1.0f);
    SetParameterMapped(kRandomAmount, 0.0f);
    SetParameterMapped(kTensionMode, 0.0f);
    SetRateInput(kRateInputPerBlock, 0);
    SetTable(GeneratorSyncLengths);
    mCurve.Rebuild(*this, kCurveBase);
    ResetState(true);
    MarkEverythingChanged();
}

template <uint32_t PointCount, uint32_t Channels>
void FunctionGenerator<PointCount, Channels>::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    IGenerator::SetSampleRate(sampleRate, blockSize);
    mFunctionSampleRate = sampleRate;
    mFunctionBlockLength = blockSize;
    mSlew.mStepsPerCall = ControlRateRequested() ? blockSize : 1;
    mSlew.mSampleRate = sampleRate;
    mSlew.UpdateStep();
}

template <uint32_t PointCount, uint32_t Channels>
void FunctionGenerator<PointCount, Channels>::ResetState(bool)
{
    mPlaying = false;
    ResetPhase();
    mSlew.Reset(mCurve.Evaluate(0.0f));
}

template <uint32_t PointCount, uint32_t Channels>
void FunctionGenerator<PointCount, Channels>::ResetPhase()
{
    IGenerator::ResetPhase();
    mLastOutput = mSlew.GetCurrent();
    PublishOutput(kFeedbackNextPoint, 0.0f);
    PublishOutput(kFeedbackPositionInSegment, 0.0f);
    PublishOutput(kOutputValue, std::clamp(mLastOutput, -1.0f, 1.0f));
    mCurve.Randomize();
}

template <uint32_t PointCount, uint32_t Channels>
bool FunctionGenerator<PointCount, Channels>::UpdateParameters(ProcessContext& context)
{
    if (IsParameterChanged(kSmooth))
    {
        mSlew.mTime = std::max(GetParameterMapped(kSmooth) * 0.3f, 1e-12f);
        mSlew.UpdateStep();
    }
    if (IsParameterChanged(kControlRate))
    {
        mSlew.mStepsPerCall = ControlRateRequested() ? mFunctionBlockLength : 1;
        mSlew.UpdateStep();
    }
    const bool anyChanged = AnyParameterChanged();
    IGenerator::UpdateParameters(context);
    if (anyChanged)
        mCurve.Rebuild(*this, kCurveBase);
    if (IsParameterChanged(kGateIn) && !(GetParameterNormalized(kGateIn) > 0.5f))
    {
        PublishOutput(kFeedbackNextPoint, 0.0f);
        PublishOutput(kFeedbackPositionInSegment, 0.0f);
    }
    return true;
}

template <uint32_t PointCount, uint32_t Channels>
uint32_t FunctionGenerator<PointCount, Channels>::HeldPointIndex() const
{
    const uint32_t count = mCurve.GetPointCount();
    if (count == 0)
        return 0;
    uint32_t last = count - 1;
    if (last > 0 && mCurve.GetPoint(last).mX == mCurve.GetPoint(last - 1).mX)
        --last;
    return last;
}

template <uint32_t PointCount, uint32_t Channels>
bool FunctionGenerator<PointCount, Channels>::Generate(ProcessContext& context)
{
    const uint32_t count = context.mNumFrames;
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    if (out != nullptr)
        std::fill(out, out + count, 0.0f);
    const bool triggered = std::any_of(mTriggerBuffer, mTriggerBuffer + count, [](float t) { return t != 0.0f; });
    mCurve.SetScale(mParameters[kScale].GetModulatedValue(context, 1));

    const bool finishedOneShot = mMode == 0 && mFinished;
    const bool holdLast = finishedOneShot && GetParameterNormalized(kConfResetToLastAfterOneIsFinished) > 0.5f;
    const float held = holdLast ? mCurve.PointValue(HeldPointIndex()) : 0.0f;
    engine::SegmentFeedback feedback{static_cast<uint32_t>(GetParameterMapped(kFeedbackNextPoint)),
                                     GetParameterMapped(kFeedbackPositionInSegment)};
    for (uint32_t i = 0; i < count; ++i)
    {
        float value;
        if (holdLast && held == mLastOutput)
            value = mLastOutput;
        else
        {
            mSlew.SetTarget(holdLast ? held : mCurve.Evaluate(mPhaseBuffer[i], -1.0f, feedback));
            value = mSlew.Next();
        }
        mLastOutput = value;
        if (out != nullptr)
            out[i] = value;
    }
    PublishFeedback(feedback);
    SetParameterMapped(kGateOut, finishedOneShot || triggered ? 0.0f : 1.0f);
    PublishOutput(kOutputValue, std::clamp(mLastOutput, -1.0f, 1.0f));
    return true;
}

template <uint32_t PointCount, uint32_t Channels>
void FunctionGenerator<PointCount, Channels>::PublishOutput(uint32_t id, float mapped)
{
    const float before = GetParameterMapped(id);
    SetParameterMapped(id, mapped);
    if (before != mapped && !mListeners.empty())
    {
        const float normalized = GetParameterNormalized(id);
        for (FunctionGeneratorListener* listener : mListeners)
            listener->OnFunctionOutputChanged(id, normalized);
    }
}

template <uint32_t PointCount, uint32_t Channels>
void FunctionGenerator<PointCount, Channels>::PublishFeedback(const engine::SegmentFeedback& feedback)
{
    PublishOutput(kFeedbackNextPoint, static_cast<float>(feedback.mNextPoint));
    PublishOutput(kFeedbackPositionInSegment, feedback.mPositionInSegment);
}

template class FunctionGenerator<72, 1>;

} // namespace Orvanta::dsp
