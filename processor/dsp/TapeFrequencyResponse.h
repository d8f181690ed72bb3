#pragma once
// The frequency response of the tape stage: a band limit that narrows with
// "TapeAmount" (low-pass 20 kHz -> 4 kHz, two high-passes 20 Hz -> 110 Hz), a
// four-band tape equaliser scaled by "EQAmount", an optional circuit-style
// tone stage set by "Tone", and a fixed output gain. Stereo in, stereo out.

#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/delay/Biquad.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class TapeFrequencyResponse : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kTone = 0,
        kToneOnOff,
        kEQAmount,
        kTapeAmount,
        kTapeFrequencyResponseParameterCount
    };
    static constexpr uint32_t kParameterCount = kTapeFrequencyResponseParameterCount;
    static constexpr uint32_t kChannelCount = 2;

    explicit TapeFrequencyResponse(std::string name = "Filter");

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    // Band limit (A low-pass, B and C high-pass) and equaliser (D, E low
    // shelves, F high shelf, G peak).
    enum Section : uint32_t
    {
        kLowPass = 0,
        kHighPass1,
        kHighPass2,
        kLowShelf880,
        kLowShelf150,
        kHighShelf3800,
        kPeak460,
        kSectionCount
    };

    struct ToneStage
    {
        double mB1 = 0.0;
        double mB2 = 0.0;
        double mA1 = 0.0;
        double mA2 = 0.0;
        double mGain = 0.0;
    };

    void UpdateBandLimit(float amount);
    void UpdateEqualiser(float amount);
    void UpdateToneCoefficients();
    void ClearToneState();
    // The circuit-style stage: its coefficients, and one channel's state.
    struct ToneFilter
    {
        ToneStage mStage;
        float mInputCoefficient;
        float mPrevInputCoefficient;
        float mPrevOutputCoefficient;
    };
    struct ToneHistory
    {
        float mPrevInput;
        float mPrevOutput;
        double mW1;
        double mW2;
    };
    static float ToneStep(const ToneFilter& filter, ToneHistory& history, float x);
    ToneFilter CurrentToneFilter() const;
    ToneHistory LoadToneHistory(uint32_t channel) const;
    void StoreToneHistory(uint32_t channel, const ToneHistory& history);
    float RunTone(uint32_t channel, float x);
    // The block with constant coefficients.
    void ProcessSteady(const float* const* inputs, float* const* outputs, uint32_t n, float gain);

    std::array<BiquadCoefficients<float>, kSectionCount> mSections{};
    std::array<std::array<BiquadHistory<float>, kSectionCount>, kChannelCount> mHistory{};
    ToneStage mTone;
    std::array<std::array<double, 2>, kChannelCount> mToneState{}; // w1, w2
    float mFirstOrderInput = 0.0f;     // coefficient of x
    float mFirstOrderPrevInput = 0.0f; // of the previous input
    float mFirstOrderPrevOutput = 0.0f;
    std::array<float, kChannelCount> mPrevInput{};
    std::array<float, kChannelCount> mPrevOutput{};
    float mCurrentTone = 0.0f;
    SmootherLPF mToneSmoother{0.05};
    SmootherLPF mEQSmoother{0.05};
    SmootherLPF mTapeSmoother{0.05};
    float mSampleRate = 0.0f;
    float mInverseRate = 1.0f;
    float mBandLimitAmount = -1.0f; // the amounts the sections were last set for
    float mEqualiserAmount = -1.0f;
    bool mToneOn = false;
};

} // namespace Orvanta::dsp
