#pragma once
// Soft clipping: a drive gain, a cubic soft clipper with antiderivative
// anti-aliasing at twice the rate, an output gain, an optional level
// compensation that follows the drive, a wet/dry mix and an overload flag.
//
// Inputs: 0, 1 audio; 2 modulation of "Wet"; 3 modulation of "Drive".

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>

namespace Orvanta::dsp
{

class Waveshaper : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 6;
    enum Parameter : uint32_t
    {
        kDrive = 0,    // dB
        kOutGain = 1,  // dB
        kWet = 2,
        kOverload = 3, // written by the module
        kStereo = 4,
        kAutoComp = 5,
    };

    Waveshaper();

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    uint32_t GetChannelCount() const { return mChannelCount; }

    // The clipper's value between the previous input p and x: the mean of the
    // curve over [p, x], or the curve at the midpoint when they nearly meet.
    static float Shape(float x, float previous);

private:
    struct ChannelState
    {
        float mPreviousInput = 0.0f;
        std::array<float, 4> mUp{};
        std::array<float, 4> mDown{};
    };

    void ClearStates();

    uint32_t mChannelCount = 1;
    float mEnvelope = 0.0f;
    float mEnvelopeState = 0.0f;
    float mEnvB0 = 0.0f;
    float mEnvB1 = 0.0f;
    float mEnvA1 = 0.0f;
    std::array<ChannelState, 2> mChannels{};
    SmootherInterpLPF mDriveSmoother;
    SmootherInterpLPF mOutGainSmoother;
    SmootherInterpLPF mWetSmoother;
    // Drive, output gain, wet and compensation, mBlockLength floats each.
    AlignedVector<float> mScratch;
    uint32_t mBlockSize = 0;
    uint32_t mBlockLength = 0;
    bool mAutoComp = false;
};

} // namespace Orvanta::dsp
