#pragma once
// Scales the side signal of a stereo pair against its mid signal: from mono
// (0) through unchanged (0.5) to a doubled side (1), optionally with loudness
// compensation.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class StereoEnhancer : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 2;
    enum Parameter : uint32_t
    {
        kMidSideMix = 0,
        kConfGainComp = 1,
    };
    // Modulation input of "MidSideMix".
    static constexpr uint32_t kMidSideMixInput = 2;

    explicit StereoEnhancer(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    AlignedVector<float> mMixBlock;
    SmootherLPF mMixSmoother{0.01};
    bool mGainComp = true;
};

} // namespace Orvanta::dsp
