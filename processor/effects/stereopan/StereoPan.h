#pragma once
// The panner and auto-panner of the effect bus: a static pan position plus a
// stereo LFO scaled by an amount, applied with a linear or a sine
// (equal-power) law, optionally inverted, and optionally keeping the lows
// below an adjustable crossover in mono and unpanned.

#include "dsp/AlignedAllocator.h"
#include "dsp/LFO.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/crossover/MultibandSplitter.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class StereoPan : public ModuleContainer<LFO, MultibandSplitter>
{
public:
    enum OwnParameter : uint32_t
    {
        kAmount = 0,
        kLoMono,
        kLoMonoCutoff,
        kPan,
        kPanMode,
        kInvert,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    // Flat id of the LFO's free rate, re-ranged by the effect bus.
    static constexpr uint32_t kLFORateUnSynced = kChildOffsets[0] + LFO::kRateUnSynced;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputLFORate,
        kInputAmountModulation,
        kInputPanModulation,
        kInputCount,
    };

    enum PanLaw : int32_t
    {
        kLinearLaw = 0,
        kSineLaw = 1,
    };

    explicit StereoPan(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    LFO& GetLFO() { return GetChild<0>(); }
    MultibandSplitter& GetSplitter() { return GetChild<1>(); }

    // The gain of one channel: amount a, LFO value l, signed pan q (negative
    // on the left), s = -1 when inverted.
    static float LinearGain(float a, float l, float q, float s) { return 1.0f + q + s * a * l; }
    static float SineGain(float a, float l, float q, float s);

private:
    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    float* mLFOLeft = nullptr;
    float* mLFORight = nullptr;
    float* mAmount = nullptr;
    float* mPan = nullptr;
    float* mSplitterOutputs[6] = {};
    float* mLFOOutputs[2] = {};
    float* mLFOInputs[2] = {};
    bool mLoMono = false;
    int32_t mLaw = kLinearLaw;
    const float* mSignal[2] = {};
    bool mInvert = false;

    SmootherInterpLPF mLFOLeftSmoother;
    SmootherInterpLPF mLFORightSmoother;
    SmootherInterpLPF mAmountSmoother;
    SmootherInterpLPF mPanSmoother;
    SmootherLPF mCutoffSmoother{0.05};
    float mCutoff = 150.0f;
};

} // namespace Orvanta::dsp
