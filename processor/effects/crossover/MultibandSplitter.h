#pragma once
// Splits a mono or stereo signal into low, mid and high bands at two
// crossovers, each a fourth-order Linkwitz-Riley pair (two identical
// Butterworth sections per side). The high band is taken from the input
// itself, so with both crossovers on the three bands do not sum flat.
//
// Inputs: 0, 1. Outputs: 0, 1 low; 2, 3 mid; 4, 5 high.

#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class MultibandSplitter : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 5;
    enum Parameter : uint32_t
    {
        kLowMidCrossover = 0,
        kMidHighCrossover = 1,
        kLowOnOff = 2,
        kHighOnOff = 3,
        kStereo = 4,
    };

    explicit MultibandSplitter(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    // A second-order section in direct form I with a history per channel.
    struct Section
    {
        float mB0 = 0.0f;
        float mB1 = 0.0f;
        float mB2 = 0.0f;
        float mA1 = 0.0f;
        float mA2 = 0.0f;
        float mX1[2] = {};
        float mX2[2] = {};
        float mY1[2] = {};
        float mY2[2] = {};

        float Process(float x, uint32_t channel)
        {
            const float y = mB0 * x + mB1 * mX1[channel] + mB2 * mX2[channel] - mA1 * mY1[channel] -
                            mA2 * mY2[channel];
            mX2[channel] = mX1[channel];
            mX1[channel] = x;
            mY2[channel] = mY1[channel];
            mY1[channel] = y;
            return y;
        }
        void ClearHistory();
    };

    // Low-pass 1, low-pass 2, high-pass 1, high-pass 2 of one crossover.
    using Crossover = std::array<Section, 4>;

    static void SetCrossoverFrequency(Crossover& crossover, float frequency, float sampleRate);
    static void ClearHistory(Crossover& crossover);

    Crossover mLowMid;
    Crossover mMidHigh;
    float mSampleRate = 1.0f;
    uint32_t mChannelCount = 2;
    bool mLowSplitOn = true;
    bool mHighSplitOn = true;
};

} // namespace Orvanta::dsp
