#pragma once
// Transformer saturation: per channel a one-state core model whose rate of
// change f comes from a closed form at small signals and from the transformer
// type's table otherwise; f (times 100) is the output. "Drive" pushes the
// signal into the core, "GainOut" sets the level, "AutoComp" takes most of the
// drive back. Outputs 2 and 3 carry the raw model output for a feedback path.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class TransfoTable;

class TransfoPreCompute : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 7;
    enum Parameter : uint32_t
    {
        kDrive = 0,
        kType = 1,
        kGainOut = 2,
        kAutoComp = 3,
        kStereo = 4,
        kConfLoadTable = 5,
        kConfFeedbackOn = 6,
    };
    static constexpr uint32_t kDriveInput = 2;
    static constexpr uint32_t kFeedbackInput = 3;
    static constexpr uint32_t kFeedbackOutput = 2;

    explicit TransfoPreCompute(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    // False, writing nothing, while the current type's table was not requested.
    bool Process(ProcessContext& context) override;

    // The small-signal rate of change for type 0 or 1 at a given rate.
    static float ClosedForm(int32_t type, float x, float y, float sampleRate);
    // Its factor: rate k / (1/C + 102.4 rate).
    static float ClosedFormGain(int32_t type, float sampleRate);
    // Drive offset and fixed make-up of a type, in dB.
    static float DriveOffset(int32_t type);

    float GetStateLimit() const { return mStateLimit; }
    float GetSlopeLimit() const { return mSlopeLimit; }

private:
    void ProcessChannel(const TransfoTable& table, uint32_t channel, const float* input, const float* feedback,
                        float* output, uint32_t frames);

    bool mTablesLoaded = false;
    int32_t mType = 0;
    SmootherLPF mGainOutSmoother{0.05};
    SmootherLPF mDriveSmoother{0.05};
    SmootherLPF mCompSmoother{0.05};
    AlignedVector<float> mBlockStorage;
    float* mDriveCurve = nullptr;
    float* mGainCurve = nullptr;
    float* mDriven[2] = {};
    float* mCompCurve = nullptr;
    uint32_t mBlockSize = 0;
    float mSampleRate = 0.0f;
    float mInvSampleRate = 0.0f;
    bool mAutoComp = false;
    float mSlope[2] = {};
    float mStateLimit = 0.0f;
    float mSlopeLimit = 0.0f;
    float mIntegrator[2] = {};
    const TransfoTable* mTables[2] = {};
    bool mFeedbackOn = false;
};

} // namespace Orvanta::dsp
