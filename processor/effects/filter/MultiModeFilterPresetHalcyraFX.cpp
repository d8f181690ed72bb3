#include "effects/filter/MultiModeFilterPresetHalcyraFX.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

// Offered responses: low-, high- and band-pass at 12, 24 and 36 dB/oct, the combs.
constexpr std::array<uint32_t, 11> kEffectModes{1, 2, 3, 5, 6, 7, 9, 10, 11, 19, 20};

} // namespace

MultiModeFilterPresetHalcyraFX::MultiModeFilterPresetHalcyraFX(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {"Wet", "Mode", "Freq", "Q", "Slope", "CombFreq"},
                      ChildArguments("MultiModeFilter"))
{
    mAdditional[kMode].ConfigureStepped(5, 0.0f, 1.0f);
    mAdditional[kFreq].Configure(MappingTools::kExponentialMapping, 20.0f, 20000.0f, 6.0f, 0.5f, false);
    mAdditional[kQ].Configure(MappingTools::kExponentialMapping, 0.5f, 15.0f, 5.0f, 0.5f, false);
    mAdditional[kSlope].ConfigureStepped(3, 12.0f, 12.0f);
    mAdditional[kCombFreq].Configure(MappingTools::kExponentialMapping, 20.0f, 2000.0f, 6.0f, 0.5f, false);

    mWetSmoother.mTime = 0.01;
    MultiModeFilter& filter = GetFilter();
    filter.SetModeList(kEffectModes);
    LinkParameter(kFreq, MultiModeFilter::kFreq);
    LinkParameter(kQ, MultiModeFilter::kQ);
    LinkParameter(kCombFreq, MultiModeFilter::kCombFreq);
    filter.SetParameter(MultiModeFilter::kStereo, 1.0f);
    filter.SetParameter(MultiModeFilter::kFMAmount, 0.0f);
}

uint32_t MultiModeFilterPresetHalcyraFX::SelectedModeNumber()
{
    const uint32_t family = static_cast<uint32_t>(std::max(mAdditional[kMode].GetMappedValue(), 0.0f));
    const uint32_t slope = std::clamp(static_cast<uint32_t>(std::max(mAdditional[kSlope].GetMappedValue(), 0.0f)) / 12u,
                                      1u, 3u);
    switch (family)
    {
    case 0:
        return slope;
    case 1:
        return 4 + slope;
    case 2:
        return 8 + slope;
    case 3:
        return 19;
    default:
        return 20;
    }
}

void MultiModeFilterPresetHalcyraFX::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mWetStorage.assign(RoundUpToFour(std::max(blockSize, 1u)), 0.0f);
    mWet = mWetStorage.data();
    mWetSmoother.mSampleRate = sampleRate;
    mWetSmoother.mStepsPerCall = 1;
    mWetSmoother.UpdateStep();
    mWetSmoother.SetInterpolationSteps(blockSize);
}

void MultiModeFilterPresetHalcyraFX::ResetState(bool)
{
    mWetSmoother.Reset(mAdditional[kWet].GetMappedValue());
}

bool MultiModeFilterPresetHalcyraFX::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);
    const float wet = mAdditional[kWet].GetModulatedValue(context, kInputWetModulation);
    if (wet != mWetSmoother.GetTarget())
        mWetSmoother.SetTarget(wet);
    mWetSmoother.Process(mWet, frames);
    if (IsOwnParameterChanged(kMode) || IsOwnParameterChanged(kSlope))
        GetFilter().SelectModeNumber(SelectedModeNumber());
    return true;
}

bool MultiModeFilterPresetHalcyraFX::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mBlockSize)
        return false;
    // The child gets no FM source; its cutoff and Q modulation are ours.
    mChildInputs[0] = GetInputForChild(context, kInputLeft);
    mChildInputs[1] = GetInputForChild(context, kInputRight);
    mChildInputs[2] = nullptr;
    mChildInputs[3] = GetInputForChild(context, kInputFreqModulation);
    mChildInputs[4] = GetInputForChild(context, kInputQModulation);
    ProcessContext child = MakeChildContext(context, mChildInputs, kInputCount, context.mOutputs, context.mNumOutputs);
    GetFilter().RunBlock(child);

    const uint32_t channels = context.mOutputs ? std::min(context.mNumOutputs, 2u) : 0u;
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* in = mChildInputs[c];
        float* out = context.mOutputs[c];
        if (in == nullptr || out == nullptr)
            continue;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = (1.0f - mWet[i]) * in[i] + mWet[i] * out[i];
    }
    return true;
}

} // namespace Orvanta::dsp
