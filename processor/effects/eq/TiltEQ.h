#pragma once
// Tilts the spectrum around the mid range with one control: a low shelf at
// 63 Hz and high shelves at 630 Hz and 6300 Hz whose gains move in opposite
// directions, followed by an output gain that keeps the overall level.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/eq/ParamEq.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class TiltEQ : public ModuleContainer<ParamEq<3>>
{
public:
    using Equaliser = ParamEq<3>;

    enum OwnParameter : uint32_t
    {
        kStereo = 0,
        kTilt,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputTiltModulation,
        kInputCount,
    };

    explicit TiltEQ(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    Equaliser& GetEqualiser() { return GetChild<0>(); }

private:
    SmootherLPF mOutputGainSmoother{0.02};
    AlignedVector<float> mGainStorage;
    float* mGain = nullptr;
    uint32_t mBlockSize = 0;
    float* mChildInputs[Equaliser::kInputCount] = {};
};

} // namespace Orvanta::dsp
