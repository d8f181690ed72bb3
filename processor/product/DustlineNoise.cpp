#include "product/DustlineNoise.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "product/EngineVariantKernels.h"

#include <algorithm>

namespace Orvanta::Processor
{

namespace
{

static_assert(DustlineNoise::kEnhancerId == 54 && DustlineNoise::kFiltersId == 56 && DustlineNoise::kOwnId == 58);

} // namespace

DustlineNoise::DustlineNoise(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {"OffOn", "SampleName", "Keytrack"},
                      dsp::ChildArguments("Noise"), dsp::ChildArguments("StereoEnhancer"),
                      dsp::ChildArguments("EngineFilters"))
{
    for (dsp::ModuleParam& own : mAdditional)
        own.Configure(static_cast<int32_t>(MappingTools::kIdentityMapping), 0.0f, 1.0f, 1.0f, 0.5f, false);

    Sampler& sampler = GetSampler();
    sampler.SetParameter(Sampler::SlotParameter(Sampler::kLoopOn, kLoopedSlot), 1.0f);
    sampler.SetParameter(Sampler::SlotParameter(Sampler::kLoopOn, kOneShotSlot), 0.0f);
    sampler.ConfigureParameter(Sampler::kCoarse, static_cast<int32_t>(MappingTools::kLinearMapping), -36.0f, 36.0f,
                               1.0f);
    sampler.SetParameterMapped(Sampler::kPhaseRetrigMode, 0.0f);
    sampler.SetParameter(Sampler::kStereo, 1.0f);
    sampler.ConfigureParameter(Sampler::kMainVolume, static_cast<int32_t>(MappingTools::kExponentialMapping), -60.0f,
                               12.0f, -3.0f);
    GetChild<1>().ConfigureParameter(dsp::StereoEnhancer::kMidSideMix,
                                     static_cast<int32_t>(MappingTools::kLinearMapping), 0.0f, 1.0f, 1.0f);
    mRamp.mRange = 1.0f;
    mRamp.Reset(0.0f);
}

void DustlineNoise::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    float* blocks[5] = {};
    mWork.clear();
    dsp::AllocateScratchBuffers(blockSize, mWork, blocks, 5);
    std::fill(mWork.begin(), mWork.end(), 0.0f);
    mSamplerOutputs = {blocks[0], blocks[1]};
    mEnhancerOutputs = {blocks[2], blocks[3]};
    mRampBuffer = blocks[4];
    mSamplerInputs.fill(nullptr);
    mEnhancerInputs = {blocks[0], blocks[1], nullptr};
    mFilterInputs = {blocks[2], blocks[3], nullptr, nullptr};

    // Steps of a whole block per call, rendered one per sample: a full
    // switch takes rate x 0.01 / block size samples.
    mRamp.mSampleRate = sampleRate;
    mRamp.mStepsPerCall = blockSize;
    mRamp.UpdateStep();
}

void DustlineNoise::ResetState(bool)
{
    mRamp.Reset(mAdditional[kOffOn].GetNormalizedValue());
}

bool DustlineNoise::UpdateParameters(ProcessContext&)
{
    if (IsOwnParameterChanged(kOffOn))
    {
        const float onOff = mAdditional[kOffOn].GetNormalizedValue();
        // Switching on from silence restarts the noise at full gain at once.
        if (mRamp.GetTarget() == 0.0f && onOff == 1.0f)
            Reset(false);
        mRamp.SetTarget(onOff);
    }
    if (IsOwnParameterChanged(kKeytrack))
    {
        mKeytrack = mAdditional[kKeytrack].GetMappedValue();
        GetSampler().SetParameter(Sampler::kKeyTrack, mKeytrack);
    }
    return true;
}

void DustlineNoise::ClearOutputs(const ProcessContext& context) const
{
    for (uint32_t channel = 0; channel < std::min(context.mNumOutputs, 2u); ++channel)
        if (float* output = context.mOutputs[channel])
            std::fill(output, output + context.mNumFrames, 0.0f);
}

bool DustlineNoise::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (context.mOutputs == nullptr)
        return true;
    const bool idle = mRamp.GetTarget() == 0.0f && mRamp.GetCurrent() == 0.0f;
    if (idle || n > mBlockSize || context.mNumOutputs < 2)
    {
        ClearOutputs(context);
        return true;
    }
    const auto input = [&context](uint32_t index) {
        return context.mInputs != nullptr && index < context.mNumInputs ? context.mInputs[index] : nullptr;
    };

    // A sampler with nothing to play leaves its blocks silent.
    for (float* block : mSamplerOutputs)
        std::fill(block, block + n, 0.0f);
    mSamplerInputs[Sampler::kCoarseInput] = input(kCoarseInput);
    mSamplerInputs[Sampler::kVolumeInput] = input(kVolumeInput);
    ProcessContext samplerContext =
        dsp::MakeChildContext(context, mSamplerInputs.data(), 5, mSamplerOutputs.data(), 2);
    GetSampler().RunBlock(samplerContext);

    // The width stage feeds the filters.
    std::copy(mSamplerOutputs[0], mSamplerOutputs[0] + n, mEnhancerOutputs[0]);
    std::copy(mSamplerOutputs[1], mSamplerOutputs[1] + n, mEnhancerOutputs[1]);
    mEnhancerInputs[dsp::StereoEnhancer::kMidSideMixInput] = input(kWidthInput);
    ProcessContext enhancerContext =
        dsp::MakeChildContext(context, mEnhancerInputs.data(), 3, mEnhancerOutputs.data(), 2);
    GetChild<1>().RunBlock(enhancerContext);

    mFilterInputs[EngineFilters::kHPFInput] = input(kHPFInput);
    mFilterInputs[EngineFilters::kLPFInput] = input(kLPFInput);
    ProcessContext filterContext = dsp::MakeChildContext(context, mFilterInputs.data(), 4, context.mOutputs, 2);
    GetChild<2>().RunBlock(filterContext);

    ApplyFadeGain(n, context.mOutputs[0], context.mOutputs[1], mRamp, mRampBuffer);
    return true;
}

} // namespace Orvanta::Processor
