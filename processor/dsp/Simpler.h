#pragma once
// The sample player of one voice: N slots of shared decoded samples; each note
// plays one slot with its own tuning, trim region, loop (forward or ping-pong,
// with an equal-power crossfade), reverse, one repeat, gain and pan, then a
// main volume and a one-knob tone filter (low-pass below 0, high-pass above).

#include "dsp/AlignedAllocator.h"
#include "dsp/SampleData.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"
#include "product/StereoSvfStage.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

template <uint32_t N, int Variant>
class Simpler : public UnitModule
{
public:
    static_assert(N > 0 && Variant == 0);

    // Fields of each slot; field k of slot s has the id 4 + k N + s.
    enum SlotField : uint32_t
    {
        kTranspose,
        kSlotFine,
        kRootNote,
        kTrimStart,
        kTrimStop,
        kLoopStart,
        kLoopStop,
        kLoopOn,
        kLoopType,
        kReverse,
        kRepeatOnce,
        kGain,
        kPan,
        kCrossFade,
        kTimeStretchOn,
        kTimeStretchFactor,
        kTimeStretchBars,
        kTimeStretchSync,
        kMute,
        kSlotFieldCount
    };

    static constexpr uint32_t kStart = 0;
    static constexpr uint32_t kFreq = 1;
    static constexpr uint32_t kCoarse = 2;
    static constexpr uint32_t kFine = 3;
    static constexpr uint32_t kTail = 4 + kSlotFieldCount * N;
    static constexpr uint32_t kSelectedSlot = kTail + 0;
    static constexpr uint32_t kStereo = kTail + 1;
    static constexpr uint32_t kIsStereo = kTail + 2;
    static constexpr uint32_t kMainVolume = kTail + 3;
    static constexpr uint32_t kKeyTrack = kTail + 4;
    static constexpr uint32_t kPhaseRetrigMode = kTail + 5;
    static constexpr uint32_t kBehaviorOnNewSample = kTail + 6;
    static constexpr uint32_t kFilter = kTail + 7;
    static constexpr uint32_t kConfMinFreq = kTail + 8;
    static constexpr uint32_t kConfMaxFreq = kTail + 9;
    static constexpr uint32_t kMappingMode = kTail + 10;
    static constexpr uint32_t kRoundRobinCounter = kTail + 11;
    static constexpr uint32_t kParameterCount = kTail + 12;

    // Modulation inputs.
    static constexpr uint32_t kCoarseInput = 0;
    static constexpr uint32_t kFineInput = 1;
    static constexpr uint32_t kStartInput = 2;
    static constexpr uint32_t kVolumeInput = 3;
    static constexpr uint32_t kFilterInput = 4;

    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr float kMiddleC = 261.62558f;

    static constexpr uint32_t SlotParameter(uint32_t field, uint32_t slot) { return 4 + field * N + slot; }

    explicit Simpler(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Installs (or, with null or an empty sample, clears) the sample of a slot;
    // between blocks. The sample must stay alive until replaced or cleared.
    virtual void SetSlotSample(const SampleData* sample, uint32_t slot);
    // Linear interpolation between the frames around position.
    virtual float ReadSample(const float* channel, double position)
    {
        const uint32_t i = static_cast<uint32_t>(position);
        const float frac = static_cast<float>(position - static_cast<double>(i));
        return channel[i] + frac * (channel[i + 1] - channel[i]);
    }

    uint32_t GetCurrentSlot() const { return mCurrentSlot; }
    // The sample installed in a slot, null when none.
    const SampleData* GetSlotSample(uint32_t slot) const { return slot < N ? mSamples[slot] : nullptr; }
    // Whether a channel has played to the end of its region.
    bool HasFinished(uint32_t channel) const { return channel < 2 && mFinished[channel]; }
    // The slots that hold a sample and are not muted, ascending; answers their count.
    uint32_t CollectEnabledSlots(std::array<uint32_t, N>& slots);
    // Frames advanced per output sample by channel 0 (negative when reversed).
    float GetIncrement() const { return mIncrement[0]; }
    double GetPosition(uint32_t channel) const { return mPosition[channel]; }
    bool IsLooping() const { return mLoopActive; }
    float GetCrossFadeLength() const { return mCrossFade; }

private:
    float SlotValue(uint32_t field) { return mParameters[SlotParameter(field, mCurrentSlot)].GetMappedValue(); }
    float SlotNormalized(uint32_t field)
    {
        return mParameters[SlotParameter(field, mCurrentSlot)].GetNormalizedValue();
    }
    bool IsSlotMuted(uint32_t slot) { return mParameters[SlotParameter(kMute, slot)].GetMappedValue() > 0.5f; }

    void RebuildSlotList();
    void ChooseSlot();
    // Region of the current slot: for a new note (start position chosen) or a
    // new sample (positions kept inside the new trim region).
    void StartRegion(const ProcessContext& context);
    void RefreshRegion();
    bool ComputeTrimRegion();
    void ComputeLoopRegion();
    void ComputeCrossFade();
    void FinishRegion();
    void ComputeIncrement(const ProcessContext& context);
    void UpdateFilter(float value);
    void PlayOneShot(uint32_t frames);
    void PlayLooped(uint32_t frames);
    float ReadLooped(uint32_t channel, const float* data);
    bool IsMovingUp(uint32_t channel) const { return (mLoopDirection[channel] == 0) != mReverse[channel]; }

    // Tone filter: a low-pass stage then a high-pass stage.
    Processor::StereoSvfStage mLowPass;
    Processor::StereoSvfStage mHighPass;

    bool mReverse[2] = {};
    float mSampleRate = 0.0f;
    uint32_t mBlockSize = 0;
    uint32_t mChannels = 0;

    bool mRepeatOnce = false;
    bool mStereo = true;
    float mIncrement[2] = {};
    bool mKeyTrack = true;

    std::array<const SampleData*, N> mSamples{};
    uint32_t mCurrentSlot = kNoSlot;
    std::array<uint32_t, N> mSlotList{};
    uint32_t mSlotListSize = 0;

    bool mLoopActive = false;
    uint32_t mTrimStart = 0;
    uint32_t mTrimStop = 0;
    uint32_t mPlayStart = 0;
    uint32_t mPlayEnd = 0;
    uint32_t mLoopStart = 0;
    uint32_t mLoopEnd = 0;
    uint32_t mLoopDirection[2] = {};
    uint32_t mLoopType = 0;
    uint32_t mShortest = 0;
    float mCrossFade = 0.0f;
    float mEndFade = 0.0f;

    bool mPendingLoopOff = false;
    XorShift32 mRandom;

    bool mFinished[2] = {};
    bool mWrapped[2] = {};
    double mPosition[2] = {};
    bool mRepeated[2] = {};

    SmootherLPF mGainSmoother{0.1};
    SmootherLPF mPanSmoother{0.1};
    SmootherLPF mVolumeSmoother{0.01};
    SmootherLPF mFilterSmoother{0.004};

    // Gain, pan and volume curves and the two channel buffers, one block each.
    AlignedVector<float> mBuffers;
    float* mGainCurve = nullptr;
    float* mPanCurve = nullptr;
    float* mVolumeCurve = nullptr;
    float* mChannelBuffer[2] = {};

    float mSilenceLevel = 0.0f;
};

extern template class Simpler<1, 0>;
extern template class Simpler<2, 0>;
extern template class Simpler<5, 0>;

} // namespace Orvanta::dsp
