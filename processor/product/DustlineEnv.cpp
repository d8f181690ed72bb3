#include "product/DustlineEnv.h"

#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <vector>

namespace Orvanta::Processor
{

namespace
{

float ActiveValue(const float* buffer)
{
    return dsp::IsActiveModulation(buffer) ? buffer[0] : 0.0f;
}

} // namespace

DustlineEnv::DustlineEnv(std::string name)
    : ADSRDisp(std::move(name), kParameterCount)
    , mGainSmoother(0.05)
{
    std::vector<dsp::ModuleParam> parameters;
    parameters.reserve(3);
    parameters.emplace_back("VelocityAmount");
    parameters.emplace_back("VelocityValue");
    parameters.emplace_back("VelocityTimeAmount");
    AppendParameters(std::move(parameters));
}

float DustlineEnv::VelocityGain()
{
    const float amount = GetParameterMapped(kVelocityAmount);
    return amount * GetParameterMapped(kVelocityValue) + (1.0f - amount);
}

void DustlineEnv::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mGainStorage.assign(dsp::RoundUpToFour(blockSize), 1.0f);
    mGainSmoother.mStepsPerCall = 1;
    mGainSmoother.mSampleRate = sampleRate;
    mGainSmoother.UpdateStep();
    ADSRDisp::SetSampleRate(sampleRate, blockSize);
}

void DustlineEnv::ResetState(bool hard)
{
    mGainSmoother.Reset(VelocityGain());
    ADSRDisp::ResetState(hard);
}

DustlineEnv::ProcessContext DustlineEnv::InnerContext(const ProcessContext& context)
{
    ProcessContext inner = context;
    inner.mInputs = mInputTable.data();
    inner.mNumInputs = kInputCount;
    return inner;
}

bool DustlineEnv::UpdateParameters(ProcessContext& context)
{
    if (AnyParameterChanged())
    {
        const bool velocity = IsParameterChanged(kVelocityValue);
        const bool amount = IsParameterChanged(kVelocityAmount);
        if (velocity || amount)
            mGainSmoother.SetTarget(VelocityGain());
        if (velocity || amount || IsParameterChanged(kVelocityTimeAmount))
            mTimeOffset = GetParameterMapped(kVelocityValue) * GetParameterMapped(kVelocityTimeAmount) *
                          GetParameterMapped(kVelocityAmount);
    }
    const uint32_t length = std::min(context.mNumFrames, mBlockSize);
    if (length >= 4)
        mGainSmoother.Process(mGainStorage.data(), length);

    const uint32_t available = context.mInputs != nullptr ? std::min(context.mNumInputs, kInputCount) : 0u;
    for (uint32_t i = 0; i < kInputCount; ++i)
        mInputTable[i] = i < available ? context.mInputs[i] : nullptr;
    mDecayInput.SetValue(std::clamp(mTimeOffset + ActiveValue(mInputTable[kDecay]), -1.0f, 1.0f));
    mReleaseInput.SetValue(std::clamp(mTimeOffset + ActiveValue(mInputTable[kRelease]), -1.0f, 1.0f));
    mInputTable[kDecay] = mDecayInput.Signal();
    mInputTable[kRelease] = mReleaseInput.Signal();

    UpdateDispersion();
    ProcessContext inner = InnerContext(context);
    return ADSR::UpdateParameters(inner);
}

bool DustlineEnv::Process(ProcessContext& context)
{
    ProcessContext inner = InnerContext(context);
    ADSR::Process(inner);
    float* out = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    if (out == nullptr)
        return true;
    const float* gain = mGainStorage.data();
    if (GetParameterNormalized(kControlRate) > 0.5f)
        out[0] *= gain[0];
    else
    {
        simd::MultiplyBlock(out, gain, std::min(context.mNumFrames, mBlockSize));
    }
    return true;
}

} // namespace Orvanta::Processor
