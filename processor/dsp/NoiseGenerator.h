#pragma once
// A block of noise of one of six colours: 0 violet, 1 white, 2 pink, 3 brown,
// 4 pink then brown, 5 a blend along "NoiseColor" (input 0 adds to it) from
// brown through pink and white to violet. Output values stay within -1..1.

#include "dsp/AlignedAllocator.h"
#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"

#include <cstdint>
#include <vector>

namespace Orvanta::dsp
{

class NoiseGenerator : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kNoiseType = 0,
        kNoiseColor,
        kNoiseGeneratorParameterCount
    };
    static constexpr uint32_t kParameterCount = kNoiseGeneratorParameterCount;

    enum Type : int32_t
    {
        kViolet = 0,
        kWhite,
        kPink,
        kBrown,
        kPinkBrown,
        kBlend,
    };

    NoiseGenerator();

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }
    uint32_t GetPinkFilterCount() const { return mPinkCount; }

private:
    void ClearStates();
    float Pink(float white);
    float Brown(float input);
    float Violet(float white);

    int32_t mType = kWhite;
    uint32_t mPinkCount = 0;
    std::vector<float> mPinkCoefficients;
    std::vector<float> mPinkGains;
    std::vector<float> mPinkStates;
    float mPinkNormalization = 1.0f;
    float mBrownIntegrator = 0.0f;
    float mBrownGain = 0.0f;
    float mHighPassA = 0.0f;
    float mHighPassBeta = 0.0f;
    float mHighPassState = 0.0f;
    float mVioletPrevious = 0.0f;
    float mB0 = 0.0f;
    float mB1 = 0.0f;
    float mB2 = 0.0f;
    float mA1 = 0.0f;
    float mA2 = 0.0f;
    float mS1 = 0.0f;
    float mS2 = 0.0f;
    float mVioletGain = 0.0f;
    float mPinkBrownGain = 0.0f;
    float mColor = 0.0f;
    XorShift32 mRandom;
    AlignedVector<float> mScratch;
};

} // namespace Orvanta::dsp
