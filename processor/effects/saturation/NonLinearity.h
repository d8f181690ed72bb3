#pragma once
// Mono soft-clipping drive: the input times a drive factor through FastTanh,
// brought back down by a compensation that follows the drive. The optional
// boost adds 11 dB before the clipper with a make-up curve after it.

#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class NonLinearity : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 3;
    enum Parameter : uint32_t
    {
        kAmount = 0,
        kBoostOn = 1,
        kConfAmountMax = 2,
    };
    static constexpr uint32_t kAmountInput = 1;
    static constexpr float kBoostGain = 3.548134f;

    explicit NonLinearity(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Output level after the boosted clipper at a given "Amount".
    static float MakeupCurve(float amount);
    // 8 / drive^0.8 by the polynomial logarithm and power.
    static float DriveCompensation(float drive);

private:
    SmootherLPF mDriveSmoother{0.01};
    float mInputGain = 1.0f;
    float mOutputGain = 0.5011872f;
    float mCompensation = 1.0f;
    float mAmountMax = 45.0f;
    bool mBoostOn = false;
    SmootherSRL mBoostSmoother{0.01f};
    SmootherSRL mMakeupSmoother{0.01f};
};

} // namespace Orvanta::dsp
