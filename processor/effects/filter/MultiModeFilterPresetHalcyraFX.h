#pragma once
// The filter effect of the effect bus: the multimode filter restricted to
// low-, high- and band-pass families with a slope, and two combs, behind a
// smoothed wet/dry mix of its own.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/filter/MultiModeFilter.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class MultiModeFilterPresetHalcyraFX : public ModuleContainer<MultiModeFilter>
{
public:
    enum OwnParameter : uint32_t
    {
        kWet = 0,
        kMode,
        kFreq,
        kQ,
        kSlope,
        kCombFreq,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputWetModulation,
        kInputFreqModulation,
        kInputQModulation,
        kInputCount,
    };

    explicit MultiModeFilterPresetHalcyraFX(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    MultiModeFilter& GetFilter() { return GetChild<0>(); }
    // The mode number the family and slope select.
    uint32_t SelectedModeNumber();

private:
    AlignedVector<float> mWetStorage;
    float* mWet = nullptr;
    uint32_t mBlockSize = 0;
    SmootherInterpLPF mWetSmoother;
    float* mChildInputs[kInputCount] = {};
};

} // namespace Orvanta::dsp
