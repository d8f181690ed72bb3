#pragma once
// Colours a voice as if it had passed through the converter chain of one of
// nine pieces of digital audio hardware: drive into the converter, reduced
// resolution (the bit crusher, or an 8-bit mu-law codec for type 2), band
// limiting, resampling to the type's converter clock (which follows the note
// and wanders slightly), reconstruction, the type's output low-pass, and the
// drive taken back. Type 0 passes the signal. Type changes fade out and in.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "effects/bitcrusher/BitCrusher.h"
#include "effects/delay/DelayLineBase.h"
#include "effects/filter/FourLaneSvfStage.h"
#include "product/StereoSvfStage.h"
#include "simd/Vec.h"

#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

// A +2 dB high shelf at 600 Hz, Q 1.3, in trapezoidal state-variable form:
// the de-emphasis tilt of the type-2 codec.
struct HighShelfSvf
{
    float mG = 0.0f;
    float mNorm = 0.0f;
    float mGPlusK = 0.0f;
    float mM0 = 1.0f;
    float mM1 = 0.8630911f;
    float mM2 = 1.2589254f;
    float mCutoffScale = 1.0592537f;
    float mState1[2] = {};
    float mState2[2] = {};
    float mPiOverRate = 0.0f;

    void ClearState();
    float Process(float x, uint32_t channel);
};

// A first-order section y = b0 x + s; s = b1 x - a1 y.
struct FirstOrderSection
{
    float mB0 = 0.0f;
    float mB1 = 0.0f;
    float mA1 = 0.0f;
    float mState = 0.0f;

    float Process(float x)
    {
        const float y = mB0 * x + mState;
        mState = mB1 * x - mA1 * y;
        return y;
    }
};

// The converter chain of one hardware type (defined with the table of types).
struct HardwareTypeSettings;

class HardwareMode : public dsp::ModuleContainer<dsp::BitCrusher>
{
public:
    using float4 = simd::vec<float, 4>;

    static constexpr uint32_t kParameterCount = kChildParameterCount + 2;
    // Flat ids of the own parameters.
    static constexpr uint32_t kFreq = kChildParameterCount;
    static constexpr uint32_t kHWType = kChildParameterCount + 1;
    static constexpr int32_t kTypeCount = 10;

    explicit HardwareMode(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

    // The converter chain of the active type, as configured for this block.
    int32_t GetModel() const { return mModel; }
    float GetModelRate() const { return mModelRate; }
    float GetAntiAliasCutoff() const { return mAntiAliasCutoff; }
    float GetOutputCutoff() const { return mOutputCutoff; }
    int32_t GetOutputPasses() const { return mOutputPasses; }

private:
    void ClearState();
    void ConfigureModel(const HardwareTypeSettings& type);
    void ConfigureChild(const HardwareTypeSettings& type);
    void Codec(uint32_t frames);
    void Resample(uint32_t frames);

    int32_t mModel = 1;
    float mFreq = 1.0f;
    uint32_t mBlockSize = 1;
    float mSampleRate = 1.0f;

    dsp::AlignedVector<float> mBufferStorage;
    float* mWork[2] = {};
    float* mCrushed[2] = {};
    float* mDriven[2] = {};
    float* mStageOut[2] = {};
    float* mFinal[2] = {};
    float* mFade = nullptr;
    float* mDrive = nullptr;
    dsp::AlignedVector<float4> mPacked;
    dsp::AlignedVector<float4> mResampled;

    dsp::FourLaneSvfStage mAntiAlias[4];
    float4 mAntiAliasQ[4];
    dsp::FourLaneSvfStage mReconstruction[3];
    float4 mReconstructionQ[3];
    float mModelRate = 44100.0f;
    float mModelNyquist = 22050.0f;
    float mAntiAliasCutoff = 22050.0f;
    float mOutputCutoff = 20000.0f;
    float mRatio = 1.0f;
    float mPhaseStep = 1.0f;
    uint32_t mHoldTicks = 1;
    dsp::DelayLine4 mInputDelay;
    dsp::DelayLine4 mOutputDelay;
    float mResamplePhase = 0.0f;
    uint32_t mTickCounter = 0;
    float4 mHeldSample;
    dsp::XorShift32 mDriftState;
    int32_t mOutputPasses = 2;

    FirstOrderSection mDeEmphasisHp[2];
    FirstOrderSection mDeEmphasisLp[2];
    float mPreB0 = 0.0f;
    float mPreB1 = 0.0f;
    float mPreA1 = 0.0f;
    float mPreX1[2] = {};
    float mPreY1[2] = {};
    dsp::XorShift32 mDitherState;
    HighShelfSvf mShelf;
    StereoSvfStage mOutputStages[4];

    dsp::SmootherSRL mFadeSmoother{0.025f};
    dsp::SmootherLPF mDriveSmoother{0.02};
    bool mSwitchPending = false;

    // The child's channels: inputs 0 and 1 the driven signal, outputs 0 and 1 the crushed one.
    float* mChildInputs[10] = {};
    float* mChildOutputs[4] = {};
};

} // namespace Orvanta::Processor
