#pragma once
// The cut-off filters after each sound engine: a 12 dB/octave Butterworth
// low-pass and then a 12 dB/octave Butterworth high-pass, run in place on the
// engine's two buffers, with cut-offs smoothed per block and modulatable.

#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "product/StereoSvfStage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::Processor
{

class EngineFilters : public dsp::UnitModule
{
public:
    static constexpr uint32_t kHPFCutoff = 0;
    static constexpr uint32_t kLPFCutoff = 1;
    static constexpr uint32_t kParameterCount = 2;

    // Inputs 0 and 1 audio, 2 and 3 the cut-off modulations (high-pass, low-pass).
    static constexpr uint32_t kHPFInput = 2;
    static constexpr uint32_t kLPFInput = 3;

    explicit EngineFilters(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

    const StereoSvfStage& GetLowPass() const { return mLowPass; }
    const StereoSvfStage& GetHighPass() const { return mHighPass; }

private:
    // The bit patterns a stage's coefficients were last computed from.
    struct CoefficientInputs
    {
        uint32_t mCutoff = 0;
        uint32_t mPiOverRate = 0;
        uint32_t mCutoffScale = 0;
        bool operator==(const CoefficientInputs&) const = default;
    };

    void UpdateStage(StereoSvfStage& stage, dsp::SmootherLPF& smoother, float cutoff, CoefficientInputs& last);

    StereoSvfStage mLowPass;
    StereoSvfStage mHighPass;
    dsp::SmootherLPF mLowPassSmoother{0.05};
    dsp::SmootherLPF mHighPassSmoother{0.05};
    CoefficientInputs mLowPassInputs;
    CoefficientInputs mHighPassInputs;
};

} // namespace Orvanta::Processor
