#pragma once
// Control block of oscillator unison: for up to 8 stacked copies of an
// oscillator it computes per block each voice's frequency ratio and start
// phase, and per sample each voice's left and right gain. Three modes: a
// symmetric detune spread, a chord, and a fixed seven-voice ensemble.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Orvanta::dsp
{

class Unison : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 8;
    static constexpr uint32_t kVoiceLimit = 8;
    enum Parameter : uint32_t
    {
        kMode = 0,
        kVoices = 1,
        kDetune = 2,
        kStereo = 3,
        kChord = 4,
        kMix = 5,
        kOn = 6,
        kPhaseControl = 7,
    };
    enum Input : uint32_t
    {
        kVoicesInput = 0,
        kDetuneInput = 1,
        kStereoInput = 2,
        kChordInput = 3,
        kMixInput = 4,
    };
    enum Mode : int32_t
    {
        kSpread = 0,
        kChordMode = 1,
        kEnsemble = 2,
    };

    // maxVoices: at most 8, the rows of the pan table.
    explicit Unison(uint32_t maxVoices);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // What the oscillator reads after Process.
    uint32_t GetActiveVoices() const { return mActiveVoices; }
    uint32_t GetNewVoices() const { return mNewVoices; }
    const std::array<float, kVoiceLimit>& GetRatios() const { return mRatios; }
    const std::array<float, kVoiceLimit>& GetPhases() const { return mPhases; }
    bool IsStereoActive() const { return mStereoActive; }
    const float* GetLeftGains(uint32_t voice) const { return mLeftGains[voice]; }
    const float* GetRightGains(uint32_t voice) const { return mRightGains[voice]; }
    uint32_t GetMaxVoices() const { return mMaxVoices; }

private:
    void UpdatePhases();
    void Snap(const ProcessContext& context);
    void SetVoiceTargets(float voiceValue);
    void UpdateRatios(const ProcessContext& context, uint32_t voices, float fadingGain);
    void RenderGains(uint32_t frames, uint32_t voices);
    // Gains of smoothers that ramp within the block or a width that changes.
    void RenderMovingGains(uint32_t frames, uint32_t voices);
    bool IsBlockSteady(uint32_t frames, uint32_t voices) const;
    // Pan of voice i at a fractional voice count n + f.
    static float PanAt(uint32_t voice, uint32_t count, float fraction);

    float* mStereoBlock = nullptr;
    float* mLeftSum = nullptr;
    float* mRightSum = nullptr;
    std::array<float*, kVoiceLimit> mLeftGains{};
    std::array<float*, kVoiceLimit> mRightGains{};
    AlignedVector<float> mBlockStorage;
    uint32_t mBlockSize = 0;
    uint32_t mMaxVoices;
    uint32_t mNewVoices = 0;
    uint32_t mActiveVoices = 1;
    uint32_t mPrevActiveVoices = 1;
    float mVoiceValue = 0.0f;
    int32_t mMode = kSpread;
    std::array<float, kVoiceLimit> mRatios{};
    std::array<float, kVoiceLimit> mPhases{};
    std::vector<SmootherSRL> mVoiceGain;
    std::vector<SmootherSRL> mVoicePan;
    SmootherInterpLPF mStereoSmoother;
    XorShift32 mRandom;
    bool mOn = true;
    float mPhaseControl = 1.0f;
    bool mStereoActive = false;

    // The inputs of the constant gains the buffers hold after a steady block,
    // as bit patterns: the same inputs again need no refill.
    struct SteadyGains
    {
        bool mValid = false;
        uint32_t mVoices = 0;
        uint32_t mFrames = 0;
        uint32_t mStereo = 0;
        std::array<uint32_t, kVoiceLimit> mGain{};
        std::array<uint32_t, kVoiceLimit> mPan{};
    };
    SteadyGains mSteady;

    // The inputs of the ratios computed last; the same inputs give the same ratios.
    struct RatioInputs
    {
        bool mValid = false;
        int32_t mMode = kSpread;
        uint32_t mVoices = 0;
        uint32_t mFadingGain = 0;
        uint32_t mControl = 0;
    };
    RatioInputs mRatioInputs;
};

} // namespace Orvanta::dsp
