#pragma once
// Reduces the sample rate of a stereo signal: an optional anti-aliasing
// low-pass, a sample-and-hold at the reduced rate whose clock can jitter and be
// frequency-modulated, a smoothing low-pass on the held staircase at an
// internal rate of at least twice the host rate, a return to the host rate and
// an optional reconstruction low-pass. The two outer filters are 8th-order
// Butterworth low-passes that follow the reduced rate.

#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"
#include "effects/delay/DelayLineBase.h"
#include "simd/Vec.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class ZiruFilter : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 8;
    enum Parameter : uint32_t
    {
        kDownSampleFreq = 0,
        kJitter,
        kPreFilterOn,
        kPreFilterFreqShift,
        kPostFilterOn,
        kPostFilterFreqShift,
        kStereo,
        kFMAmout,
    };

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputDownSampleFreqModulation,
        kInputJitterModulation,
        kInputPreFilterFreqShiftModulation,
        kInputPostFilterFreqShiftModulation,
        kInputFMAmountModulation,
        kInputFM,
        kInputCount,
    };

    enum Output : uint32_t
    {
        kOutputLeft = 0,
        kOutputRight,
        kOutputPreFilteredLeft,
        kOutputPreFilteredRight,
        kOutputCount,
    };

    // The jitter noise seeded from the clock.
    explicit ZiruFilter(std::string name);
    // The jitter noise seeded with a fixed value, for reproducible jitter.
    ZiruFilter(std::string name, uint32_t noiseSeed);

    void SetNoiseSeed(uint32_t seed) { mNoise.Seed(seed); }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // The reduced rate R, the internal samples per host sample S, the phase
    // increment per internal sample and the hold length in internal samples.
    float GetReducedRate() const { return mReducedRate; }
    float GetInternalStep() const { return mInternalStep; }
    float GetPhaseIncrement() const { return mPhaseIncrement; }
    uint32_t GetHoldLength() const { return mHoldLength; }
    // The cutoffs of the pre- and post-filter in Hz.
    float GetPreFilterCutoff() const { return mPreFilterCutoff; }
    float GetPostFilterCutoff() const { return mPostFilterCutoff; }

private:
    using Frame = simd::float4;

    // One low-pass state-variable section; both channels in the lanes.
    struct Stage
    {
        float mG = 0.0f;
        float mD = 1.0f;
        float mTwoRPlusG = 0.0f;
        Frame mS1;
        Frame mS2;

        void SetFrequency(float g, float damping);
        Frame Process(Frame x);
        void Clear()
        {
            mS1 = Frame();
            mS2 = Frame();
        }
    };

    template <size_t Count>
    struct Butterworth
    {
        std::array<Stage, Count> mStages;

        void SetWarpedFrequency(float g);
        Frame Process(Frame x);
        void Clear();
    };

    void UpdateRate(float amount, float jitter, const ProcessContext& context);
    void ClearFilters();

    uint32_t mBlockSize = 0;
    float mSampleRate = 44100.0f;
    float mReducedRate = 44100.0f;
    float mHalfReducedRate = 22050.0f;
    float mInternalStep = 1.0f;
    float mPhaseIncrement = 0.0f;
    uint32_t mHoldLength = 1;

    DelayLine4 mInputHistory;
    DelayLine4 mInternalHistory;
    Frame mHeld;

    Butterworth<4> mPreFilter;
    Butterworth<4> mPostFilter;
    Butterworth<3> mResamplingFilter;

    std::vector<Frame> mInputFrames;
    std::vector<Frame> mOutputFrames;

    XorShift32 mNoise;
    bool mJitterBefore = false;
    bool mRateModulatedBefore = false;
    bool mPreShiftModulatedBefore = false;
    bool mPostShiftModulatedBefore = false;

    float mPhase = 0.0f;
    uint32_t mCounter = 0;

    SmootherLPF mPreShiftSmoother{0.05};
    SmootherLPF mPostShiftSmoother{0.05};
    SmootherLPF mRateSmoother{0.05};

    float mPreFilterCutoff = 0.0f;
    float mPostFilterCutoff = 0.0f;
};

} // namespace Orvanta::dsp
