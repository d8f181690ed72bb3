#pragma once
// Follows the level of a mono or stereo signal (or of the side chain): the
// rectified signal (peak) or an exact moving RMS over up to 100 ms, an
// optional gate, and attack/release ballistics; at audio rate or one value
// per block.
//
// Inputs: 0, 1 signal; 2 modulates "Gain". Output 0: the envelope. It can also
// write the gained signal and the envelope to two feedback buffers.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class EnvFollower : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 12;
    enum Parameter : uint32_t
    {
        kAttack = 0,
        kRelease = 1,
        kRmsWindowDurationMs = 2,
        kFixedLinearGain = 3,
        kGain = 4,
        kStereoInput = 5,
        kThreshold = 6,
        kThresholdActive = 7,
        kSource = 8,
        kConfClipOutput = 9,
        kEnableFeedbacks = 10,
        kConfCntrlRateOutput = 11,
    };
    static constexpr uint32_t kGainInput = 2;

    // A circular buffer of doubles: the squares of the RMS window.
    class DelayLineDouble
    {
    public:
        DelayLineDouble() = default;
        DelayLineDouble(const DelayLineDouble&) = default;
        DelayLineDouble& operator=(const DelayLineDouble&) = default;
        virtual ~DelayLineDouble() = default;

        // Allocates n zeroed elements; write index 0.
        void SetSize(int32_t n);
        void Clear();

        std::vector<double> mBuffer;
        double* mData = nullptr;
        int32_t mSize = 0;
        int32_t mWriteIndex = 0;
    };

    explicit EnvFollower(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // The first of the two feedback buffers of the context it writes.
    void SetFeedbackIndex(uint32_t index) { mFeedbackIndex = index; }
    float GetEnvelope() const { return mEnvelope; }

private:
    float mSampleRate = 1.0f;
    float mFixedGain = 1.0f;
    bool mStereoInput = false;
    bool mControlRateOutput = false;
    float mEnvelope = 0.0f;
    bool mGateOn = false;
    float mGateLevel = 0.0f;
    DelayLineDouble mSquares;
    double mSquareSum = 0.0;
    double mInvWindow = 1.0;
    int32_t mWindow = 1;
    bool mRmsMode = false;
    float mReleaseCoef = 0.0f;
    float mAttackCoef = 0.0f;
    AlignedVector<float> mBlockStorage;
    float* mGainCurve = nullptr;
    float* mGainedA = nullptr;
    float* mGainedB = nullptr;
    float* mControlEnvelope = nullptr;
    SmootherLPF mGainSmoother{0.01};
    uint32_t mFeedbackIndex = 0;
};

} // namespace Orvanta::dsp
