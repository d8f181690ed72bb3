#include "product/DustlineOsc.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "product/EngineVariantKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Orvanta::Processor
{

namespace
{

constexpr uint32_t kEngineInputCount = EngineVariant::kInputCount;
constexpr uint32_t kVariantBypassId = EngineVariant::kOwnId + EngineVariant::kBypass;
constexpr uint32_t kSamplerMappingModeId = EngineVariant::kSamplerId + EngineVariant::Sampler::kMappingMode;
constexpr uint32_t kSamplerSelectedSlotId = EngineVariant::kSamplerId + EngineVariant::Sampler::kSelectedSlot;

static_assert(DustlineOsc::kHardwareModeId == 230 && DustlineOsc::kOwnId == 248);

} // namespace

DustlineOsc::DustlineOsc(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {"Volume", "SimplerSelectedSlot", "SampleMode"},
                      dsp::ChildArguments("Variant"), dsp::ChildArguments("HardwareMode"))
{
    mAdditional[kVolume].Configure(static_cast<int32_t>(MappingTools::kExponentialMapping), -60.0f, 12.0f, -3.0f,
                                   0.5f, false);
    mAdditional[kSimplerSelectedSlot].ConfigureStepped(5, 0.0f, 1.0f);
    mAdditional[kSampleMode].ConfigureStepped(3, 0.0f, 1.0f);
    LinkParameter(kSimplerSelectedSlot, kSamplerSelectedSlotId);

    mGainSmoother.mTime = 0.005;
    SetParameterMapped(kVariantId + EngineVariant::kOwnId + EngineVariant::kCrossfadeOnBypass, 1.0f);
}

void DustlineOsc::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    float* buffers[3] = {};
    dsp::AllocateScratchBuffers(blockSize, mEngineOut, buffers, 3);
    mEngineChannels = {buffers[0], buffers[1]};
    mGainBuffer = buffers[2];
    mGainSmoother.mSampleRate = sampleRate;
    mGainSmoother.UpdateStep();
    mGainSmoother.SetInterpolationSteps(blockSize);
}

void DustlineOsc::ResetState(bool) {}

bool DustlineOsc::UpdateParameters(ProcessContext&)
{
    if (IsOwnParameterChanged(kSampleMode))
    {
        const float mode = mAdditional[kSampleMode].GetMappedValue();
        const float plain = mode == 1.0f || mode == 2.0f ? mode : 0.0f;
        SetParameterMapped(kVariantId + kSamplerMappingModeId, plain);
    }
    return true;
}

void DustlineOsc::ApplyGain(const ProcessContext& context)
{
    const float decibels = mAdditional[kVolume].GetModulatedValue(context, kVolumeInput);
    if (std::bit_cast<uint32_t>(decibels) != std::bit_cast<uint32_t>(mGainDecibels))
    {
        mGainDecibels = decibels;
        mGain = std::pow(10.0f, 0.05f * decibels);
    }
    const float gain = mGain;
    if (mFirstBlock)
        mGainSmoother.Reset(gain);
    else
        mGainSmoother.SetTarget(gain);
    ApplyFadeGain(context.mNumFrames, context.mOutputs[0], context.mOutputs[1], mGainSmoother, mGainBuffer);
}

bool DustlineOsc::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (context.mOutputs == nullptr || context.mNumOutputs < 2)
        return true;
    if (n > mBlockSize)
    {
        for (uint32_t channel = 0; channel < 2; ++channel)
            std::fill(context.mOutputs[channel], context.mOutputs[channel] + n, 0.0f);
        return true;
    }
    EngineVariant& variant = GetVariant();
    ProcessContext engineContext = dsp::MakeChildContext(context, context.mInputs,
                                                         std::min(kEngineInputCount, context.mNumInputs),
                                                         mEngineChannels.data(), 2);
    variant.RunBlock(engineContext);

    if (variant.GetParameterMapped(kVariantBypassId) > 0.5f)
    {
        for (uint32_t channel = 0; channel < 2; ++channel)
            std::copy(mEngineChannels[channel], mEngineChannels[channel] + n, context.mOutputs[channel]);
    }
    else
    {
        ProcessContext hardwareContext =
            dsp::MakeChildContext(context, mEngineChannels.data(), 2, context.mOutputs, 2);
        GetHardwareMode().RunBlock(hardwareContext);
    }
    ApplyGain(context);
    return true;
}

} // namespace Orvanta::Processor
