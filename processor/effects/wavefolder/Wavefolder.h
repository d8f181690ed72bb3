#pragma once
// Drives the signal into a folding transfer curve (a sine fold or a triangle
// fold), optionally twice oversampled through a fixed fourth-order IIR pair and
// with first-order antiderivative antialiasing of the triangle, with automatic
// level compensation, a dry/wet mix, an output gain, an overload indicator and
// optional bias inputs.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Wavefolder : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 12;
    enum Parameter : uint32_t
    {
        kType = 0,
        kWet,
        kDrive,
        kOutputGain,
        kOverload,
        kStereo,
        kUpsmp,
        kAntiAl,
        kAutoComp,
        kConfFeedbackOn,
        kConfGainStagingIn,
        kConfGainStagingOut,
    };

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputWetModulation,
        kInputDriveModulation,
        kInputBiasLeft,
        kInputBiasRight,
        kInputCount,
    };

    enum Output : uint32_t
    {
        kOutputLeft = 0,
        kOutputRight,
        kOutputFoldedLeft,
        kOutputFoldedRight,
        kOutputCount,
    };

    explicit Wavefolder(std::string name = "Wavefolder");

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // The transfer curves, for a fold of x after the previous folder input.
    static float SineFold(float x);
    static float TriangleFold(float x);
    static float AntialiasedTriangleFold(float x, float previous);
    // The level compensation in dB at a drive in dB, clamped to the tables' span.
    static float CompensationDecibels(bool sineFold, float driveDecibels);

    bool IsOverloaded() const { return mOverload; }

private:
    // Transposed direct form II, fourth order.
    struct OversamplingFilter
    {
        std::array<float, 4> mState{};

        float Process(float x, const std::array<float, 5>& b);
    };

    float Fold(float x, float previous) const;

    static constexpr float kAntialiasingThreshold = 0.0001f;

    bool mSineFold = true;
    bool mOversampling = true;
    bool mAntialiasing = true;
    bool mOverload = false;
    uint32_t mOverloadWindow = 0;
    uint32_t mOverloadCounter = 0;
    std::array<float, 2> mPreviousInput{};
    std::array<OversamplingFilter, 2> mUpFilter;
    std::array<OversamplingFilter, 2> mDownFilter;

    SmootherInterpLPF mDriveSmoother;
    SmootherInterpLPF mMixSmoother;
    SmootherLPF mOutputGainSmoother{0.005};

    AlignedVector<float> mScratch;
    float* mDriveDecibels = nullptr;
    float* mPreGain = nullptr;
    float* mPostGain = nullptr;
    float* mOutputGain = nullptr;
    float* mMix = nullptr;
    float* mCompensation = nullptr;
    float* mDriven = nullptr;

    uint32_t mBlockSize = 0;
    bool mCompensationOn = false;
    bool mBiasOn = false;
    uint32_t mChannelCount = 1;
    float mLastCompensation = 1.0f;
    float mInvBlockSize = 1.0f;
};

} // namespace Orvanta::dsp
