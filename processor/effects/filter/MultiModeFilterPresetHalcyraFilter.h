#pragma once
// A plain filter preset: the multimode filter with sixteen responses (one-pole,
// 12/24/36 dB low-, high-, band-pass and notch, bell, one-pole band-pass), a
// gain, stereo and FM controls. The tape processor's reverb input filters.

#include "dsp/ModuleContainer.h"
#include "effects/filter/MultiModeFilter.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class MultiModeFilterPresetHalcyraFilter : public ModuleContainer<MultiModeFilter>
{
public:
    enum OwnParameter : uint32_t
    {
        kMode = 0,
        kFreq,
        kQ,
        kGaindB,
        kStereo,
        kFMAmount,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputFreqModulation,
        kInputQModulation,
        kInputFMAmountModulation,
        kInputFM,
        kInputGainModulation,
        kInputCount,
    };

    explicit MultiModeFilterPresetHalcyraFilter(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    MultiModeFilter& GetFilter() { return GetChild<0>(); }
    // The mode number "Mode" selects.
    uint32_t SelectedModeNumber();

private:
    float* mChildInputs[kInputCount] = {};
};

} // namespace Orvanta::dsp
