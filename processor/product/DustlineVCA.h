#pragma once
// The per-voice amplifier: an analogue gain cell model. The stereo signal is
// scaled, freed of DC, saturated, multiplied by the per-sample gain control
// (scaled by a smoothed block-rate level), saturated twice more through a
// fixed curve, freed of DC again and scaled to the output.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class DustlineVCA : public dsp::UnitModule
{
public:
    using ProcessContext = dsp::ProcessContext;

    enum Parameter : uint32_t
    {
        kConfInputGainStaging = 0,
        kConfOutputGainStaging,
        kConfNlDC,
        kDustlineVCAParameterCount
    };
    static constexpr uint32_t kParameterCount = kDustlineVCAParameterCount;

    // Inputs: left, right, gain control (per sample), level modulation (block value).
    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputGainControl,
        kInputLevel,
        kInputCount
    };

    explicit DustlineVCA(std::string name = "VCA");

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    // First-order high-pass: y = b0 x + s; s = b1 x - a1 y.
    struct HighPass
    {
        float mB0 = 0.0f;
        float mB1 = 0.0f;
        float mA1 = 0.0f;
        float mState = 0.0f;

        void SetCorner(double c);
        float Run(float x)
        {
            const float y = mB0 * x + mState;
            mState = mB1 * x - mA1 * y;
            return y;
        }
    };

    void PrepareGainControl(const ProcessContext& context);
    // One sample of channel through the cell with gain control g.
    float ProcessSample(float x, uint32_t channel, float g);
    float LevelTarget(const ProcessContext& context) const;

    std::array<HighPass, 2> mInputHighPass{};
    std::array<HighPass, 2> mOutputHighPass{};
    dsp::AlignedVector<float> mScratch;
    float* mLevelRamp = nullptr;
    float* mGainControl = nullptr;
    uint32_t mBlockSize = 0;
    float mLevelBase = 1.0f;
    dsp::SmootherLPF mLevelSmoother{0.005};
    float mInputGain = 1.0f;
    float mOutputGain = 1.0f;
    bool mNlDcOn = false;
};

} // namespace Orvanta::Processor
