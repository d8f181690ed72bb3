#pragma once
// An overdrive pedal circuit, sample by sample: input coupling high-pass, a
// clipping amplifier as a wave digital filter with an antiparallel diode pair
// solved through the Wright omega function, a tone and volume network, level
// and dry/wet, plus a clipping indicator.
//
// Inputs: 0, 1 audio; 2..5 modulation of "DryWet", "Drive", "Tone", "Level".

#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>

namespace Orvanta::dsp
{

class TubeScreamer808 : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 7;
    enum Parameter : uint32_t
    {
        kDryWet = 0,
        kDrive = 1,
        kTone = 2,
        kLevel = 3,
        kStereo = 4,
        kInGainCompensated = 5, // dB, undone at the output
        kClippingLED = 6,       // written by the module
    };

    TubeScreamer808();

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    uint32_t GetChannelCount() const { return mChannelCount; }
    float GetDriveResistance() const { return mRDrive; }

    // An approximation of the Wright omega function, w + ln w = x.
    static float WrightOmega(float x);

private:
    void ToneCoefficients();
    void DriveCoefficients();

    float mInputGain = 1.0f;
    float mInputGainInv = 1.0f;
    float mHpB0 = 0.0f;
    float mHpA1 = 0.0f;
    std::array<float, 2> mHpState{};
    float mGamma1 = 0.0f;
    float mGamma2 = 0.0f;
    float mHalfInvR47n = 0.0f;
    float mR51p = 0.0f;
    float mDrive = 0.0f;
    float mRDrive = 51000.0f;
    float mDriveRatio = 0.0f;
    float mDiodeG = 0.0f;
    float mDiodeH = 0.0f;
    float mDiodeScale = 0.0f;
    std::array<float, 2> mStateA{};
    std::array<float, 2> mStateB{};
    std::array<float, 2> mStateC{};
    float mTone = 0.0f;
    std::array<float, 12> mToneK{};
    float mToneB0 = 0.0f;
    float mToneB1 = 0.0f;
    float mToneB2 = 0.0f;
    float mToneA1 = 0.0f;
    float mToneA2 = 0.0f;
    std::array<float, 2> mToneS1{};
    std::array<float, 2> mToneS2{};
    float mLevel = 0.0f;
    float mOutScale = 0.0f;
    uint32_t mChannelCount = 2;
    float mLastDrive = -1.0f;
    float mLastTone = -1.0f;
    float mEnvCoeff = 1.0f;
    float mEnvelope = 0.0f;
    SmootherLPF mDryWetSmoother{0.25};
    SmootherLPF mDriveSmoother{0.25};
    SmootherLPF mToneSmoother{0.25};
    SmootherLPF mLevelSmoother{0.25};
};

} // namespace Orvanta::dsp
