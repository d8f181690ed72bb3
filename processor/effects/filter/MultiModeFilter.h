#pragma once
// The general filter of the DSP library: 21 responses (one-pole low-, high- and
// band-pass; state-variable low-, high-, band-, all-pass and notch in one to
// three stages; a bell; feedback and feed-forward combs), block- or audio-rate
// exponential cutoff FM, level compensation against resonance, an optional
// saturating bass-compensation path, a fade across response changes and a
// bypass while a low- or high-pass is fully open.
//
// Owners restrict the offered responses with SetModeList before the first
// SetSampleRate; "Mode" then holds a position in that list.

#include "dsp/AlignedAllocator.h"
#include "dsp/UnitModule.h"
#include "dsp/Smoother.h"
#include "effects/delay/DelayLineBase.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class MultiModeFilter : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 12;
    enum Parameter : uint32_t
    {
        kStereo = 0,
        kMode,
        kFreq,
        kCombFreq,
        kQ,
        kGain,
        kFMAmount,
        kConfBypassOnOpen,
        kConfFadeOnModeChange,
        kConfGainCompensationOn,
        kBassComp,
        kConfFMAudioRate,
    };

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputFM,
        kInputFreqModulation,
        kInputQModulation,
        kInputGainModulation,
        kInputFMAmountModulation,
        kInputCount,
    };

    enum Topology : int32_t
    {
        kOnePole = 0,
        kStateVariable = 1,
        kComb = 2,
    };

    enum FadeState : int32_t
    {
        kFadeIdle = 0,
        kFadingOut = 1,
        kFadingIn = 2,
    };

    static constexpr uint32_t kModeCount = 21;
    static constexpr int32_t kFadeBlocks = 25;

    explicit MultiModeFilter(std::string name);

    // Ignored once prepared. Re-declares "Mode" over the list's positions.
    void SetModeList(std::span<const uint32_t> modes);
    void SetModeList(std::initializer_list<uint32_t> modes) { SetModeList(std::span<const uint32_t>(modes)); }
    void SetAvailableModes(std::span<const uint32_t> modes) { SetModeList(modes); }

    const std::vector<uint32_t>& GetModeList() const { return mModeList; }
    // The list position of each mode number, -1 where the mode is not offered.
    const std::array<float, kModeCount>& GetModePositions() const { return mModePositions; }
    float GetModePosition(uint32_t mode) const { return mode < kModeCount ? mModePositions[mode] : -1.0f; }
    // Sets "Mode" (in its own units) to the list position of a mode number;
    // a mode that is not offered selects position 0.
    void SelectModeNumber(uint32_t mode);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    int32_t GetCurrentMode() const { return mMode; }
    uint32_t GetStageCount() const { return mStages; }
    bool IsBypassed() const { return mBypassed; }
    int32_t GetFadeState() const { return mFadeState; }
    bool HasCombLines() const { return mCombLines[0].GetSize() > 0; }
    float GetSmoothedCutoff() const { return mCutoff; }

private:
    struct Targets
    {
        float mCutoff = 20000.0f;
        float mQ = 0.70710677f;
        float mBellGain = 1.0f;
        float mCombAmount = 0.0f;
        float mCombDelay = 0.0f;
    };

    void ApplyMode();
    void ReadTargets(const ProcessContext& context);
    void JumpSmoothers();
    void ClearMemories();
    bool DecideModeChange();
    void UpdateCoefficients(float cutoff);
    // New coefficient targets: the current values restart at the previous
    // targets and step toward these over one block.
    void StepTowardTargets(float a1, float a2, float a3, float m1);
    // The state-variable mix of the current mode for damping k: sets m0 and m2, returns m1.
    float UpdateMix(float k);
    // The coefficients of each sample of the block into the coefficient arrays,
    // leaving the ramp state as the per-sample updates would.
    void PrepareStateVariableCoefficients(uint32_t n);
    void PrepareSampleCoefficients(uint32_t n);
    // tan(w), remembered for a repeated w.
    float Warp(float w);
    float GainCompensationTarget() const;
    float BassCompensationTarget() const;

    void ProcessOnePole(const float* const* in, float* const* out, uint32_t channels, uint32_t n);
    void ProcessStateVariable(const float* const* in, float* const* out, uint32_t channels, uint32_t n);
    void ProcessComb(const float* const* in, float* const* out, uint32_t channels, uint32_t n);
    void ApplyFade(float* const* out, uint32_t channels, uint32_t n);

    // Scratch: comb delay, gain compensation, bass compensation, FM cutoffs,
    // then the state-variable coefficients of each sample.
    AlignedVector<float> mScratch;
    float* mCombDelay = nullptr;
    float* mGainComp = nullptr;
    float* mBassGain = nullptr;
    float* mCutoffs = nullptr;
    float* mSampleA1 = nullptr;
    float* mSampleA2 = nullptr;
    float* mSampleA3 = nullptr;
    float* mSampleM1 = nullptr;

    std::vector<uint32_t> mModeList;
    std::array<float, kModeCount> mModePositions{};

    bool mPrepared = false;
    bool mStereo = false;

    int32_t mMode = 1;
    int32_t mTopology = kStateVariable;
    uint32_t mStages = 1;

    float mCutoff = 20000.0f;
    float mQ = 0.70710677f;
    float mInvQ = 1.4142135f;
    float mCombAmount = 0.0f;
    float mBellGain = 1.0f;
    Targets mTargets;

    bool mBypassOnOpen = false;
    bool mBypassed = false;
    bool mFadeOn = false;
    int32_t mFadeState = kFadeIdle;
    int32_t mFadeCounter = 0;
    float mFadeStep = 0.0f;

    bool mGainCompensationOn = true;
    bool mBassCompSwitch = false;
    bool mBassCompActive = false;
    float mInputGain = 1.0f;

    // One-pole sections: coefficients shared by the channels, one state each.
    struct OnePoleSection
    {
        float mB0 = 0.0f;
        float mB1 = 0.0f;
        float mA1 = 0.0f;
        float mState[2] = {};
    };
    OnePoleSection mOnePole[2];

    // State-variable coefficients ramp linearly over one block toward their targets.
    float mA1 = 0.0f, mA2 = 0.0f, mA3 = 0.0f, mM0 = 0.0f, mM1 = 0.0f, mM2 = 0.0f;
    float mA1Target = 0.0f, mA2Target = 0.0f, mA3Target = 0.0f, mM1Target = 0.0f;
    // tan of the last warped frequency: per-sample updates often repeat it.
    float mWarpedW = -1.0f;
    float mWarpedG = 0.0f;
    float mA1Step = 0.0f, mA2Step = 0.0f, mA3Step = 0.0f, mM1Step = 0.0f;
    bool mJumpCoefficients = true;
    float mS1[3][2] = {};
    float mS2[3][2] = {};

    float mCombGain = 0.0f;
    DelayLine mCombLines[2];

    float mSampleRate = 1.0f;
    float mInvSampleRate = 1.0f;
    float mInvBlockSize = 1.0f;
    uint32_t mBlockSize = 0;
    float mMinCutoff = 1.0f;
    float mMaxCutoff = 1.0f;

    SmootherLPF mCutoffSmoother{0.004};
    SmootherLPF mBellGainSmoother{0.004};
    SmootherLPF mQSmoother{0.1};
    SmootherSRL mCombDelaySmoother{0.03f};
    SmootherInterpLPF mGainCompSmoother;
    SmootherInterpLPF mBassGainSmoother;

    float mFMAmount = 0.0f;
    bool mFMAudioRate = false;
    bool mPerSampleCoefficients = false;
};

} // namespace Orvanta::dsp
