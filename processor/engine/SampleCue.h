#pragma once
// Plays a preview sample into the synthesizer's output through a one-slot
// sample player, while switched on. An abort fades the preview out over 5 ms,
// releases its sample and then requests the next preview path, if one is set.

#include "dsp/AlignedAllocator.h"
#include "dsp/Simpler.h"
#include "dsp/Smoother.h"
#include "engine/SampleManager.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Orvanta::engine
{

// What the cue needs of its owner's sample handling.
class SampleManagerInterface
{
public:
    virtual ~SampleManagerInterface() = default;
    virtual SampleDataManager& GetSampleManager() = 0;
    // Requests path for the cue's sample slot.
    virtual void SetCuePath(std::string_view path) = 0;
    virtual bool IsCueLoading() = 0;
};

class SampleCue : public dsp::Simpler<1, 0>
{
public:
    using Base = dsp::Simpler<1, 0>;

    static constexpr uint32_t kOn = Base::kParameterCount;
    static constexpr uint32_t kAbort = Base::kParameterCount + 1;
    static constexpr uint32_t kParameterCount = Base::kParameterCount + 2;
    static constexpr uint32_t kMaxNextPathBytes = 256;

    explicit SampleCue(SampleManagerInterface* owner);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    // Mixes the cue into the outputs.
    bool Process(dsp::ProcessContext& context) override;

    // The path to request once the running abort fade has ended; false (and
    // nothing kept) for a path longer than kMaxNextPathBytes.
    bool SetNextPath(std::string_view path);
    bool IsAborting() const { return mAborting; }

private:
    dsp::ProcessContext MakeCueContext(const dsp::ProcessContext& context);

    SampleManagerInterface* mOwner;
    dsp::AlignedVector<float> mBuffers;
    float* mCueChannels[2] = {};
    float* mGain = nullptr;
    uint32_t mCueBlockSize = 0;
    dsp::SmootherSRL mFade{0.005f};
    std::string mNextPath;
    bool mAborting = false;
};

} // namespace Orvanta::engine
