#include "dsp/DADSR.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

// The first value of an input when it is an active modulation, else 0.
float ActiveValue(const float* buffer)
{
    return IsActiveModulation(buffer) ? buffer[0] : 0.0f;
}

} // namespace

DADSR::DADSR(std::string name)
    : ADSR(std::move(name), 12, kParameterCount)
    , mScaleSmoother(0.005)
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    std::vector<ModuleParam> parameters;
    parameters.reserve(static_cast<uint32_t>(kDADSRParameterCount) - kADSRParameterCount);
    parameters.emplace_back("DADSRGate");
    parameters.emplace_back("DelayTime");
    parameters.emplace_back("Scale");
    parameters.emplace_back("KeyboardOn");
    parameters.emplace_back("KeyboardNote", linear, 0.0f, 127.0f, 1.0f);
    parameters.emplace_back("KeyboardTimeAmount", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("VelocityOn");
    parameters.emplace_back("VelocityValue", 128u, 0.0f, 1.0f);
    parameters.emplace_back("VelocityTimeAmount", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("VelocityScaleAmount", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("ConfRetrigBehavior", 2u, 0.0f, 1.0f);
    AppendParameters(std::move(parameters));

    SetParameterMapped(kScale, 1.0f);
    SetParameterMapped(kConfRetrigBehavior, 0.0f);
    SetParameter(kControlRate, 1.0f);
    mScaleSmootherPerSample.mTime = 0.005;
}

float DADSR::DelayIncrement(float time, uint32_t blockLength)
{
    return time > 0.0f ? static_cast<float>(blockLength) / (time * mSampleRate) : 1.0f;
}

void DADSR::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mScaleSmoother.mStepsPerCall = blockSize;
    mScaleSmoother.mSampleRate = sampleRate;
    mScaleSmoother.UpdateStep();
    mScaleSmootherPerSample.mSampleRate = sampleRate;
    mScaleSmootherPerSample.mStepsPerCall = 1;
    mScaleSmootherPerSample.mTime = 0.005;
    mScaleSmootherPerSample.UpdateStep();
    mScaleSmootherPerSample.SetInterpolationSteps(blockSize);
    mScaleStorage.assign(RoundUpToFour(blockSize), 0.0f);
    ADSR::SetSampleRate(sampleRate, blockSize);
}

void DADSR::ResetState(bool hard)
{
    mDelayState = kDelayIdle;
    mDelayPosition = 0.0f;
    ADSR::ResetState(hard);
}

void DADSR::Regate()
{
    SetParameter(kGateIn, 0.0f);
    SetParameter(kGateIn, 1.0f);
}

ProcessContext DADSR::InnerContext(const ProcessContext& context)
{
    ProcessContext inner = context;
    if (mUseInputTable)
    {
        inner.mInputs = mInputTable.data();
        inner.mNumInputs = kInputCount;
    }
    return inner;
}

bool DADSR::UpdateParameters(ProcessContext& context)
{
    if (IsParameterChanged(kConfRetrigBehavior))
        mRetrigBehavior = GetParameterNormalized(kConfRetrigBehavior) > 0.5f ? 1 : 0;
    if (mRegatePending)
    {
        Regate();
        mRegatePending = false;
    }

    const float delay = mParameters[kDelayTime].GetModulatedValue(context, 7);
    mDelayIncrement = DelayIncrement(delay, context.mNumFrames);

    if (IsParameterChanged(kDADSRGate))
    {
        if (GetParameterMapped(kDADSRGate) > 0.5f)
        {
            if (mRetrigBehavior == 0 && GetParameterNormalized(kHardRetrig) < 0.5f && mDelayState == kEnvelopeRunning &&
                mStage != kIdle)
            {
                Regate();
                mDelayState = kEnvelopeRunning;
            }
            else
            {
                mDelayPosition = 0.0f;
                if (delay != 0.0f)
                    mDelayState = kDelayRunning;
                else
                {
                    Regate();
                    mDelayState = kEnvelopeRunning;
                }
            }
        }
        else if (mDelayState == kDelayRunning)
        {
            mDelayState = kDelayIdle;
            mDelayPosition = 0.0f;
        }
        else
            SetParameter(kGateIn, 0.0f);
    }

    if (AnyParameterChanged())
    {
        if (IsParameterChanged(kKeyboardNote))
            mKeyFactor = std::clamp((GetParameterMapped(kKeyboardNote) - 60.0f) / 36.0f, -1.0f, 1.0f);
        if (IsParameterChanged(kVelocityValue))
            mVelocityFactor = GetParameterMapped(kVelocityValue) / 127.0f;
        if (IsParameterChanged(kKeyboardOn))
            mKeyboardOnFlag = GetParameterNormalized(kKeyboardOn) > 0.5f;
        if (IsParameterChanged(kVelocityOn))
            mVelocityOnFlag = GetParameterNormalized(kVelocityOn) > 0.5f;
    }

    float offset = 0.0f;
    if (mKeyboardOnFlag)
        offset = -mParameters[kKeyboardTimeAmount].GetModulatedValue(context, 9) * mKeyFactor;
    mVelocityScaleFactor = 1.0f;
    if (mVelocityOnFlag)
    {
        const float v = mVelocityFactor;
        const float g = mParameters[kVelocityScaleAmount].GetModulatedValue(context, 11);
        mVelocityScaleFactor = g > 0.0f ? 1.0f + g * (v - 1.0f) : 1.0f + g * v;
        offset += v * mParameters[kVelocityTimeAmount].GetModulatedValue(context, 10);
    }

    mUseInputTable = mKeyboardOnFlag || mVelocityOnFlag;
    if (mUseInputTable)
    {
        const uint32_t available = context.mInputs != nullptr ? std::min(context.mNumInputs, kInputCount) : 0u;
        for (uint32_t i = 0; i < kInputCount; ++i)
            mInputTable[i] = i < available ? context.mInputs[i] : nullptr;
        // Inactive inputs add nothing (their marker says so).
        mDecayInput.SetValue(std::clamp(offset + ActiveValue(mInputTable[kDecay]), -1.0f, 1.0f));
        mReleaseInput.SetValue(std::clamp(offset + ActiveValue(mInputTable[kRelease]), -1.0f, 1.0f));
        mInputTable[kDecay] = mDecayInput.Signal();
        mInputTable[kRelease] = mReleaseInput.Signal();
    }

    ProcessContext inner = InnerContext(context);
    ADSR::UpdateParameters(inner);

    const float* scaleInput = GetInputBuffer(context, 8);
    float target = GetParameterNormalized(kScale);
    if (IsActiveModulation(scaleInput))
        target = std::clamp(target + scaleInput[0], 0.0f, 1.0f);
    target *= mVelocityScaleFactor;
    if (IsParameterChanged(kControlRate) || IsFirstBlock())
    {
        mScaleSmoother.Reset(target);
        mScaleSmootherPerSample.Reset(target);
    }
    if (mControlRateFlag)
        mScaleSmoother.SetTarget(target);
    else
        mScaleSmootherPerSample.SetTarget(target);
    return true;
}

bool DADSR::Process(ProcessContext& context)
{
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    const uint32_t length = std::min(context.mNumFrames, mBlockSize);
    if (out != nullptr)
        std::fill(out, out + (mControlRateFlag ? std::min(length, 1u) : length), 0.0f);
    ProcessContext inner = InnerContext(context);

    if (mDelayState == kDelayRunning && GetParameterNormalized(kDADSRGate) > 0.5f)
    {
        mDelayPosition += mDelayIncrement;
        if (mRetrigBehavior != 0)
            ADSR::Process(inner);
        if (mDelayPosition >= 1.0f)
        {
            mDelayState = kEnvelopeRunning;
            mRegatePending = true;
        }
        return true;
    }
    if (mDelayState != kEnvelopeRunning)
        return true;

    ADSR::Process(inner);
    if (out != nullptr)
    {
        if (mControlRateFlag)
            out[0] *= mScaleSmoother.Next();
        else if (length >= 4)
        {
            float* scale = mScaleStorage.data();
            mScaleSmootherPerSample.Process(scale, length);
            for (uint32_t i = 0; i < length; ++i)
                out[i] *= scale[i];
        }
    }
    if (mStage == kIdle)
    {
        mDelayState = kDelayIdle;
        mDelayPosition = 0.0f;
    }
    return true;
}

} // namespace Orvanta::dsp
