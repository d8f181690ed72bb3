#pragma once
// The voice envelope of the product: an ADSRDisp whose output is scaled by a
// smoothed velocity gain g = a v + (1 - a) and whose decay and release times
// lengthen with the velocity (v t a added to their normalized values).

#include "dsp/ADSRDisp.h"
#include "dsp/AlignedAllocator.h"
#include "dsp/ConstantSignalBuffer.h"
#include "dsp/Smoother.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class DustlineEnv : public dsp::ADSRDisp
{
public:
    using ProcessContext = dsp::ProcessContext;

    enum Parameter : uint32_t
    {
        kVelocityAmount = kADSRDispParameterCount,
        kVelocityValue,
        kVelocityTimeAmount,
        kDustlineEnvParameterCount
    };
    static constexpr uint32_t kParameterCount = kDustlineEnvParameterCount;

    explicit DustlineEnv(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    float GetTimeOffset() const { return mTimeOffset; }

private:
    float VelocityGain();
    ProcessContext InnerContext(const ProcessContext& context);

    dsp::AlignedVector<float> mGainStorage;
    dsp::ConstantSignalBuffer mDecayInput;
    dsp::ConstantSignalBuffer mReleaseInput;
    std::array<float*, kInputCount> mInputTable{};
    dsp::SmootherLPF mGainSmoother;
    float mTimeOffset = 0.0f;
};

} // namespace Orvanta::Processor
