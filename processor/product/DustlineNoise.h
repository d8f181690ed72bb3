#pragma once
// The per-voice noise source: a two-slot sample player (slot 1 loops, slot 2
// plays once), a stereo width stage and the engine filters, switched on and
// off by "OffOn" with a short gain ramp. While off and settled nothing runs.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Simpler.h"
#include "dsp/Smoother.h"
#include "effects/stereo/StereoEnhancer.h"
#include "product/EngineFilters.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class DustlineNoise : public dsp::ModuleContainer<dsp::Simpler<2, 0>, dsp::StereoEnhancer, EngineFilters>
{
public:
    using ProcessContext = dsp::ProcessContext;
    using Sampler = dsp::Simpler<2, 0>;

    enum OwnParameter : uint32_t
    {
        kOffOn = 0,
        kSampleName,
        kKeytrack,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    static constexpr uint32_t kSamplerId = kChildOffsets[0];
    static constexpr uint32_t kEnhancerId = kChildOffsets[1];
    static constexpr uint32_t kFiltersId = kChildOffsets[2];
    static constexpr uint32_t kOwnId = kChildParameterCount;

    // Slot indices of the two noises.
    static constexpr uint32_t kLoopedSlot = 0;
    static constexpr uint32_t kOneShotSlot = 1;

    enum Input : uint32_t
    {
        kVolumeInput = 0,
        kCoarseInput,
        kWidthInput,
        kHPFInput,
        kLPFInput,
        kInputCount,
    };

    static constexpr float kRampTime = 0.01f;

    explicit DustlineNoise(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    Sampler& GetSampler() { return GetChild<0>(); }
    const dsp::SmootherSRL& GetRamp() const { return mRamp; }
    float GetKeytrack() const { return mKeytrack; }

private:
    void ClearOutputs(const ProcessContext& context) const;

    // Sampler left and right, width stage left and right, gain ramp.
    dsp::AlignedVector<float> mWork;
    uint32_t mBlockSize = 0;
    std::array<float*, 5> mSamplerInputs{};
    std::array<float*, 2> mSamplerOutputs{};
    std::array<float*, 3> mEnhancerInputs{};
    std::array<float*, 2> mEnhancerOutputs{};
    std::array<float*, 4> mFilterInputs{};
    float* mRampBuffer = nullptr;
    dsp::SmootherSRL mRamp{kRampTime};
    float mKeytrack = 0.0f;
};

} // namespace Orvanta::Processor
