#pragma once
// Tape echo: the filtered, driven input goes to tape with a treble boost and
// comes back after a delay that glides toward its target and wobbles with wow
// and drift; the read is saturated, de-emphasised, darkened by a head response
// that follows the delay, and fed back. Stereo (two tapes, the right one
// longer by the width) or ping-pong (the left tape feeds the right one); free
// or tempo-synced delays; an envelope follower drives "PeakMeter".
//
// Inputs: 0, 1 audio (a null 1 reads 0); 2 DryWet, 3 DelayTime and
// DelayTimeSynced, 4 DelayTimeFine, 5 Intensity, 6 InputVolume, 7 both widths,
// 8 HPFreq, 9 LPFreq (block-rate modulation). Outputs: 0, 1.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"
#include "effects/delay/Biquad.h"
#include "effects/delay/DelayLineBase.h"
#include "effects/envelope/EnvFollower.h"
#include "effects/tapeecho/SpaceEchoSmoother.h"
#include "simd/Vec.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class SpaceEchoLite : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 14;
    enum Parameter : uint32_t
    {
        kInputVolume = 0,
        kDelayTime = 1,
        kDelayTimeFine = 2,
        kIntensity = 3,
        kDryWet = 4,
        kDelayTimeType = 5,
        kDelayTimeSynced = 6,
        kDelayType = 7,
        kStereoWidth = 8,
        kStereoWidthPP = 9,
        kLPFreq = 10,
        kHPFreq = 11,
        kPeakMeter = 12,
        kConfInGainCompensated = 13,
    };
    enum Input : uint32_t
    {
        kDryWetInput = 2,
        kDelayTimeInput = 3,
        kDelayTimeFineInput = 4,
        kIntensityInput = 5,
        kInputVolumeInput = 6,
        kWidthInput = 7,
        kHPFreqInput = 8,
        kLPFreqInput = 9,
    };
    static constexpr uint32_t kInputCount = 10;

    explicit SpaceEchoLite(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Length of a note value (in whole notes) at the current tempo and sync type.
    float SyncedDelaySeconds(float wholeNotes) const;
    // Advances every wow partial by count samples; the sum of the partials.
    float AdvanceWow(uint32_t count);
    // Tape saturation of one read, bounded to [-1, 1].
    static float Saturate(float read);

    // Current delay of tape 0 or 1 in samples.
    float GetDelay(uint32_t lane) const { return mDelay[lane]; }
    float GetWowRate() const { return mWowRate; }
    float GetLastWow() const { return mLastWow; }
    float GetLowpassFreq() const { return mLowpassFreq; }
    float GetHighpassFreq() const { return mHighpassFreq; }
    // Head-section settings of a lane: cut-off and Q of sections 1-5, then of section 6.
    std::array<float, 4> GetHeadSettings(uint32_t lane) const;

private:
    using float4 = simd::float4;

    // Two partial series of the wow: harmonics of the rate and of its seventh.
    struct WowBank
    {
        std::array<float, 11> mPhase{};
        std::array<float, 11> mAmplitude{};
        std::array<float, 11> mOutput{};
        std::array<float, 9> mSubPhase{};
        std::array<float, 9> mSubAmplitude{};
        std::array<float, 9> mSubOutput{};
    };

    // The unclamped delay the parameters ask for, in samples.
    float RequestedDelay(const ProcessContext& context);
    // Clamped targets of both lanes for a width ratio.
    void ComputeTargets(const ProcessContext& context, float ratio, float targets[2]);
    void UpdateInputFilters(const ProcessContext& context, bool fresh);
    void UpdateHeadFilters(const float4& delays);
    float4 FilterInput(float left, float right);
    void Glide(uint32_t lane, float target);
    void ReseedWow();

    float mGlideTimeUp = 10.0f;
    float mGlideTimeDown = 5.0f;
    float mSmoothTime = 0.1f;
    float mDryWetSmoothTime = 0.2f;
    float mWidthSmoothTime = 0.01f;
    float4 mMaxHeadDelay;
    float4 mMinHeadDelay;
    float4 mDcB;
    float4 mDcA;
    float4 mDcX1;
    float4 mDcY1;
    std::array<Biquad4, 6> mHeadLowpass;
    Biquad4 mHeadHighpass;
    Biquad<float> mNoiseFilter;
    Biquad4 mPreEmphasis;
    Biquad4 mDeEmphasis;
    std::array<float4, 4> mHeadTables;
    std::array<DelayLine, 2> mTapeLine;
    std::array<DelayLine, 2> mModLine;
    int32_t mDelayTimeType = 0;
    float mTempo = 100.0f;
    float4 mModOffset;
    float mRateScale = 1.0f;
    float4 mDelay;
    float4 mTapeOut;
    float mMaxReadPos = 0.0f;
    float mSampleRate = 0.0f;
    float mInvSampleRate = 0.0f;
    float mSamplesPerMs = 0.0f;
    WowBank mWowBank;
    float mWowRate = 0.0f;
    float mWowSubRate = 0.0f;
    XorShift32 mNoise;
    AlignedVector<float> mScratch;
    uint32_t mBlockSize = 0;
    float mLastWow = 0.0f;
    int32_t mDelayType = 0;
    SmootherInterpLPF mFeedbackSmoother;
    SmootherInterpLPF mWidthSmoother;
    SmootherInterpLPF mWidthPPSmoother;
    std::array<SpaceEchoSmootherLPFDouble, 2> mGlideUp;
    std::array<SpaceEchoSmootherLPFDouble, 2> mGlideDown;
    SmootherInterpLPF mInputGainSmoother;
    SmootherInterpLPF mDryWetSmoother;
    std::array<DelayLine, 2> mHeadLine;
    float4 mHeadGap;
    float4 mHeadBumpMix;
    std::array<float, 2> mHeadBumpSum{};
    float4 mHeadGapScale;
    float4 mDriveGain{1.0f};
    float4 mDriveCompensation{1.0f};
    EnvFollower mEnvFollower{"EnvFollower"};
    SmootherSRL mLowpassFreqSmoother{0.004f};
    SmootherSRL mHighpassFreqSmoother{0.004f};
    float mHighpassFreq = 20.0f;
    float mLowpassFreq = 20000.0f;
    Biquad4 mInputLowpass;
    Biquad4 mInputHighpass;

    // Per-block buffers in mScratch.
    float* mWow = nullptr;
    float* mWidthPP = nullptr;
    float* mWet = nullptr;
    float* mDry = nullptr;
    float* mInputGain = nullptr;
    float* mTapeLevel = nullptr;
    float* mEnvelope = nullptr;
    float* mDriveL = nullptr;
    float* mDriveR = nullptr;
};

} // namespace Orvanta::dsp
