#pragma once
// Wavetable oscillator: plays single-cycle frames (each with eight
// band-limited copies) with up to 8 unison voices, a modulation oscillator
// per voice (FM, ring and phase modulation), phase distortion or a
// phase-transform curve, wavefolding and three kinds of sync. Renders at
// twice the rate and decimates with a fixed 8th-order low-pass.
#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "dsp/oscillators/ModOsc.h"
#include "effects/unison/Unison.h"
#include "processorsdk/wavetable/WavetableFrame.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Orvanta::dsp
{

class WTOsc : public ModuleContainer<Unison>
{
public:
    static constexpr uint32_t kVoices = 8;
    static constexpr uint32_t kFrameLength = 2048;
    static constexpr uint32_t kLevels = 8;
    static constexpr uint32_t kPhaseCurves = 6;
    static constexpr uint32_t kFoldCurves = 3;

    // Own parameter indices (flat id = kChildParameterCount + index).
    enum Own : uint32_t
    {
        kFreq = 0,
        kCoarse,
        kQuantize,
        kScale,
        kFine,
        kFrameIndex,
        kMorph,
        kModOscWf,
        kModOscTuningMode,
        kModOscCoarse,
        kModOscFreq,
        kModOscFine,
        kModOscRatio,
        kFreqCoeff,
        kFMAmount,
        kRMAmount,
        kModType,
        kPhase,
        kPMAmount,
        kPhaseTransform,
        kPhaseDist,
        kPDAmount,
        kFold,
        kFoldAmount,
        kFoldSourceIndex,
        kSync,
        kMainVolume,
        kModOscVolume,
        kMasterTuneFactor,
        kKeyTrack,
        kIsStereo,
        kCrossModConnected,
        kDoubleCrossModConnected,
        kOwnCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnCount;

    using ScaleMap = std::array<int32_t, 12>;

    WTOsc();

    // frames: frameCount prepared frames laid out back to back; null is ignored.
    void SetWavetable(const WavetableFrame* frames, uint32_t frameCount);
    // Shape tables the processor fills after a load.
    void SetPhaseTransformCurve(uint32_t index, const float* values2049);
    void SetFoldCurve(uint32_t index, const float* values2048, float wrap);

    // For the owner: the ranges of the records this module leaves at their default.
    void ConfigureOwnParameter(Own own, int32_t type, float min, float max, float shape)
    {
        mAdditional[own].Configure(type, min, max, shape, 0.5f, false);
        MarkOwnChanged(own);
    }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    uint32_t GetFrameCount() const { return mFrameCount; }
    float GetBaseFrequency() const { return mKeyFrequency; }
    float GetStartPhase(uint32_t voice) const { return mStartPhases[voice]; }

    static ScaleMap BuildScaleMap(uint32_t mask);
    static int32_t QuantizeOffset(const ScaleMap& map, int32_t offset);
    // Band level for a phase step q (frame samples per oversampled sample).
    static uint32_t LevelForStep(float q);

private:
    float OwnMapped(uint32_t own) { return mAdditional[own].GetMappedValue(); }
    float OwnNormalized(uint32_t own) { return mAdditional[own].GetNormalizedValue(); }
    bool LaneActive(const ProcessContext& context, uint32_t lane) const;
    float Lane(const ProcessContext& context, uint32_t lane, uint32_t i) const;
    float ComputeK(const ProcessContext& context);
    // One band of a frame at a position, linearly interpolated.
    static float ReadBand(const float* band, float position);
    float ShapePhase(float phase, float amount) const;
    float ApplyFold(float value, float amount) const;

    // 10^(dB/20), recomputed only when the level changes.
    struct DecibelGain
    {
        float For(float decibels)
        {
            if (decibels != mDecibels)
            {
                mDecibels = decibels;
                mGain = std::pow(10.0f, decibels / 20.0f);
            }
            return mGain;
        }
        float mDecibels = std::numeric_limits<float>::quiet_NaN();
        float mGain = 0.0f;
    };

    std::vector<const float*> mFrames;
    uint32_t mFrameCount = 0;
    bool mFramePositionJump = false;
    std::array<ModOsc, kVoices> mModOscs;
    ScaleMap mScaleMap{};
    std::array<std::array<float, 2049>, kPhaseCurves> mPhaseCurves{};
    std::array<std::array<float, 2048>, kFoldCurves> mFoldCurves{};
    std::array<float, kFoldCurves> mFoldWraps{};

    DecibelGain mMainGainTarget;
    DecibelGain mModGainTarget;
    SmootherInterpLPF mMainGain;
    SmootherInterpLPF mModGain;
    SmootherInterpLPF mRingAmount;
    SmootherInterpLPF mFramePosition;
    SmootherLPF mPhaseOffset{0.12};
    SmootherInterpLPF mPMAmount;
    SmootherSRL mPhaseDist{0.005f};
    SmootherSRL mPDAmount{0.05f};
    SmootherInterpLPF mFoldSmoother;
    SmootherInterpLPF mFoldAmount;

    std::array<float, kVoices> mPhases{};
    std::array<float, kVoices> mStartPhases{};
    std::array<float, kVoices> mLastPMOffset{};
    std::array<float, kVoices> mMasterPhases{};
    std::array<bool, kVoices> mMasterWrapped{};
    std::array<std::array<float, 8>, 2> mDecimator{};

    float mSampleRate = 48000.0f;
    float mFrameScale = 0.0f; // 1024 / sampleRate
    uint32_t mBlockSize = 0;
    float mKeyFrequency = 261.62558f;
    float mK = 261.62558f;
    float mMinMainGain = 0.0f;
    float mMinModGain = 0.0f;
    int32_t mModType = 0;
    int32_t mTuningMode = 0;
    int32_t mPhaseCurve = -1;
    int32_t mFoldSource = 0;
    int32_t mSyncMode = 0;
    bool mMorph = false;
    bool mQuantize = false;
    bool mCrossMod = false;
    bool mDoubleCrossMod = false;
    XorShift32 mRandom;

    AlignedVector<float> mBlockPool;
    AlignedVector<float> mTwicePool;
    std::array<float*, kVoices> mModSignal{};
    std::array<float*, kVoices> mModSync{};
    std::array<float*, kVoices> mModSince{};
    std::array<float*, 10> mControl{};
    float* mSpare = nullptr;
    float* mPhaseOffsets = nullptr;
    float* mPhaseSteps = nullptr;
    float* mOversampledLeft = nullptr;
    float* mOversampledRight = nullptr;
    float* mPhaseBuffer = nullptr;
};

} // namespace Orvanta::dsp
