#pragma once
// The echo of the effect bus: a left and a right delay line with a high-pass
// and a low-pass in the repeat path, feedback, a free or tempo-synced time
// with a fine offset and a vibrato input, in stereo (each side repeats itself,
// the right one optionally longer) or ping-pong (a mono sum bouncing between
// the sides).

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/delay/Biquad.h"
#include "effects/delay/DelayLineBase.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Delay : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kDelayTimeMs = 0,
        kFeedback,
        kWet,
        kHPFreq,
        kLPFreq,
        kStereoWidth,
        kStereoWidthPP,
        kStereoMode,
        kMidiSync,
        kRateSyncedType,
        kDelayTimeSynced,
        kDelayFineMs,
        kVibratoMaxAmount,
        kDelayParameterCount
    };
    static constexpr uint32_t kParameterCount = kDelayParameterCount;

    enum Input : uint32_t
    {
        kWetInput = 2,
        kTimeInput,
        kFeedbackInput,
        kHPFreqInput,
        kLPFreqInput,
        kWidthInput,
        kFineInput,
        kVibratoInput,
        kInputCount
    };

    enum NoteType : int32_t
    {
        kStraight = 0,
        kTriplet,
        kDotted,
    };

    explicit Delay(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Seconds of a note value of the table at a tempo; values longer than the
    // lines fall back to the longest that fits.
    static float SyncedSeconds(float index, float tempo, int32_t noteType);

private:
    // The block at whole-sample lengths that hold over it; false where they
    // do not (nothing is run then).
    // One sample of both sides from the lines' reads: the filtered echoes v
    // and x (ping-pong spread applied) and what goes into the lines.
    static inline void Step(Biquad<float>& highPassLeft, Biquad<float>& lowPassLeft, Biquad<float>& highPassRight,
                            Biquad<float>& lowPassRight, bool stereo, float feedback, float pingPongWidth, float l,
                            float r, float leftRead, float rightRead, float& toLeft, float& toRight, float& v,
                            float& x);
    bool RunSettledBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t n);
    void UpdateHighPass();
    void UpdateLowPass();
    float PlainDelaySamples();
    void SetUpSmoother(SmootherLPF& smoother, uint32_t stepsPerCall);
    void SetUpSlewLimiter(SmootherSRL& limiter, uint32_t parameter, uint32_t blockSize);

    float mLargestWidth = 0.2f;
    Biquad<float> mLowPassLeft;
    Biquad<float> mLowPassRight;
    Biquad<float> mHighPassLeft;
    Biquad<float> mHighPassRight;
    DelayLine mLeftLine;
    DelayLine mRightLine;
    float mSampleRate = 48000.0f;
    float mInvSampleRate = 1.0f / 48000.0f;
    float mSamplesPerMs = 48.0f;
    float mFeedback = 0.0f;
    float mHighPassCutoff = 20.0f;
    float mLowPassCutoff = 250.0f;
    float mTempo = 120.0f;
    float mVibratoMaxAmount = 100.0f;
    float mLargestDelay = 0.0f;
    float mSmallestDelay = 2.0f;
    bool mStereo = true;
    bool mSynced = false;
    int32_t mNoteType = kStraight;
    SmootherInterpLPF mPingPongWidthSmoother;
    SmootherInterpLPF mWetSmoother;
    SmootherSRL mLowPassSmoother{0.004f};
    SmootherSRL mHighPassSmoother{0.004f};
    SmootherLPF mDelaySmoother{0.2};
    SmootherLPF mWidthSmoother{0.2};
    AlignedVector<float> mScratch;
    float* mWetGain = nullptr;
    float* mDryGain = nullptr;
    float* mDelaySamples = nullptr;
    float* mWidth = nullptr;
    float* mPingPongWidth = nullptr;
    float* mRead[2] = {};
    float* mWrite[2] = {};
    uint32_t mBlockSize = 0;
};

} // namespace Orvanta::dsp
