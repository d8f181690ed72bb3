#pragma once
// Sine shaper of the PolyBLEP family: sin(2 pi phase); under hard sync it
// removes the value and slope jumps of every reset within two samples.
#include "dsp/AlignedAllocator.h"
#include "dsp/UnitModule.h"

#include <cstdint>

namespace Orvanta::dsp
{

template <int Variant>
class PolyBlepSineBase : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kOn = 0,
        kHSSlave,
        kHSPhase0,
        kAAOn,
        kFMOn,
        kPolyBlepSineParameterCount
    };
    static constexpr uint32_t kParameterCount = kPolyBlepSineParameterCount;

    // Inputs: phase, increment, sync flag, samples to next and since last sync.
    explicit PolyBlepSineBase(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

private:
    // The block renderer shares the reset corrections.
    friend struct PolyBlepBlockKernel;

    void RenderSine(ProcessContext& context);
    // Removes the value and slope jumps of resets within two samples from out.
    void CorrectResets(ProcessContext& context, float* out);

    float mResetPhase = -1.0f;
    float mSinResetPhase = 0.0f;
    float mCosResetPhase = 1.0f;
    float mPendingG = 0.0f;
    float mPendingH = 0.0f;
    float mCurrentG = 0.0f;
    float mCurrentH = 0.0f;
    bool mOn = false;
    bool mSyncAntiAliasing = false;
    bool mFM = false;
    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    float* mBlampTo = nullptr;
    float* mBlampSince = nullptr;
    float* mBlepTo = nullptr;
    float* mBlepSince = nullptr;
};

using PolyBlepSine = PolyBlepSineBase<1>;

} // namespace Orvanta::dsp
