#pragma once
// One voice of one of the two sound engines: the engine variant, the
// hardware-mode colouring (skipped while the variant is bypassed) and an output
// volume in decibels applied through a smoothed gain.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "product/EngineVariant.h"
#include "product/HardwareMode.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class DustlineOsc : public dsp::ModuleContainer<EngineVariant, HardwareMode>
{
public:
    using ProcessContext = dsp::ProcessContext;

    enum OwnParameter : uint32_t
    {
        kVolume = 0,
        kSimplerSelectedSlot,
        kSampleMode,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    static constexpr uint32_t kVariantId = kChildOffsets[0];
    static constexpr uint32_t kHardwareModeId = kChildOffsets[1];
    static constexpr uint32_t kOwnId = kChildParameterCount;

    // Lanes 0..11 are the engine variant's inputs, lane 12 modulates "Volume".
    static constexpr uint32_t kVolumeInput = 12;
    static constexpr uint32_t kInputCount = 13;

    explicit DustlineOsc(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    EngineVariant& GetVariant() { return GetChild<0>(); }
    HardwareMode& GetHardwareMode() { return GetChild<1>(); }
    const dsp::SmootherInterpLPF& GetGainSmoother() const { return mGainSmoother; }

private:
    void ApplyGain(const ProcessContext& context);

    // Engine left, engine right and the gain ramp, one block each.
    dsp::AlignedVector<float> mEngineOut;
    std::array<float*, 2> mEngineChannels{};
    float* mGainBuffer = nullptr;
    uint32_t mBlockSize = 0;
    dsp::SmootherInterpLPF mGainSmoother;
    // The volume last turned into a gain, and that gain.
    float mGainDecibels = 0.0f;
    float mGain = 1.0f;
};

} // namespace Orvanta::Processor
