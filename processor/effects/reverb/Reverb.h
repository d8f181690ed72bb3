#pragma once
// The plate reverb of the effect bus: the stereo input, band-limited by a
// one-pole low-pass and high-pass and summed to mono, feeds the plate core;
// its stereo output is blended with the dry input by an equal-power law,
// with a mid/side crossfeed of the wet signal and an output gain.
//
// Inputs: 0, 1 audio; 2 modulation of "Wet"; 3 of "LPBandWith"; 4 of
// "HPBandWith"; 5 to 9 the core's inputs 1 to 5; 10 of "MSMix".

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "effects/reverb/DattorroCore.h"
#include "engine/ParameterPrefix.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

// The core's "InterpType" gets no flat id.
using ReverbCore = engine::ParameterPrefix<DattorroCore, DattorroCore::kInterpType>;

class Reverb : public ModuleContainer<ReverbCore>
{
public:
    enum OwnParameter : uint32_t
    {
        kLPBandWith = 0,
        kHPBandWith,
        kWet,
        kOutputGain,
        kMSMix,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    static constexpr uint32_t kOwnId = kChildParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputWetModulation,
        kInputLowPassModulation,
        kInputHighPassModulation,
        kInputCoreFirst,
        kInputMSMixModulation = kInputCoreFirst + 5,
        kInputCount,
    };

    // The wet signal's fixed level in the mix.
    static constexpr float kWetLevel = 0.26801017f;

    explicit Reverb(std::string name);

    DattorroCore& GetCore() { return GetChild<0>(); }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    float GetLinearGain() const { return mLinearGain; }

private:
    struct OnePole
    {
        float mB0 = 1.0f;
        float mB1 = 0.0f;
        float mA1 = 0.0f;
    };

    void ComputeFilters(bool lowPass, bool highPass);

    OnePole mLowPass;
    OnePole mHighPass;
    std::array<float, 2> mLowPassMemory{};
    std::array<float, 2> mHighPassMemory{};
    float mLowPassCutoff = 20000.0f;
    float mHighPassCutoff = 30.0f;
    bool mLowPassModulated = true;
    bool mHighPassModulated = true;
    float mSampleRate = DattorroCore::kNominalRate;

    AlignedVector<float> mScratch;
    float* mWetAngle = nullptr;
    float* mMono = nullptr;
    float* mFiltered[2] = {};
    float* mWet[2] = {};
    float* mCrossfeed = nullptr;
    uint32_t mBlockSize = 0;

    SmootherInterpLPF mWetAngleSmoother;
    SmootherInterpLPF mCrossfeedSmoother;
    SmootherLPF mOutputGainSmoother{0.002};
    float mLinearGain = 1.0f;

    std::array<float*, DattorroCore::kInputCount> mCoreInputs{};
    std::array<float*, 2> mCoreOutputs{};
};

} // namespace Orvanta::dsp
