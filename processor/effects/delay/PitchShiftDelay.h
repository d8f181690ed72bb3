#pragma once
// Stereo feedback delay whose repeats pass through a rotating-tap pitch shifter
// and a high-pass/low-pass pair before they are fed back, so every echo is
// shifted again. Outputs the wet signal only.
//
// Inputs: 0, 1 audio. Outputs: 0, 1 the filtered repeats.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"
#include "effects/delay/Biquad.h"
#include "effects/delay/DelayLineBase.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class PitchShiftDelay : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 16;
    enum Parameter : uint32_t
    {
        kStereo = 0,
        kDelayTimeMs = 1,
        kDelayTimeSynced = 2,
        kFeedback = 3,
        kPitchShift = 4,
        kWindow = 5,
        kSpray = 6,
        kHPFreq = 7,
        kLPFreq = 8,
        kMidiSync = 9,
        kRateSyncedType = 10,
        kDelayOffset = 11,
        kDetune = 12,
        kModDelayConnected = 13,
        kModOffsetConnected = 14,
        kModPitchShiftConnected = 15,
    };

    // Where the shifter parks its phase while no shift is needed.
    static constexpr float kParkedPhase = 0.4999f;
    static constexpr float kParkedPosition = 0.00019997358f;

    explicit PitchShiftDelay(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Every smoother jumps to the current parameters; filter histories cleared.
    void SnapToTargets(const ProcessContext& context);

    // Crossfade window length in seconds for a shift of p semitones.
    static float WindowSeconds(float semitones);
    // Gain of a window position a in [0, 1] with fade fraction e and a shape
    // (0 raised cosine, 1 sine, 2 linear).
    static float WindowGain(float a, float e, int32_t shape);

    uint32_t GetChannelCount() const { return mChannelCount; }
    float GetPhase(uint32_t channel) const { return mPhase[channel]; }
    float GetMaxDelay() const { return mMaxDelay; }
    float GetDelayTarget() const { return static_cast<float>(mDelayTarget); }

private:
    // The delay time the parameters ask for, in samples, before the line's limits.
    double RequestedDelay();
    void SetPitchTarget(float semitones, uint32_t channel);
    void SnapPitch(float semitones, uint32_t channel);
    void UpdateFilters(bool force);

    AlignedVector<float> mBlockStorage;
    float* mDelayBlock = nullptr;
    float* mOffsetBlock = nullptr;
    uint32_t mMaxBlockSize = 0;

    BiquadCoefficients<float> mLowPass;
    BiquadCoefficients<float> mHighPass;
    std::array<BiquadHistory<float>, 2> mLowPassHistory;
    std::array<BiquadHistory<float>, 2> mHighPassHistory;

    std::array<DelayLine, 2> mShifterLine;
    std::array<DelayLine, 2> mMainLine;
    float mMaxDelay = 0.0f;
    float mMinDelay = 0.0f;

    uint32_t mChannelCount = 2;
    float mSampleRate = 1.0f;
    float mInvSampleRate = 1.0f;
    float mSamplesPerMs = 1.0f;
    std::array<float, 2> mSprayA{};
    std::array<float, 2> mSprayB{};
    int32_t mWindowType = 0;
    float mSpraySamples = 0.0f;
    float mFeedback = 0.0f;
    float mHighPassFreq = 20.0f;
    float mLowPassFreq = 250.0f;
    float mTempo = 100.0f;
    bool mTempoSync = true;
    int32_t mSyncType = 0;
    std::array<float, 2> mSawRate{};
    std::array<float, 2> mPrevPosA{kParkedPosition, kParkedPosition};
    std::array<float, 2> mPhase{kParkedPhase, kParkedPhase};

    double mDelayCurrent = 0.0;
    double mDelayTarget = 0.0;
    double mDelaySmoothCoef = 1.0;
    double mDelaySnap = 1e-15;
    double mOffsetCurrent = 0.0;
    double mOffsetTarget = 0.0;

    std::array<SmootherLPF, 2> mPitchSmoother{SmootherLPF(0.5), SmootherLPF(0.5)};
    std::array<SmootherLPF, 2> mWindowSmoother{SmootherLPF(0.01), SmootherLPF(0.01)};
    std::array<SmootherLPF, 2> mCompensationSmoother{SmootherLPF(1.0), SmootherLPF(1.0)};
    std::array<SmootherLPF, 2> mFadeSmoother{SmootherLPF(0.01), SmootherLPF(0.01)};
    SmootherSRL mBypassFade{0.5f};
    SmootherInterpLPF mDetuneMix;
    SmootherSRL mLowPassSmoother{0.004f};
    SmootherSRL mHighPassSmoother{0.004f};

    XorShift32 mRandom;
};

} // namespace Orvanta::dsp
