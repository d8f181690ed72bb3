#include "effects/stereopan/StereoPan.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/CephesTrig.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kQuarterPi = std::numbers::pi_v<float> * 0.25f;

} // namespace

float StereoPan::SineGain(float a, float l, float q, float s)
{
    return CephesSin((1.0f + q + s * a * l) * kQuarterPi) / CephesSin((1.0f + a + std::fabs(q)) * kQuarterPi);
}

StereoPan::StereoPan(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2,
                      {"Amount", "LoMono", "LoMonoCutoff", "Pan", "PanMode", "Invert"}, ChildArguments("LFO"),
                      ChildArguments("MultibandSplitter"))
{
    mAdditional[kLoMonoCutoff].Configure(MappingTools::kLinearMapping, 50.0f, 200.0f, 0.0f, 0.5f, false);
    mAdditional[kLoMonoCutoff].StoreMapped(150.0f);
    mAdditional[kPan].Configure(MappingTools::kLinearMapping, -1.0f, 1.0f, 0.0f, 0.5f, false);
    mAdditional[kPan].StoreMapped(0.0f);
    mAdditional[kPanMode].ConfigureStepped(2, 0.0f, 1.0f);

    LFO& lfo = GetLFO();
    lfo.SetParameterMapped(LFO::kWaveform, 0.0f);
    lfo.SetParameterMapped(LFO::kPhaseInit, 0.0f);
    lfo.SetParameter(LFO::kControlRate, 1.0f);
    lfo.SetParameter(LFO::kStereo, 1.0f);
    lfo.SetParameter(LFO::kStereoSpread, 0.5f);

    MultibandSplitter& splitter = GetSplitter();
    splitter.SetParameter(MultibandSplitter::kLowMidCrossover, 0.0f);
    splitter.SetParameter(MultibandSplitter::kMidHighCrossover, 0.0f);
    splitter.SetParameter(MultibandSplitter::kLowOnOff, 1.0f);
    splitter.SetParameter(MultibandSplitter::kHighOnOff, 0.0f);
    splitter.SetParameter(MultibandSplitter::kStereo, 1.0f);

    for (SmootherInterpLPF* smoother : {&mLFOLeftSmoother, &mLFORightSmoother, &mAmountSmoother, &mPanSmoother})
        smoother->mTime = 0.05;
}

void StereoPan::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    float* arrays[10];
    AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, arrays, 10);
    mLFOLeft = arrays[0];
    mLFORight = arrays[1];
    mAmount = arrays[2];
    mPan = arrays[3];
    for (uint32_t k = 0; k < 6; ++k)
        mSplitterOutputs[k] = arrays[4 + k];
    mLFOOutputs[0] = mLFOLeft;
    mLFOOutputs[1] = mLFORight;

    for (SmootherInterpLPF* smoother : {&mLFOLeftSmoother, &mLFORightSmoother, &mAmountSmoother, &mPanSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->SetInterpolationSteps(blockSize);
        smoother->UpdateStep();
    }
    mCutoffSmoother.mSampleRate = sampleRate;
    mCutoffSmoother.mStepsPerCall = std::max(blockSize, 1u);
    mCutoffSmoother.UpdateStep();
}

void StereoPan::ResetState(bool)
{
    mLFOLeftSmoother.Reset(0.0f);
    mLFORightSmoother.Reset(0.0f);
    mCutoffSmoother.Reset(mAdditional[kLoMonoCutoff].GetMappedValue());
    mCutoff = mAdditional[kLoMonoCutoff].GetMappedValue();
}

bool StereoPan::UpdateParameters(ProcessContext& context)
{
    if (IsFirstBlock())
    {
        mAmountSmoother.Reset(mAdditional[kAmount].GetModulatedValue(context, kInputAmountModulation));
        mPanSmoother.Reset(mAdditional[kPan].GetModulatedValue(context, kInputPanModulation));
    }
    if (IsOwnParameterChanged(kLoMono))
        mLoMono = mAdditional[kLoMono].GetNormalizedValue() > 0.5f;
    if (IsOwnParameterChanged(kLoMonoCutoff))
        mCutoffSmoother.SetTarget(mAdditional[kLoMonoCutoff].GetMappedValue());
    if (IsOwnParameterChanged(kPanMode))
        mLaw = static_cast<int32_t>(mAdditional[kPanMode].GetMappedValue());
    if (IsOwnParameterChanged(kInvert))
        mInvert = mAdditional[kInvert].GetNormalizedValue() > 0.5f;
    return true;
}

bool StereoPan::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    float* in[2] = {GetInputForChild(context, kInputLeft), GetInputForChild(context, kInputRight)};
    float* out[2] = {context.mOutputs && context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr,
                     context.mOutputs && context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr};
    if (n > mBlockSize || in[0] == nullptr || in[1] == nullptr || out[0] == nullptr || out[1] == nullptr)
        return false;

    mAmountSmoother.SetTarget(mAdditional[kAmount].GetModulatedValue(context, kInputAmountModulation));
    mAmountSmoother.Process(mAmount, n);

    mLFOInputs[0] = GetInputForChild(context, kInputLFORate);
    mLFOInputs[1] = nullptr;
    ProcessContext lfoContext = MakeChildContext(context, mLFOInputs, 2, mLFOOutputs, 2);
    GetLFO().RunBlock(lfoContext);

    // The LFO runs once per block; its first value is spread over the block.
    mLFOLeftSmoother.SetTarget(mLFOLeft[0]);
    mLFOLeftSmoother.Process(mLFOLeft, n);
    mLFORightSmoother.SetTarget(mLFORight[0]);
    mLFORightSmoother.Process(mLFORight, n);

    mCutoff = mCutoffSmoother.Next();

    if (mLoMono)
    {
        MultibandSplitter& splitter = GetSplitter();
        splitter.SetParameterMapped(MultibandSplitter::kLowMidCrossover, mCutoff);
        ProcessContext splitterContext = MakeChildContext(context, in, 2, mSplitterOutputs, 6);
        splitter.RunBlock(splitterContext);
        mSignal[0] = mSplitterOutputs[2];
        mSignal[1] = mSplitterOutputs[3];
    }
    else
    {
        mSignal[0] = in[0];
        mSignal[1] = in[1];
    }

    mPanSmoother.SetTarget(mAdditional[kPan].GetModulatedValue(context, kInputPanModulation));
    mPanSmoother.Process(mPan, n);
    const bool panModulated = IsActiveModulation(GetInputBuffer(context, kInputPanModulation));
    if (mPanSmoother.GetCurrent() != 0.0 || mPanSmoother.IsMoving() || panModulated)
    {
        // The modulation never pushes past the far side.
        for (uint32_t j = 0; j < n; ++j)
            mAmount[j] *= std::min(1.0f - mPan[j], 1.0f + mPan[j]);
    }

    const float s = mInvert ? -1.0f : 1.0f;
    const float* signalLeft = mSignal[0];
    const float* signalRight = mSignal[1];
    if (mLaw == kSineLaw)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            const float p = mPan[j];
            const float left = signalLeft[j] * SineGain(mAmount[j], mLFOLeft[j], -p, s);
            const float right = signalRight[j] * SineGain(mAmount[j], mLFORight[j], p, s);
            out[0][j] = left;
            out[1][j] = right;
        }
    }
    else
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            const float p = mPan[j];
            const float left = signalLeft[j] * LinearGain(mAmount[j], mLFOLeft[j], -p, s);
            const float right = signalRight[j] * LinearGain(mAmount[j], mLFORight[j], p, s);
            out[0][j] = left;
            out[1][j] = right;
        }
    }

    if (mLoMono)
    {
        const float* lowLeft = mSplitterOutputs[0];
        const float* lowRight = mSplitterOutputs[1];
        for (uint32_t j = 0; j < n; ++j)
        {
            const float low = (lowLeft[j] + lowRight[j]) * 0.5f;
            out[0][j] += low;
            out[1][j] += low;
        }
    }
    return true;
}

} // namespace Orvanta::dsp
