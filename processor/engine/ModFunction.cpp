#include "engine/ModFunction.h"

#include "basictools/math/mapping/MappingTools.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::engine
{

template <uint32_t PointCount, uint32_t Channels>
ModFunction<PointCount, Channels>::ModFunction(std::string name)
    : Base(std::move(name), kParameterCount)
    , mLowPass(0.00001)
{
    std::vector<dsp::ModuleParam> own;
    own.reserve(kModFunctionParameterCount - kLoopOn);
    own.emplace_back("LoopOn", 2u, 0.0f, 1.0f);
    own.emplace_back("SustainPoint", PointCount, 1.0f, 1.0f);
    own.emplace_back("LoopStartPoint", PointCount, 1.0f, 1.0f);
    own.emplace_back("EnvMode", 2u, 0.0f, 1.0f);
    own.emplace_back("LPFSmoothTime", static_cast<int32_t>(MappingTools::kExponentialMapping), 0.00001f, 4.0f, 7.0f);
    this->AppendParameters(std::move(own));

    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    this->SetParameterMapped(kEnvMode, 0.0f);
    // 0.5 reads as 0 (one-shot).
    this->SetParameterMapped(Base::kMode, 0.5f);
    this->SetParameter(Base::kConfResetToLastAfterOneIsFinished, 0.0f);
    this->ConfigureParameter(Base::kScale, linear, 0.0f, 1.0f, 1.0f);
    this->SetParameterMapped(Base::kScale, 1.0f);
    this->ConfigureParameter(Base::kRateUnSynced, static_cast<int32_t>(MappingTools::kExponentialMapping), 0.025f,
                             50.0f, 6.0f);
    this->SetParameterMapped(Base::kRateUnSynced, 0.025f);
    this->ConfigureSteppedParameter(Base::kRateSyncedType, 5, 0.0f, 1.0f);
    this->SetSyncTypeSelector(1);
    this->mCurve.SetLastPointAtOne(false);
    this->mCurve.Rebuild(*this, Base::kCurveBase);
    ResetState(true);
    this->MarkEverythingChanged();
}

template <uint32_t PointCount, uint32_t Channels>
void ModFunction<PointCount, Channels>::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockDuration = static_cast<float>(blockSize) / sampleRate;
    mLowPass.mStepsPerCall = this->ControlRateRequested() ? blockSize : 1;
    mLowPass.mSampleRate = sampleRate;
    mLowPass.UpdateStep();
    Base::SetSampleRate(sampleRate, blockSize);
}

template <uint32_t PointCount, uint32_t Channels>
void ModFunction<PointCount, Channels>::ResetState(bool)
{
    this->mPlaying = false;
    ResetPhase();
    this->mSlew.Reset(this->mCurve.Evaluate(0.0f));
    this->mFinished = true;
}

template <uint32_t PointCount, uint32_t Channels>
void ModFunction<PointCount, Channels>::ResetPhase()
{
    Base::ResetPhase();
    mReleased = false;
    mReleaseStart = 0.0f;
    mUseLastOutputAsReleaseStart = false;
    mHeldPosition = 0.0f;
    mHolding = false;
    mResetLowPass = true;
}

template <uint32_t PointCount, uint32_t Channels>
uint32_t ModFunction<PointCount, Channels>::ChosenPoint(uint32_t parameter)
{
    const uint32_t count = this->mCurve.GetPointCount();
    const float chosen = this->GetParameterMapped(parameter) - 1.0f;
    if (count == 0 || !(chosen > 0.0f))
        return 0;
    return std::min(static_cast<uint32_t>(chosen), count - 1);
}

template <uint32_t PointCount, uint32_t Channels>
bool ModFunction<PointCount, Channels>::UpdateParameters(ProcessContext& context)
{
    if (this->IsParameterChanged(kLPFSmoothTime))
    {
        mLowPass.mTime = std::max(static_cast<double>(this->GetParameterMapped(kLPFSmoothTime)), 1e-12);
        mLowPass.UpdateStep();
    }
    if (this->IsParameterChanged(Base::kControlRate))
    {
        mLowPass.mStepsPerCall = this->ControlRateRequested() ? this->mFunctionBlockLength : 1;
        mLowPass.UpdateStep();
    }
    if (this->IsParameterChanged(kEnvMode) || this->IsParameterChanged(Base::kMode))
        mEnvMode = this->GetParameterMapped(kEnvMode) > 0.5f &&
                   static_cast<int32_t>(this->GetParameterMapped(Base::kMode)) == 0;
    const bool gateOff = this->IsParameterChanged(Base::kGateIn) && !(this->GetParameterNormalized(Base::kGateIn) > 0.5f);

    Base::UpdateParameters(context);
    if (!mEnvMode || !gateOff)
        return true;

    // Gate-off in envelope mode: the run continues from the sustain point.
    const uint32_t sustain = ChosenPoint(kSustainPoint);
    const float sustainX = this->mCurve.GetPointCount() > 0 ? this->mCurve.GetPoint(sustain).mX : 0.0f;
    if (sustainX >= 1.0f)
    {
        this->SetRunningPhase(sustainX);
        this->mFinished = true;
        return true;
    }
    const bool reached = mHolding || this->GetRunningPhase() >= sustainX;
    if (this->mSynced || !reached)
        this->SetRunningPhase(sustainX);
    mReleased = true;
    mHolding = false;
    // Before the sustain point the release starts from the level reached, so the output does not jump.
    mUseLastOutputAsReleaseStart = !reached;
    engine::SegmentFeedback feedback;
    mReleaseStart = mUseLastOutputAsReleaseStart ? mLastCurveValue
                                                 : this->mCurve.EvaluateCurve(sustainX, -1.0f, feedback);
    return true;
}

template <uint32_t PointCount, uint32_t Channels>
bool ModFunction<PointCount, Channels>::Process(ProcessContext& context)
{
    mFinishedAtBlockStart = this->mFinished;
    return Base::Process(context);
}

template <uint32_t PointCount, uint32_t Channels>
bool ModFunction<PointCount, Channels>::Generate(ProcessContext& context)
{
    bool result;
    if (mEnvMode)
        result = GenerateEnvelope(context);
    else if (this->mMode == 0 && this->mFinished && this->mCurve.GetPointCount() > 0 &&
             this->mCurve.GetPoint(this->mCurve.GetPointCount() - 1).mX >= 1.0f)
        result = HoldLastPoint(context);
    else
        result = Base::Generate(context);
    SmoothOutput(context);
    return result;
}

template <uint32_t PointCount, uint32_t Channels>
bool ModFunction<PointCount, Channels>::HoldLastPoint(ProcessContext& context)
{
    const uint32_t count = context.mNumFrames;
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    this->mCurve.SetScale(this->mParameters[Base::kScale].GetModulatedValue(context, 1));
    this->mSlew.SetTarget(this->mCurve.PointValue(this->mCurve.GetPointCount() - 1));
    for (uint32_t i = 0; i < count; ++i)
    {
        this->mLastOutput = this->mSlew.Next();
        if (out != nullptr)
            out[i] = this->mLastOutput;
    }
    this->SetParameterMapped(Base::kGateOut, 0.0f);
    this->PublishOutput(Base::kOutputValue, std::clamp(this->mLastOutput, -1.0f, 1.0f));
    return true;
}

template <uint32_t PointCount, uint32_t Channels>
bool ModFunction<PointCount, Channels>::GenerateEnvelope(ProcessContext& context)
{
    BreakpointFunction& curve = this->mCurve;
    const uint32_t count = context.mNumFrames;
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    curve.SetScale(this->mParameters[Base::kScale].GetModulatedValue(context, 1));
    const uint32_t pointCount = curve.GetPointCount();

    const bool gate = this->GetParameterNormalized(Base::kGateIn) > 0.5f;
    const uint32_t sustain = ChosenPoint(kSustainPoint);
    const uint32_t loopStart = ChosenPoint(kLoopStartPoint);
    const float sustainX = pointCount > 0 ? curve.GetPoint(sustain).mX : 0.0f;
    const float loopX = pointCount > 0 ? curve.GetPoint(loopStart).mX : 0.0f;
    const bool looping = this->GetParameterMapped(kLoopOn) > 0.5f && loopStart != sustain && loopX < sustainX;
    const double loopLength = static_cast<double>(sustainX) - loopX;
    const bool sustaining = gate && !mReleased;

    // The phase engine ran past the end of the cycle while the envelope was to
    // wait at the sustain point: the run is not over.
    if (sustaining && this->mFinished && !mFinishedAtBlockStart)
    {
        this->mFinished = false;
        this->mCycleCounter = 0.0f;
    }
    const bool finished = this->mFinished;
    const bool holdLast = finished && !gate && pointCount > 0 && curve.GetPoint(pointCount - 1).mX >= 1.0f;

    SegmentFeedback feedback{static_cast<uint32_t>(this->GetParameterMapped(Base::kFeedbackNextPoint)),
                             this->GetParameterMapped(Base::kFeedbackPositionInSegment)};
    double shift = 0.0;
    double phase = this->GetRunningPhase();
    for (uint32_t i = 0; i < count; ++i)
    {
        phase = this->mPhaseBuffer[i] + shift;
        float value;
        if (holdLast)
            value = curve.GetPoint(pointCount - 1).mY;
        else if (sustaining && !finished && (mHolding || phase >= sustainX))
        {
            if (looping)
            {
                while (phase >= sustainX)
                {
                    phase -= loopLength;
                    shift -= loopLength;
                }
                value = curve.EvaluateCurve(static_cast<float>(phase), -1.0f, feedback);
            }
            else
            {
                mHolding = true;
                mHeldPosition = sustainX;
                phase = sustainX;
                value = pointCount > 0 ? curve.GetPoint(sustain).mY : 0.0f;
                feedback = {sustain + 1, 0.0f};
            }
        }
        else if (mReleased && curve.FindSegment(static_cast<float>(phase)) == sustain)
            value = curve.EvaluateCurve(static_cast<float>(phase), mReleaseStart, feedback);
        else
            value = curve.EvaluateCurve(static_cast<float>(phase), -1.0f, feedback);
        mLastCurveValue = value;
        this->mSlew.SetTarget(curve.MapOutput(value));
        this->mLastOutput = this->mSlew.Next();
        if (out != nullptr)
            out[i] = this->mLastOutput;
    }
    // The held or jumped position becomes the generator's phase.
    if (mHolding && sustaining)
        this->SetRunningPhase(mHeldPosition);
    else if (shift != 0.0)
        this->SetRunningPhase(this->GetRunningPhase() + shift);

    float gateOut = 0.0f;
    if (gate)
        gateOut = !looping || phase < (static_cast<double>(loopX) + sustainX) * 0.5 ? 1.0f : 0.0f;
    this->PublishFeedback(feedback);
    this->SetParameterMapped(Base::kGateOut, gateOut);
    this->PublishOutput(Base::kOutputValue, std::clamp(this->mLastOutput, -1.0f, 1.0f));
    return true;
}

template <uint32_t PointCount, uint32_t Channels>
void ModFunction<PointCount, Channels>::SmoothOutput(ProcessContext& context)
{
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    if (out == nullptr || context.mNumFrames == 0)
        return;
    if (mResetLowPass || this->IsFirstBlock())
    {
        mLowPass.Reset(out[0]);
        mResetLowPass = false;
    }
    for (uint32_t i = 0; i < context.mNumFrames; ++i)
    {
        mLowPass.SetTarget(out[i]);
        out[i] = mLowPass.Next();
    }
}

template class ModFunction<72, 1>;

} // namespace Orvanta::engine
