#include "dsp/ADSR.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastExp.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Orvanta::dsp
{

ADSR::ADSR(std::string name, uint32_t inputCount, uint32_t parameterCount)
    : UnitModule(std::move(name), inputCount, 1, parameterCount)
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    std::vector<ModuleParam> parameters;
    parameters.reserve(kADSRParameterCount);
    parameters.emplace_back("Attack");
    parameters.emplace_back("AttackCurve", linear, -20.0f, 20.0f, 1.0f);
    parameters.emplace_back("Decay");
    parameters.emplace_back("DecayCurve", linear, -20.0f, 20.0f, 1.0f);
    parameters.emplace_back("Sustain");
    parameters.emplace_back("Release");
    parameters.emplace_back("ReleaseCurve", linear, -20.0f, 20.0f, 1.0f);
    parameters.emplace_back("ReleaseLink", 2u, 0.0f, 1.0f);
    parameters.emplace_back("ADRMode");
    parameters.emplace_back("HardRetrig");
    parameters.emplace_back("GateIn");
    parameters.emplace_back("ControlRate");
    parameters.emplace_back("OutState", 5u, 0.0f, 1.0f);
    parameters.emplace_back("OutStatePhase");
    AppendParameters(std::move(parameters));

    mSustainSmoother.mTime = 0.01;
    SetParameterMapped(kReleaseCurve, -5.0f);
    SetParameter(kControlRate, 0.0f);
    SetParameter(kHardRetrig, 1.0f);
}

ADSR::Curve ADSR::MakeCurve(float k)
{
    Curve curve;
    curve.mK = std::fabs(k) < 0.01f ? 0.0f : k;
    curve.mExpMinusOne = FastExp(curve.mK) - 1.0f;
    curve.mInvExpMinusOne = curve.mExpMinusOne != 0.0f ? 1.0f / curve.mExpMinusOne : 0.0f;
    curve.mSource = k;
    return curve;
}

float ADSR::AttackIncrement(float time)
{
    const float samples = time * mSampleRate;
    return samples == 0.0f ? 1.0f : 1.0f / samples;
}

float ADSR::DecayIncrement(float time)
{
    return 1.0f / (time * mSampleRate);
}

float ADSR::ReleaseIncrement(float time)
{
    return 1.0f / (time * mSampleRate);
}

void ADSR::RenderSustain(float sustainLevel, uint32_t length)
{
    mSustainSmoother.SetTarget(sustainLevel);
    mSustainSmoother.Process(mSustainBuffer, length);
}

float ADSR::AttackShape()
{
    return Shape(mAttackCurve, mPhase);
}

float ADSR::AttackPhaseForLevel()
{
    const float y = mOutput;
    if (mAttackCurve.mExpMinusOne == 0.0f)
        return y;
    const float z = mAttackCurve.mExpMinusOne * y + 1.0f;
    // log2 by the bit pattern of z and a rational correction of its mantissa.
    const uint32_t bits = std::bit_cast<uint32_t>(z);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F000000u);
    const float log2z = static_cast<float>(bits) * 1.1920929e-7f - 124.22552f - 1.4980303f * m - 1.72588f / (m + 0.35208872f);
    return 0.6931472f * log2z / mAttackCurve.mK;
}

float ADSR::DecayShape(float sustainLevel)
{
    return 1.0f - (1.0f - sustainLevel) * Shape(mDecayCurve, mPhase);
}

float ADSR::ReleaseShape(float level)
{
    return level - Shape(mReleaseCurve, mPhase) * level;
}

void ADSR::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    mSustainSmoother.mSampleRate = sampleRate;
    mSustainSmoother.mStepsPerCall = 1;
    mSustainSmoother.mTime = 0.01;
    mSustainSmoother.UpdateStep();
    mSustainSmoother.SetInterpolationSteps(blockSize);
    float* unused = nullptr;
    AllocateScratchBuffers(blockSize, mScratch, mSustainBuffer, unused);
}

void ADSR::ResetState(bool)
{
    mStage = kIdle;
    mPhase = 0.0f;
    mOutput = 0.0f;
    SetParameterMapped(kOutState, 0.0f);
    SetParameterMapped(kOutStatePhase, 0.0f);
    mSustainSmoother.Reset(GetParameterMapped(kSustain));
}

bool ADSR::UpdateParameters(ProcessContext& context)
{
    mAttackIncrement = AttackIncrement(mParameters[kAttack].GetModulatedValue(context, kAttack));
    UpdateCurve(mAttackCurve, mParameters[kAttackCurve].GetModulatedValue(context, kAttackCurve));

    mDecayIncrement = DecayIncrement(mParameters[kDecay].GetModulatedValue(context, kDecay));
    UpdateCurve(mDecayCurve, mParameters[kDecayCurve].GetModulatedValue(context, kDecayCurve));
    mReleaseIncrement = mDecayIncrement;
    mReleaseCurve = mDecayCurve;

    if (!(GetParameterMapped(kReleaseLink) > 0.5f))
    {
        mReleaseIncrement = ReleaseIncrement(mParameters[kRelease].GetModulatedValue(context, kRelease));
        UpdateCurve(mOwnReleaseCurve, mParameters[kReleaseCurve].GetModulatedValue(context, kReleaseCurve));
        mReleaseCurve = mOwnReleaseCurve;
    }

    if (IsParameterChanged(kADRMode))
    {
        mADRFlag = GetParameterNormalized(kADRMode) > 0.5f;
        if (mADRFlag && mStage == kSustainStage)
        {
            mStage = kReleaseStage;
            mPhase = 0.0f;
        }
        if (!(GetParameterMapped(kGateIn) > 0.5f) && mStage != kIdle && mStage != kReleaseStage)
        {
            mStage = kReleaseStage;
            mPhase = 0.0f;
        }
    }
    if (IsParameterChanged(kHardRetrig))
        mHardRetrigger = GetParameterNormalized(kHardRetrig) > 0.5f;

    if (IsParameterChanged(kGateIn))
    {
        if (GetParameterMapped(kGateIn) > 0.5f)
        {
            mPhase = mHardRetrigger ? 0.0f : AttackPhaseForLevel();
            mStage = kAttackStage;
        }
        else if (!mADRFlag && mStage != kIdle)
        {
            mStage = kReleaseStage;
            mPhase = 0.0f;
        }
    }

    if (IsParameterChanged(kControlRate))
        mControlRateFlag = GetParameterNormalized(kControlRate) > 0.5f;
    if (mControlRateFlag)
    {
        const float blockLength = static_cast<float>(context.mNumFrames);
        mAttackIncrement *= blockLength;
        mDecayIncrement *= blockLength;
        mReleaseIncrement *= blockLength;
        mStepsPerCall = 1;
    }
    else
        mStepsPerCall = context.mNumFrames;
    return true;
}

float ADSR::Step(uint32_t index)
{
    float value = 0.0f;
    switch (mStage)
    {
    case kAttackStage:
        if (!(mAttackIncrement < 1.0f))
        {
            value = 1.0f;
            mLevel = 1.0f;
            mStage = kDecayStage;
            mPhase = 0.0f;
        }
        else
        {
            value = AttackShape();
            mLevel = value;
            mPhase += mAttackIncrement;
            if (mPhase >= 1.0f)
            {
                mStage = kDecayStage;
                mPhase = 0.0f;
            }
        }
        break;
    case kDecayStage:
        value = DecayShape(mSustainBuffer[index]);
        mLevel = value;
        mPhase += mDecayIncrement;
        if (mPhase >= 1.0f)
        {
            mPhase = 0.0f;
            mStage = mADRFlag ? kReleaseStage : kSustainStage;
        }
        break;
    case kSustainStage:
        value = mSustainBuffer[index];
        mLevel = value;
        break;
    case kReleaseStage:
        value = ReleaseShape(mLevel);
        mPhase += mReleaseIncrement;
        if (mPhase >= 1.0f)
        {
            mStage = kIdle;
            mPhase = 0.0f;
        }
        break;
    default:
        value = 0.0f;
        break;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

void ADSR::RenderSteadyBlock(float* out, uint32_t count)
{
    switch (mStage)
    {
    case kSustainStage:
        simd::ClampBlock(out, mSustainBuffer, 0.0f, 1.0f, count);
        mLevel = mSustainBuffer[count - 1];
        break;
    case kAttackStage:
    {
        const Curve curve = mAttackCurve;
        float phase = mPhase;
        float value = mLevel;
        for (uint32_t i = 0; i < count; ++i, phase += mAttackIncrement)
        {
            value = Shape(curve, phase);
            out[i] = std::clamp(value, 0.0f, 1.0f);
        }
        mLevel = value;
        mPhase = phase;
        break;
    }
    case kDecayStage:
    {
        const Curve curve = mDecayCurve;
        float phase = mPhase;
        float value = mLevel;
        for (uint32_t i = 0; i < count; ++i, phase += mDecayIncrement)
        {
            value = 1.0f - (1.0f - mSustainBuffer[i]) * Shape(curve, phase);
            out[i] = std::clamp(value, 0.0f, 1.0f);
        }
        mLevel = value;
        mPhase = phase;
        break;
    }
    case kReleaseStage:
    {
        const Curve curve = mReleaseCurve;
        const float level = mLevel;
        float phase = mPhase;
        for (uint32_t i = 0; i < count; ++i, phase += mReleaseIncrement)
            out[i] = std::clamp(level - Shape(curve, phase) * level, 0.0f, 1.0f);
        mPhase = phase;
        break;
    }
    default:
        simd::FillBlock(out, 0.0f, count);
        break;
    }
    mPhase = std::clamp(mPhase, 0.0f, 1.0f);
    mOutput = out[count - 1];
}

bool ADSR::Process(ProcessContext& context)
{
    // Never more than the buffers were sized for.
    const uint32_t length = std::min(context.mNumFrames, mBlockSize);
    if (length == 0)
        return true;
    RenderSustain(mParameters[kSustain].GetModulatedValue(context, kSustain), length);
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    const uint32_t steps = std::min(mStepsPerCall, length);

    bool steady = false;
    if (!mControlRateFlag && steps > 0 && out != nullptr)
    {
        const float reach = static_cast<float>(steps);
        switch (mStage)
        {
        case kSustainStage:
        case kIdle:
            steady = true;
            break;
        case kAttackStage:
            steady = reach * mAttackIncrement + mPhase < 1.0f && !IsActiveModulation(GetInputBuffer(context, kAttack));
            break;
        case kDecayStage:
            steady = reach * mDecayIncrement + mPhase < 1.0f && !IsActiveModulation(GetInputBuffer(context, kDecay));
            break;
        case kReleaseStage:
            steady = reach * mReleaseIncrement + mPhase < 1.0f && !IsActiveModulation(GetInputBuffer(context, kRelease));
            break;
        default:
            break;
        }
    }
    if (steady)
        RenderSteadyBlock(out, steps);
    else
    {
        for (uint32_t i = 0; i < steps; ++i)
        {
            const float value = Step(i);
            if (out != nullptr)
                out[i] = value;
            mOutput = value;
        }
    }
    SetParameterMapped(kOutState, static_cast<float>(mStage));
    SetParameterMapped(kOutStatePhase, mPhase);
    return true;
}

} // namespace Orvanta::dsp
