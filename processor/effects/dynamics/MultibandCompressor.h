#pragma once
// Three-band up/down compressor: the splitter divides the gained input into
// low, mid and high bands, each band runs through its own up/down compressor
// keyed by the full-band signal, and the processed bands are summed and
// scaled by the output gain. Most controls are shared and forwarded to all
// three bands.
//
// Inputs: 0, 1 audio; 2 modulates "Amount", 3 "Attack", 4 "Release",
// 5 "Input", 6 "Output"; 7, 8, 9 the output gain of the low, mid and high
// band. Outputs: 0, 1 audio.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/crossover/MultibandSplitter.h"
#include "effects/dynamics/CompressorUpDown.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class MultibandCompressor
    : public ModuleContainer<MultibandSplitter, CompressorUpDown, CompressorUpDown, CompressorUpDown>
{
public:
    static constexpr uint32_t kOwnParameterCount = 14;
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    // Own parameters, numbered from kChildParameterCount in the flat list.
    enum OwnParameter : uint32_t
    {
        kLowOnOff = 0,
        kHighOnOff = 1,
        kRms = 2,
        kKneeWidth = 3,
        kStereoLinked = 4,
        kOutput = 5,
        kTime = 6,
        kAmount = 7,
        kStereo = 8,
        kAttack = 9,
        kRelease = 10,
        kInput = 11,
        kMode = 12,
        kConfInGainCompensated = 13,
    };
    enum Input : uint32_t
    {
        kAmountInput = 2,
        kAttackInput = 3,
        kReleaseInput = 4,
        kInputGainInput = 5,
        kOutputGainInput = 6,
        kLowBandOutputInput = 7,
    };
    // The first flat id of each child.
    static constexpr uint32_t kSplitterFirstId = kChildOffsets[0];
    static constexpr uint32_t kLowBandFirstId = kChildOffsets[1];
    static constexpr uint32_t kMidBandFirstId = kChildOffsets[2];
    static constexpr uint32_t kHighBandFirstId = kChildOffsets[3];
    static constexpr uint32_t OwnId(OwnParameter parameter) { return kChildParameterCount + parameter; }

    explicit MultibandCompressor(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    MultibandSplitter& Splitter() { return GetChild<0>(); }
    template <typename F>
    void ForEachBand(F&& f)
    {
        f(GetChild<1>());
        f(GetChild<2>());
        f(GetChild<3>());
    }
    ModuleParam& Own(OwnParameter parameter) { return mAdditional[parameter]; }

    enum Buffer : uint32_t
    {
        kSplitLowLeft,
        kSplitLowRight,
        kSplitMidLeft,
        kSplitMidRight,
        kSplitHighLeft,
        kSplitHighRight,
        kBandLowLeft,
        kBandLowRight,
        kBandMidLeft,
        kBandMidRight,
        kBandHighLeft,
        kBandHighRight,
        kOutputGainRamp,
        kInputGainRamp,
        kGainedLeft,
        kGainedRight,
        kBufferCount,
    };

    AlignedVector<float> mScratch;
    float* mBuffers[kBufferCount] = {};
    uint32_t mChannelCount = 2;
    bool mLowOn = true;
    bool mHighOn = true;
    bool mStereo = true;
    float mInGain = 0.0f;
    float mInGainInverse = 0.0f;
    SmootherInterpLPF mOutputGainSmoother;
    SmootherInterpLPF mInputGainSmoother;
};

} // namespace Orvanta::dsp
