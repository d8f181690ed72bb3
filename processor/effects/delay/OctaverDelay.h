#pragma once
// Stereo delay of two pitch-shift delays with a dry/wet mix. Mode 0: the first
// delay alone with its own feedback. Modes 1 and 2: the two delays form a loop
// whose second stage completes an octave up (1) or down (2), so every round
// trip lands one octave higher or lower.
//
// Inputs: 0, 1 audio; 2..10 modulation of DryWet, delay time, Feedback,
// HPFreq, LPFreq, PitchShift, Spray, DelayOffset, Detune. Outputs: 0, 1.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/delay/PitchShiftDelay.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class OctaverDelay : public ModuleContainer<PitchShiftDelay, PitchShiftDelay>
{
public:
    static constexpr uint32_t kOwnParameterCount = 15;
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    static constexpr uint32_t kInputCount = 11;
    static constexpr uint32_t kOutputCount = 2;

    // Own parameters, numbered from kChildParameterCount.
    enum OwnParameter : uint32_t
    {
        kMode = 0,
        kStereo = 1,
        kDryWet = 2,
        kDelayTimeMs = 3,
        kDelayTimeSynced = 4,
        kFeedback = 5,
        kPitchShift = 6,
        kWindow = 7,
        kSpray = 8,
        kHPFreq = 9,
        kLPFreq = 10,
        kMidiSync = 11,
        kRateSyncedType = 12,
        kDelayOffset = 13,
        kDetune = 14,
    };
    static constexpr uint32_t OwnId(OwnParameter own) { return kChildParameterCount + own; }
    // Flat id of parameter id of child 0 or 1.
    static constexpr uint32_t ChildId(uint32_t child, uint32_t id) { return kChildOffsets[child] + id; }

    explicit OctaverDelay(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    int32_t GetMode() const { return mMode; }

private:
    // The modulated value of an own parameter.
    float OwnValue(const ProcessContext& context, OwnParameter own);
    // Both children get the same plain value.
    void SetBoth(uint32_t id, float plainValue);
    // The block protocol for one child over its own buffers.
    void RunChild(PitchShiftDelay& child, const ProcessContext& context, float** inputs, float** outputs,
                  uint32_t frames);

    uint32_t mChannelCount = 2;
    int32_t mMode = 0;
    uint32_t mMaxBlockSize = 0;

    AlignedVector<float> mBlockStorage;
    float* mWet = nullptr;
    float* mDry = nullptr;
    float* mLoopFeedback = nullptr;
    std::array<float*, 2> mFirstIn{};
    std::array<float*, 2> mFirstOut{};
    std::array<float*, 2> mSecondIn{};
    std::array<float*, 2> mSecondOut{};

    SmootherInterpLPF mWetSmoother;
    SmootherInterpLPF mLoopFeedbackSmoother;
};

} // namespace Orvanta::dsp
