#pragma once
// The lo-fi model of the voice filter: a ZiruFilter with eight inputs whose
// two extra outputs (the pre-filtered signal) go to a scratch buffer.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "effects/filter/ZiruFilter.h"

#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class SaffinZiruFilter : public dsp::ModuleContainer<dsp::ZiruFilter>
{
public:
    using ProcessContext = dsp::ProcessContext;
    static constexpr uint32_t kParameterCount = kChildParameterCount;
    static constexpr uint32_t kInputCount = dsp::ZiruFilter::kInputCount;

    explicit SaffinZiruFilter(std::string name = "");

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    dsp::AlignedVector<float> mDiscarded;
};

} // namespace Orvanta::Processor
