#include "effects/filter/MultiModeFilterPresetHalcyraFilter.h"

#include "basictools/math/mapping/MappingTools.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

// Every response but the all-passes, in the order "Mode" offers them.
constexpr std::array<uint32_t, 16> kFilterModes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18};
constexpr std::array<uint32_t, 16> kModeNumberOfChoice{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 18, 8};

} // namespace

MultiModeFilterPresetHalcyraFilter::MultiModeFilterPresetHalcyraFilter(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {"Mode", "Freq", "Q", "GaindB", "Stereo", "FMAmount"},
                      ChildArguments("MultiModeFilter"))
{
    mAdditional[kMode].ConfigureStepped(16, 0.0f, 1.0f);
    mAdditional[kFreq].Configure(MappingTools::kExponentialMapping, 20.0f, 20000.0f, 6.0f, 0.5f, false);
    mAdditional[kQ].Configure(MappingTools::kExponentialMapping, 0.5f, 15.0f, 5.0f, 0.5f, false);
    mAdditional[kGaindB].Configure(MappingTools::kLinearMapping, -15.0f, 15.0f, 0.0f, 0.5f, false);

    GetFilter().SetModeList(kFilterModes);
    LinkParameter(kFreq, MultiModeFilter::kFreq);
    LinkParameter(kQ, MultiModeFilter::kQ);
    LinkParameter(kStereo, MultiModeFilter::kStereo);
    LinkParameter(kGaindB, MultiModeFilter::kGain);
    LinkParameter(kFMAmount, MultiModeFilter::kFMAmount);
    // Stored in their units, not marked: the normalized values follow on first read.
    mAdditional[kGaindB].StoreMapped(0.0f);
    mAdditional[kStereo].StoreMapped(0.0f);
    mAdditional[kFMAmount].StoreMapped(0.0f);
}

uint32_t MultiModeFilterPresetHalcyraFilter::SelectedModeNumber()
{
    const float value = std::max(mAdditional[kMode].GetMappedValue(), 0.0f);
    const size_t choice = std::min(static_cast<size_t>(value), kModeNumberOfChoice.size() - 1);
    return kModeNumberOfChoice[choice];
}

void MultiModeFilterPresetHalcyraFilter::SetSampleRate(float, uint32_t)
{
}

void MultiModeFilterPresetHalcyraFilter::ResetState(bool)
{
}

bool MultiModeFilterPresetHalcyraFilter::UpdateParameters(ProcessContext&)
{
    if (IsOwnParameterChanged(kMode))
        GetFilter().SelectModeNumber(SelectedModeNumber());
    return true;
}

bool MultiModeFilterPresetHalcyraFilter::Process(ProcessContext& context)
{
    // Child order: audio, FM source, then cutoff, Q, gain and FM-amount modulation.
    constexpr std::array<uint32_t, kInputCount> kSource{kInputLeft,       kInputRight,         kInputFM,
                                                        kInputFreqModulation, kInputQModulation, kInputGainModulation,
                                                        kInputFMAmountModulation};
    for (uint32_t k = 0; k < kInputCount; ++k)
    {
        const uint32_t source = kSource[k];
        mChildInputs[k] = source < context.mNumInputs && context.mInputs ? context.mInputs[source] : nullptr;
    }
    ProcessContext child = MakeChildContext(context, mChildInputs, kInputCount, context.mOutputs, context.mNumOutputs);
    return GetFilter().RunBlock(child);
}

} // namespace Orvanta::dsp
