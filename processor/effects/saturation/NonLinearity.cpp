#include "effects/saturation/NonLinearity.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastTanh.h"
#include "dsp/PolynomialLog2.h"

#include <utility>
#include <vector>

namespace Orvanta::dsp
{

NonLinearity::NonLinearity(std::string name)
    : UnitModule(std::move(name), 3, 2,
                 std::vector<ModuleParam>{
                     ModuleParam("Amount", MappingTools::kExponentialMapping, 0.0f, 1.0f, 4.0f),
                     ModuleParam("BoostOn", 2, 0.0f, 1.0f),
                     ModuleParam("ConfAmountMax", MappingTools::kLinearMapping, 1.0f, 80.0f, 0.0f),
                 })
{
    SetParameterMapped(kConfAmountMax, 45.0f);
    mBoostSmoother.mRange = kBoostGain;
}

float NonLinearity::MakeupCurve(float amount)
{
    return (((1.4614187f - 0.7390189f * amount) * amount + 0.03032257f) * amount + 0.459579f) * 0.63095737f;
}

float NonLinearity::DriveCompensation(float drive)
{
    return 8.0f / PolynomialPow2(0.8f * PolynomialLog2(drive));
}

void NonLinearity::SetSampleRate(float sampleRate, uint32_t)
{
    mDriveSmoother.mSampleRate = sampleRate;
    mDriveSmoother.mStepsPerCall = 1;
    mDriveSmoother.UpdateStep();

    mBoostSmoother.mSampleRate = sampleRate;
    mBoostSmoother.UpdateStep();

    const ModuleParam& amount = mParameters[kAmount];
    mMakeupSmoother.mRange = MakeupCurve(amount.mMax) - MakeupCurve(amount.mMin);
    mMakeupSmoother.mSampleRate = sampleRate;
    mMakeupSmoother.UpdateStep();
}

void NonLinearity::ResetState(bool)
{
}

bool NonLinearity::UpdateParameters(ProcessContext& context)
{
    const float amount = mParameters[kAmount].GetModulatedValue(context, kAmountInput);
    if (IsParameterChanged(kConfAmountMax))
        mAmountMax = mParameters[kConfAmountMax].GetMappedValue();

    if (mFirstBlock)
    {
        const float drive = amount * mAmountMax + 1.0f;
        mDriveSmoother.Reset(drive);
        mCompensation = DriveCompensation(drive);
        if (mParameters[kBoostOn].GetNormalizedValue() > 0.5f)
        {
            mBoostSmoother.Reset(kBoostGain);
            mMakeupSmoother.Reset(MakeupCurve(mParameters[kAmount].GetMappedValue()));
        }
        else
        {
            mBoostSmoother.Reset(1.0f);
            mMakeupSmoother.Reset(1.0f);
        }
    }

    mDriveSmoother.SetTarget(amount * mAmountMax + 1.0f);
    if (IsParameterChanged(kBoostOn))
        mBoostOn = mParameters[kBoostOn].GetNormalizedValue() > 0.5f;
    mBoostSmoother.SetTarget(mBoostOn ? kBoostGain : 1.0f);
    mMakeupSmoother.SetTarget(mBoostOn ? MakeupCurve(amount) : 1.0f);
    return true;
}

bool NonLinearity::Process(ProcessContext& context)
{
    if (context.mNumInputs < 1 || context.mNumOutputs < 1 || !context.mInputs[0] || !context.mOutputs[0])
        return true;
    const float* input = context.mInputs[0];
    float* output = context.mOutputs[0];
    float* driven = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;

    for (uint32_t i = 0; i < context.mNumFrames; ++i)
    {
        const float boost = mBoostSmoother.Next();
        float drive;
        if (mDriveSmoother.IsMoving())
        {
            drive = mDriveSmoother.Next();
            mCompensation = DriveCompensation(drive);
        }
        else
        {
            drive = static_cast<float>(mDriveSmoother.GetCurrent());
        }
        const float makeup = mMakeupSmoother.Next();
        const float d = drive * 0.15357125f * (input[i] * mInputGain * boost);
        output[i] = FastTanh(d) * mCompensation * (makeup * mOutputGain);
        if (driven)
            driven[i] = d;
    }
    return true;
}

} // namespace Orvanta::dsp
