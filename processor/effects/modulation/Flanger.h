#pragma once
// Flanger: the chorus re-ranged into a one-voice modulated comb with both
// filters on. "MinDelay" and "DepthFlanger" (milliseconds) set the sweep,
// which runs from MinDelay to MinDelay + 2 x DepthFlanger.

#include "dsp/ModuleContainer.h"
#include "effects/modulation/Chorus.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Flanger : public ModuleContainer<Chorus>
{
public:
    enum OwnParameter : uint32_t
    {
        kMinDelay = 0,
        kDepthFlanger,
        kOwnParameterCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    static constexpr uint32_t kMinDelayId = kChildParameterCount + kMinDelay;
    static constexpr uint32_t kDepthFlangerId = kChildParameterCount + kDepthFlanger;

    explicit Flanger(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    Chorus& GetChorus() { return GetChild<0>(); }

private:
    void ApplySweep();
};

} // namespace Orvanta::dsp
