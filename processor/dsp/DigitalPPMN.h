#pragma once
// Sample-peak programme meter: per channel an instant rise to |x| and an
// exponential fall of 20 dB in 1.7 s, published after each block as the
// normalized values of the parameters "Level1", "Level2", ...

#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

template <uint32_t ChannelCount>
class DigitalPPMN : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = ChannelCount;
    // ln 10 / 1.7: 20 dB of fall per 1.7 s.
    static constexpr float kFallRate = 1.3544618f;

    explicit DigitalPPMN(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    float mCoeff = 0.0f;
    float mDecay = 0.0f;
    std::array<float, ChannelCount> mPeak{};
};

using DigitalPPM = DigitalPPMN<2>;

} // namespace Orvanta::dsp
