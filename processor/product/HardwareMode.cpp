#include "product/HardwareMode.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalTangent.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"
#include "tables/NoteFrequencies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Orvanta::Processor
{

using dsp::BitCrusher;
using dsp::RationalTangent;

struct HardwareTypeSettings
{
    float mNativeRate;
    bool mFollowsNote;
    int32_t mRootNote;
    float mOutputMix;
    int32_t mOutputStages;
    float mDrive;
    bool mCodec;
    float mBitdepth;
    float mConfScale;
    // Below 0: the child's "Scale" is left as it is.
    float mScale;
    float mFixedRate;
};

namespace
{

constexpr float kPi = 3.14159265f;
constexpr float kDampingK = 1.4142071f;

// Type 0 is off and has no row of its own.
constexpr std::array<HardwareTypeSettings, HardwareMode::kTypeCount> kTypes{{
    {44100.0f, false, 69, 1.0f, 2, 1.0f, false, 16.0f, 0.0f, -1.0f, 44100.0f},
    {32000.0f, true, 67, 1.0f, 2, 0.23713738f, false, 8.0f, 0.0f, -1.0f, 0.0f},
    {27778.0f, true, 70, 1.0f, 2, 1.0f, true, 0.0f, 0.0f, -1.0f, 0.0f},
    {9280.0f, true, 75, 0.984f, 4, 0.07943282f, false, 8.0f, 1.0f, 0.1f, 0.0f},
    {26000.0f, true, 60, 0.832f, 2, 1.0f, false, 8.0f, 1.0f, 0.1f, 0.0f},
    {19000.0f, true, 60, 0.964f, 4, 1.0f, false, 12.0f, 1.0f, 0.1f, 0.0f},
    {40000.0f, true, 84, 1.0f, 2, 0.0050118728f, false, 12.0f, 1.0f, 12.2f, 0.0f},
    {29160.0f, true, 90, 0.992f, 3, 0.23713738f, false, 10.0f, 1.0f, 30.4f, 0.0f},
    {13000.0f, false, 0, 0.924f, 4, 1.0f, false, 7.0f, 1.0f, 7.0f, 8150.0f},
    {14000.0f, true, 53, 1.0f, 4, 10.0f, false, 16.0f, 1.0f, 0.1f, 0.0f},
}};

// Segments of the 8-bit mu-law code: first level and step of each.
constexpr int32_t kSegmentBase[8] = {0, 33, 99, 231, 495, 1023, 2079, 4191};
constexpr int32_t kSegmentStep[8] = {2, 4, 8, 16, 32, 64, 128, 256};

float MuLawRoundTrip(float x)
{
    x = std::clamp(x, -1.0f, 1.0f);
    const bool negative = x < 0.0f;
    const float e = std::fabs(x) * 8031.0f;
    int32_t k = 0;
    while (k < 7 && e >= static_cast<float>(kSegmentBase[k + 1]))
        ++k;
    const auto steps = static_cast<int32_t>((e - static_cast<float>(kSegmentBase[k])) / static_cast<float>(kSegmentStep[k]));
    const int32_t q = std::clamp(steps, 0, 15);
    const float v = static_cast<float>(kSegmentBase[k] + q * kSegmentStep[k]) * 0.00012451749f;
    return negative ? -v : v;
}

} // namespace

void HighShelfSvf::ClearState()
{
    mState1[0] = mState1[1] = 0.0f;
    mState2[0] = mState2[1] = 0.0f;
}

float HighShelfSvf::Process(float x, uint32_t channel)
{
    float& s1 = mState1[channel];
    float& s2 = mState2[channel];
    const float high = (x - mGPlusK * s1 - s2) * mNorm;
    const float band = s1 + mG * high;
    s1 = band + mG * high;
    const float low = s2 + mG * band;
    s2 = low + mG * band;
    return mM0 * low + mM1 * band + mM2 * high;
}

HardwareMode::HardwareMode(std::string name)
    : ModuleContainer(std::move(name), 2, 2, {"Freq", "HWType"}, dsp::ChildArguments(std::string()))
{
    mAdditional[0].Configure(MappingTools::kLinearMapping, 7.0f, 13000.0f, 0.0f, 0.5f, false);
    mAdditional[1].ConfigureStepped(kTypeCount, 0.0f, 1.0f);

    BitCrusher& crusher = GetChild<0>();
    crusher.SetParameter(BitCrusher::kWet, 1.0f);
    crusher.SetParameter(BitCrusher::kStereoBC, 1.0f);
    crusher.SetParameterMapped(BitCrusher::kJitterMode, 1.0f);
    crusher.SetParameter(BitCrusher::kConfAliasing, 0.0f);
    crusher.SetParameter(BitCrusher::kConfScale, 0.0f);
    crusher.SetParameter(BitCrusher::kConfDownSample, 0.0f);
    crusher.SetParameterMapped(BitCrusher::kDownsample, 1.0f);
    crusher.ConfigureParameter(BitCrusher::kFrequency, MappingTools::kExponentialMapping, 8.0f, 44100.0f, 5.4f);
    crusher.ConfigureParameter(BitCrusher::kBitdepth, MappingTools::kReverseMapping, 1.5f, 16.0f, 0.0f);
    crusher.ConfigureParameter(BitCrusher::kScale, MappingTools::kExponentialMapping, 0.1f, 255.0f, 6.0f);
    crusher.SetParameter(BitCrusher::kJitter, 0.0f);
    crusher.SetParameter(BitCrusher::kAliasing, 0.0f);
    crusher.SetParameterMapped(BitCrusher::kMode, 1.0f);

    // Butterworth sets: 6th order for the reconstruction, 8th for the anti-alias filter.
    for (int j = 0; j < 3; ++j)
        mReconstructionQ[j] = float4(0.5f / std::sin(static_cast<float>(j) * kPi / 6.0f + kPi / 12.0f));
    for (int l = 0; l < 4; ++l)
        mAntiAliasQ[l] = float4(0.5f / std::sin(static_cast<float>(l) * kPi / 8.0f + kPi / 16.0f));
    mFadeSmoother.mRange = 1.0f;
}

void HardwareMode::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mSampleRate = sampleRate;
    float* buffers[12];
    dsp::AllocateScratchBuffers(blockSize, mBufferStorage, buffers, 12);
    for (int c = 0; c < 2; ++c)
    {
        mWork[c] = buffers[c];
        mCrushed[c] = buffers[2 + c];
        mDriven[c] = buffers[4 + c];
        mStageOut[c] = buffers[6 + c];
        mFinal[c] = buffers[8 + c];
    }
    mFade = buffers[10];
    mDrive = buffers[11];
    mChildInputs[0] = mDriven[0];
    mChildInputs[1] = mDriven[1];
    mChildOutputs[0] = mCrushed[0];
    mChildOutputs[1] = mCrushed[1];

    for (dsp::FourLaneSvfStage& stage : mAntiAlias)
    {
        stage.SetRate(sampleRate);
        stage.ClearState();
    }

    mShelf.mPiOverRate = kPi / sampleRate;
    mShelf.ClearState();
    mShelf.mG = RationalTangent(600.0f * kPi / sampleRate) * mShelf.mCutoffScale;
    mShelf.mGPlusK = mShelf.mG + 0.7692308f;
    mShelf.mNorm = 1.0f / (mShelf.mGPlusK * mShelf.mG + 1.0f);

    // The codec's decoder: a first-order high-pass near 80 Hz and low-pass at 20 Hz.
    const float d = 1.0f / (251.32742f / sampleRate + 1.0f);
    const float k = std::tan(62.831856f / sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        mDeEmphasisHp[c] = {d, -d, (251.32742f / sampleRate - 1.0f) * d, 0.0f};
        mDeEmphasisLp[c] = {k / (k + 1.0f), k / (k + 1.0f), (k - 1.0f) / (k + 1.0f), 0.0f};
    }
    // Pre-emphasis: the bilinear transform of (s + 495.81674) / (s + 98928.76).
    const float w = 2.0f * sampleRate;
    const float c = 1.0f / (w + 98928.76f);
    mPreA1 = (98928.76f - w) * c;
    mPreB0 = (w + 495.81674f) * c;
    mPreB1 = (495.81674f - w) * c;

    for (StereoSvfStage& stage : mOutputStages)
    {
        stage.mPiOverRate = kPi / sampleRate;
        stage.ClearState();
    }

    mPacked.assign(blockSize, float4{});
    mResampled.assign(blockSize, float4{});
    mInputDelay.SetSize(static_cast<int32_t>(blockSize) + 5);
    mOutputDelay.SetSize(static_cast<int32_t>(blockSize) + 5);

    mFadeSmoother.mSampleRate = sampleRate;
    mFadeSmoother.UpdateStep();
    mDriveSmoother.mSampleRate = sampleRate;
    mDriveSmoother.mStepsPerCall = 1;
    mDriveSmoother.UpdateStep();
}

// The state is cleared by the first update after a prepare or reset instead.
void HardwareMode::ResetState(bool)
{
}

void HardwareMode::ClearState()
{
    mResamplePhase = 0.0f;
    mTickCounter = 0;
    mHeldSample = float4{};
    for (dsp::FourLaneSvfStage& stage : mReconstruction)
        stage.ClearState();
    for (dsp::FourLaneSvfStage& stage : mAntiAlias)
        stage.ClearState();
    for (StereoSvfStage& stage : mOutputStages)
        stage.ClearState();
    mShelf.ClearState();
    for (int c = 0; c < 2; ++c)
    {
        mPreX1[c] = 0.0f;
        mPreY1[c] = 0.0f;
        mDeEmphasisHp[c].mState = 0.0f;
        mDeEmphasisLp[c].mState = 0.0f;
    }
    mInputDelay.Reset();
    mOutputDelay.Reset();
}

bool HardwareMode::UpdateParameters(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames > mBlockSize)
        return false;
    const bool fresh = mFirstBlock;
    const auto requestedModel =
        std::clamp(static_cast<int32_t>(mAdditional[1].GetMappedValue()), 0, kTypeCount - 1);
    if (fresh)
    {
        ClearState();
        mFadeSmoother.Reset(1.0f);
        mFadeSmoother.Process(mFade, mBlockSize);
        mSwitchPending = false;
        mModel = requestedModel;
        if (mModel > 0)
            mDriveSmoother.Reset(kTypes[mModel].mDrive);
    }
    if (IsOwnParameterChanged(0))
        mFreq = mAdditional[0].GetMappedValue();
    if (IsOwnParameterChanged(1) && !fresh)
    {
        // Fade out; further changes only change which type starts afterwards.
        mFadeSmoother.SetTarget(0.0f);
        mSwitchPending = true;
    }
    if (!mFadeSmoother.IsMoving() && mSwitchPending)
    {
        mSwitchPending = false;
        mModel = requestedModel;
        mFadeSmoother.SetTarget(1.0f);
        ClearState();
    }
    mFadeSmoother.Process(mFade, frames);

    if (mModel > 0)
    {
        const HardwareTypeSettings& type = kTypes[mModel];
        ConfigureModel(type);
        mOutputPasses = type.mOutputStages;
        mDriveSmoother.SetTarget(type.mDrive);
        ConfigureChild(type);
    }
    mDriveSmoother.Process(mDrive, frames);
    return true;
}

void HardwareMode::ConfigureChild(const HardwareTypeSettings& type)
{
    if (type.mCodec)
        return;
    BitCrusher& crusher = GetChild<0>();
    if (type.mConfScale == 0.0f)
    {
        crusher.SetParameter(BitCrusher::kConfScale, 0.0f);
        crusher.SetParameterMapped(BitCrusher::kBitdepth, type.mBitdepth);
        return;
    }
    crusher.SetParameterMapped(BitCrusher::kBitdepth, type.mBitdepth);
    crusher.SetParameter(BitCrusher::kConfScale, type.mConfScale);
    if (type.mScale >= 0.0f)
        crusher.SetParameterMapped(BitCrusher::kScale, type.mScale);
}

void HardwareMode::ConfigureModel(const HardwareTypeSettings& type)
{
    // The converter clock wanders within +-0.01 octave, anew every block.
    const float draw = static_cast<float>(mDriftState.Next());
    const float drift = std::exp2(draw * 4.656613e-12f - 0.01f);

    const float rate = type.mFollowsNote ? type.mNativeRate * mFreq / NoteFrequencies()[type.mRootNote] : type.mFixedRate;
    mModelRate = std::clamp(rate, 44.0f, 44100.0f);
    mModelNyquist = mModelRate * 0.5f;

    const float m = mModelRate / mSampleRate;
    const float t = std::ceil(1.0f / m);
    const float u = 2.0f * t * m;
    mRatio = u;
    mPhaseStep = drift / u;
    mHoldTicks = static_cast<uint32_t>(std::floor(u / m + 0.00001f));

    for (int j = 0; j < 3; ++j)
    {
        mReconstruction[j].SetRate(mSampleRate * u);
        mReconstruction[j].SetLowPass(float4(20000.0f), mReconstructionQ[j]);
    }

    mOutputCutoff = std::clamp(type.mOutputMix * mModelNyquist + (1.0f - type.mOutputMix) * 20000.0f, 20.0f, 20000.0f);
    for (StereoSvfStage& stage : mOutputStages)
    {
        stage.mG = RationalTangent(mOutputCutoff * stage.mPiOverRate) * stage.mCutoffScale;
        stage.mGPlusK = stage.mG + kDampingK;
        stage.mNorm = 1.0f / (stage.mGPlusK * stage.mG + 1.0f);
    }

    mAntiAliasCutoff = std::min(type.mNativeRate * 0.5f, mModelNyquist);
    for (int l = 0; l < 4; ++l)
        mAntiAlias[l].SetLowPass(float4(mAntiAliasCutoff), mAntiAliasQ[l]);
}

void HardwareMode::Codec(uint32_t frames)
{
    for (uint32_t c = 0; c < 2; ++c)
    {
        float* driven = mDriven[c];
        // Dither of +-0.00056, +10.2 dB, then the pre-emphasis.
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float s = static_cast<float>(mDitherState.Next());
            const float x = (s * 2.6186057e-13f + driven[i] - 0.0005623413f) * 3.2359366f;
            const float y = mPreB0 * x + mPreB1 * mPreX1[c] - mPreA1 * mPreY1[c];
            mPreX1[c] = x;
            mPreY1[c] = y;
            driven[i] = y;
        }
        float* crushed = mCrushed[c];
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float decoded = MuLawRoundTrip(driven[i]);
            crushed[i] = mDeEmphasisLp[c].Process(mDeEmphasisHp[c].Process(decoded)) * 258.91144f;
        }
    }
}

void HardwareMode::Resample(uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i)
    {
        mInputDelay.Write(mPacked[i]);
        while (mResamplePhase < 1.0f)
        {
            // One internal tick: take a new converter sample every mHoldTicks ticks.
            if (mTickCounter >= mHoldTicks)
            {
                const float d = 4.0f - mResamplePhase;
                const auto whole = static_cast<int32_t>(d);
                mHeldSample = mInputDelay.ReadCubic(whole, d - static_cast<float>(whole));
                mTickCounter = 0;
            }
            float4 y = mHeldSample;
            for (dsp::FourLaneSvfStage& stage : mReconstruction)
                y = stage.LowPassStep(y);
            mOutputDelay.Write(y);
            mResamplePhase += mPhaseStep;
            mTickCounter += 1;
        }
        mResamplePhase -= 1.0f;
        const float d = mResamplePhase * mRatio + 3.0f;
        const auto whole = static_cast<int32_t>(d);
        mResampled[i] = mOutputDelay.ReadCubic(whole, d - static_cast<float>(whole));
    }
}

bool HardwareMode::Process(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (context.mNumInputs < 2 || context.mNumOutputs < 2)
        return true;
    const float* in[2] = {context.mInputs[0], context.mInputs[1]};
    float* out[2] = {context.mOutputs[0], context.mOutputs[1]};
    if (!in[0] || !in[1] || !out[0] || !out[1])
        return true;

    if (mModel == 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            uint32_t i = 0;
            for (; i + 4 <= frames; i += 4)
                simd::StoreFloat4(out[c] + i, simd::LoadFloat4(in[c] + i) * simd::LoadFloat4(mFade + i));
            for (; i < frames; ++i)
                out[c][i] = in[c][i] * mFade[i];
        }
        return true;
    }

    for (int c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            mDriven[c][i] = in[c][i] * mDrive[i];

    if (kTypes[mModel].mCodec)
    {
        Codec(frames);
        for (uint32_t i = 0; i < frames; ++i)
        {
            mWork[0][i] = mShelf.Process(mCrushed[0][i], 0);
            mWork[1][i] = mShelf.Process(mCrushed[1][i], 1);
            mPacked[i] = float4{};
            mPacked[i][0] = mWork[0][i];
            mPacked[i][1] = mWork[1][i];
        }
    }
    else
    {
        dsp::ProcessContext child = dsp::MakeChildContext(context, mChildInputs, 10, mChildOutputs, 4);
        GetChild<0>().RunBlock(child);
        for (uint32_t i = 0; i < frames; ++i)
        {
            mPacked[i] = float4{};
            mPacked[i][0] = mCrushed[0][i];
            mPacked[i][1] = mCrushed[1][i];
        }
    }

    for (dsp::FourLaneSvfStage& stage : mAntiAlias)
        stage.LowPassBlock(mPacked.data(), frames);
    Resample(frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        mWork[0][i] = mResampled[i][0];
        mWork[1][i] = mResampled[i][1];
    }

    float* const* source = mWork;
    for (int32_t p = 0; p < mOutputPasses; ++p)
    {
        for (uint32_t c = 0; c < 2; ++c)
            LowPassBlock(mOutputStages[p], frames, source[c], mStageOut[c], c);
        source = mStageOut;
    }
    for (int c = 0; c < 2; ++c)
    {
        std::copy(source[c], source[c] + frames, mFinal[c]);
        for (uint32_t i = 0; i < frames; ++i)
            out[c][i] = mFinal[c][i] * mFade[i] / mDrive[i];
    }
    return true;
}

} // namespace Orvanta::Processor
