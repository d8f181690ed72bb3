#pragma once
// The low-frequency oscillator: the generator's phase turned into sine,
// triangle, saw down, saw up, square or sample-and-hold, optionally stereo with
// a phase spread, with amplitude, unipolar output, output smoothing and a
// fade-in after each phase reset. Inputs: 0 rate, 1 amplitude, 2 phase.

#include "dsp/IGenerator.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class LFO : public IGenerator
{
public:
    enum Parameter : uint32_t
    {
        kWaveform = kGeneratorParameterCount,
        kAmp,
        kSmooth,
        kSmoothRateLinked,
        kFade,
        kStereo,
        kStereoSpread,
        kSnHStereoMode,
        kUnipolar,
        kCurrentPhaseFeedback,
        kCurrentValueLFeedback,
        kLFOParameterCount
    };
    static constexpr uint32_t kParameterCount = kLFOParameterCount;

    enum Waveform : int32_t
    {
        kSine = 0,
        kTriangle,
        kSawDown,
        kSawUp,
        kSquare,
        kSampleAndHold,
    };

    explicit LFO(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    void ResetPhase() override;
    bool Generate(ProcessContext& context) override;

    void SetSmoothTime(float seconds);
    void RestartFade();
    void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }

    float GetSmoothTime() const { return static_cast<float>(mSmoothers[0].mTime); }
    bool IsSmoothing() const { return mSmoothingOn; }

private:
    std::array<SmootherLPF, 2> mSmoothers{SmootherLPF(1.0), SmootherLPF(1.0)};
    std::array<float, 2> mSampleAndHold{0.0f, 0.0f};
    int32_t mWaveform = kSine;
    int32_t mChannelCount = 1;
    int32_t mSnHStereoMode = 0;
    XorShift32 mRandom;
    float mFadeNormalization = 22025.5f;
    float mFadeIncrement = 0.0f;
    float mFadePosition = 1.0f;
    float mLFOSampleRate = 0.0f;
    float mSecondPreviousPhase = 0.0f;
    float mSavedFirstValue = 0.0f;
    bool mSecondUpdated = false;
    bool mUnipolar = false;
    bool mSmoothingOn = false;
    bool mSmoothingLinked = false;
    float mStepsPerCall = 44.0f;
};

} // namespace Orvanta::dsp
