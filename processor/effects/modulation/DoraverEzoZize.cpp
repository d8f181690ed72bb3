#include "effects/modulation/DoraverEzoZize.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "dsp/TanhApprox.h"
#include "effects/modulation/StepResidual.h"
#include "tables/ModulationEffectTables.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

// The BBD's bias level; its reconstruction adds 7.36 back.
constexpr float kBias = -7.24f;
constexpr float kTopVoltage = 5.45f;
constexpr uint32_t kStageMask = DoraverEzoZize::kStageCount - 1;

} // namespace

DoraverEzoZize::DoraverEzoZize(std::string name)
    : LFOContainer(std::move(name), DoraverEzoZizeOwnParameterNames)
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const int32_t exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    LFO& lfo = GetLFO();
    lfo.SetTable(ExtendedSyncedDurations);

    mAdditional[kMixWet].Configure(exponential, 0.0f, 1.0f, -1.87f, 0.5f, false);
    mAdditional[kRegen].Configure(exponential, 0.0f, 1.0f, 2.0f, 0.5f, false);
    mAdditional[kAutoRateUnSync].Configure(exponential, 0.016835f, 5.0f, 6.0f, 0.5f, false);
    mAdditional[kAutoRateSync].ConfigureStepped(static_cast<uint32_t>(lfo.GetSyncedTable().size()), 0.0f, 1.0f);
    mAdditional[kAutoDepth].Configure(linear, 0.0f, kTopVoltage, 0.0f, 0.5f, false);
    mAdditional[kManualRange].Configure(linear, 0.0f, 5.264f, 0.0f, 0.5f, false);
    mAdditional[kReverseMod].ConfigureStepped(2, 0.0f, 1.0f);
    mAdditional[kStereoInputMix].ConfigureStepped(2, 0.0f, 1.0f);

    lfo.ConfigureParameter(LFO::kRateUnSynced, linear, 0.0f, 10.0f, 0.0f);
    lfo.SetParameterMapped(LFO::kStereoSpread, 0.0f);
    lfo.SetParameterMapped(LFO::kWaveform, 1.0f);
    lfo.SetParameterMapped(LFO::kRateUnSynced, 0.5f);
    lfo.SetParameterMapped(LFO::kStereo, 1.0f);
}

void DoraverEzoZize::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    const double fs = sampleRate;
    mReconstruction = OnePoleHighPass(0.04390481114387512 * fs);
    mOutputHighPass = OnePoleHighPass(0.6366197466850281 * fs);
    mFeedbackHighPass1 = OnePoleHighPass(0.0008376575424335897 * fs);
    mFeedbackHighPass2 = OnePoleHighPass(0.028937259688973427 * fs);
    mFeedbackLowPass = OnePoleLowPass(1.0 / (4.188287857687101e-05 * fs));

    const double inputWarp = 75398.22578430176 / std::tan(75398.22578430176 / (2.0 * fs));
    const double w = 20119712681.584007;
    mInputFilter = BilinearAllPole<2>(1.0, {283687.9460363729 / w, 1.0 / w}, inputWarp);
    const double postWarpA = 87964.59674835205 / std::tan(87964.59674835205 / (2.0 * fs));
    mPostA = BilinearAllPole<3>(-1.000431052565412,
                                {9.462594457946725e-06, 9.471978209345218e-11, 2.818488562251638e-16}, postWarpA);
    mPostB = BilinearAllPole<3>(-1.000269465427823,
                                {2.147780311111264e-05, 2.866020602968163e-10, 1.349645547014801e-15}, inputWarp);

    float* arrays[11];
    AllocateScratchBuffers(blockSize, mScratch, arrays, 11);
    mInputs = {arrays[0], arrays[1]};
    mFiltered = {arrays[2], arrays[3]};
    mLFOValues = {arrays[4], arrays[5]};
    mVoltages = {arrays[6], arrays[7]};
    mDry = arrays[8];
    mWet = arrays[9];
    mInputMix = arrays[10];

    for (SmootherSRL* smoother : {&mVoltageSmoothers[0], &mVoltageSmoothers[1], &mInputMixSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->mRange = 1.0f;
        smoother->UpdateStep();
    }
    mMixSmoother.mSampleRate = sampleRate;
    mMixSmoother.mStepsPerCall = 1;
    mMixSmoother.UpdateStep();
    mMixSmoother.SetInterpolationSteps(blockSize);
}

void DoraverEzoZize::ResetState(bool)
{
    for (BucketBrigade& line : mLines)
    {
        line.mStages.fill(kBias);
        line.mLastInput = line.mNewest = line.mMiddle = line.mOldest = kBias;
        line.mTickPhase = 0.0f;
        line.mIndex = 0;
    }
    for (ChannelState& channel : mChannels)
    {
        channel = ChannelState{};
        // The values these high-passes hold at rest with a silent input.
        channel.mOutputHighPass = {8.9e-06f};
        channel.mReconstruction = {-0.12f};
    }
    mInputMixSmoother.Reset(mAdditional[kStereoInputMix].GetMappedValue());
    mMixSmoother.Reset(mAdditional[kMixWet].GetMappedValue());
}

bool DoraverEzoZize::UpdateParameters(ProcessContext& context)
{
    LFO& lfo = GetLFO();
    if (IsOwnParameterChanged(kAutoRateUnSync) || IsOwnParameterChanged(kAutoDepth) ||
        IsOwnParameterChanged(kAutoSync) || IsOwnParameterChanged(kAutoRateSync))
    {
        if (mAdditional[kAutoSync].GetNormalizedValue() >= 0.5f)
        {
            lfo.SetParameter(LFO::kMidiSync, 1.0f);
            lfo.SetParameterMapped(LFO::kRateSynced, mAdditional[kAutoRateSync].GetMappedValue());
        }
        else
        {
            mUnsyncedRate = mAdditional[kAutoRateUnSync].GetMappedValue();
            lfo.SetParameter(LFO::kMidiSync, 0.0f);
            lfo.SetParameterMapped(LFO::kRateUnSynced, mUnsyncedRate);
        }
        mAutoDepth = mAdditional[kAutoDepth].GetMappedValue();
    }
    mManualRange = mAdditional[kManualRange].GetModulatedValue(context, kInputManualRange);

    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    mMixSmoother.SetTarget(mAdditional[kMixWet].GetModulatedValue(context, kInputMixWet));
    if (mMixSmoother.IsMoving() || mFirstBlock)
    {
        mMixSmoother.Process(mWet, n);
        for (uint32_t i = 0; i < n; ++i)
            mDry[i] = std::sqrt(std::max(1.0f - mWet[i] * mWet[i], 0.0f));
    }

    if (IsOwnParameterChanged(kRegen))
        mRegen = mAdditional[kRegen].GetMappedValue();
    if (IsOwnParameterChanged(kStereoInputMix))
        mInputMixSmoother.SetTarget(mAdditional[kStereoInputMix].GetMappedValue());
    return true;
}

float DoraverEzoZize::ClockFrequency(float voltage)
{
    const float h = 0.47320858f * std::clamp(voltage, -0.625f, 8.0f) - 1.5199747f;
    const float q = TanhApprox(h);
    return 0.5f * std::exp(std::clamp(1.822222f * q + 12.49773f, -88.37626f, 88.37626f));
}

float DoraverEzoZize::RunBucketBrigade(uint32_t c, float x, float clock)
{
    BucketBrigade& line = mLines[c];
    ChannelState& state = mChannels[c];
    const float tick = clock / mSampleRate;

    const float loss = std::clamp(24505.58f / clock - 0.03076599f, 0.0f, 1.0f);
    const float u = (0.85f + 0.22f * loss) * 0.74397755f * mRegen * state.mRegeneration - 0.35427505f * x;
    const float input = (1.0f - 0.12f * u) * u + kBias;

    line.mTickPhase += tick;
    while (line.mTickPhase >= 1.0f)
    {
        line.mOldest = line.mMiddle;
        line.mMiddle = line.mNewest;
        line.mNewest = line.mStages[line.mIndex];
        // The input interpolated to the tick's time inside this sample.
        const float last = line.mLastInput;
        line.mStages[line.mIndex] = last + (input - last) * (1.0f + (1.0f - line.mTickPhase) / tick);
        line.mIndex = (line.mIndex + 1) & kStageMask;
        line.mTickPhase -= 1.0f;
    }
    line.mLastInput = input;

    const uint32_t i = line.mIndex;
    const float k0 = line.mStages[i];
    const float k1 = line.mStages[(i + 1) & kStageMask];
    const float k2 = line.mStages[(i + 2) & kStageMask];
    const float k3 = line.mStages[(i + 3) & kStageMask];
    const float span = 1.0f / tick;
    const float since = line.mTickPhase * span;
    const float until = (1.0f - line.mTickPhase) * span;
    const float residual = (line.mOldest - line.mMiddle) * StepResidual(since + 2.0f * span) +
                           (line.mMiddle - line.mNewest) * StepResidual(since + span) +
                           (line.mNewest - k0) * StepResidual(since) +
                           (k3 - k2) * StepResidual(until + 2.0f * span) +
                           (k2 - k1) * StepResidual(until + span) + (k1 - k0) * StepResidual(until);
    const float y = std::clamp(k0 - residual + 7.36f, -2.3f, 1.8f);

    float out = mReconstruction.Run(y, state.mReconstruction) * 2.465f;
    out = mPostA.Run(out, state.mPostA);
    out = mPostB.Run(out, state.mPostB);
    out = mOutputHighPass.Run(out, state.mOutputHighPass);

    float feedback = mFeedbackHighPass1.Run(out, state.mFeedbackHighPass1);
    feedback = mFeedbackHighPass2.Run(feedback, state.mFeedbackHighPass2);
    feedback = mFeedbackLowPass.Run(feedback, state.mFeedbackLowPass);
    state.mRegeneration = feedback * 0.52723f;
    return 0.6896551f * out;
}

bool DoraverEzoZize::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    const float* inLeft = GetInputBuffer(context, kInputLeft);
    if (inLeft == nullptr || context.mNumOutputs < 2)
        return true;
    const float* inRight = GetInputBuffer(context, kInputRight);
    if (inRight == nullptr)
        inRight = inLeft;

    if (mInputMixSmoother.IsMoving())
    {
        mInputMixSmoother.Process(mInputMix, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float s = mInputMix[i];
            const float left = inLeft[i];
            const float right = inRight[i];
            mInputs[0][i] = (left + right) * s * 0.5f + (1.0f - s) * left;
            mInputs[1][i] = (right + left) * s * 0.5f + (1.0f - s) * right;
        }
    }
    else if (mAdditional[kStereoInputMix].GetMappedValue() <= 0.0f)
    {
        std::copy(inLeft, inLeft + n, mInputs[0]);
        std::copy(inRight, inRight + n, mInputs[1]);
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            mInputs[0][i] = mInputs[1][i] = (inLeft[i] + inRight[i]) * 0.5f;
    }
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < n; ++i)
        {
            mInputs[c][i] *= 1.07f;
            mFiltered[c][i] = mInputFilter.Run(mInputs[c][i], mChannels[c].mInput);
        }

    float* lfoInputs[2] = {nullptr, nullptr};
    float* lfoOutputs[2] = {mLFOValues[0], mLFOValues[1]};
    ProcessContext lfoContext = MakeChildContext(context, lfoInputs, 2, lfoOutputs, 2);
    GetLFO().RunBlock(lfoContext);

    for (uint32_t c = 0; c < 2; ++c)
    {
        for (uint32_t i = 0; i < n; ++i)
            mVoltages[c][i] = kTopVoltage - mManualRange - (1.0f + mLFOValues[c][i]) * mAutoDepth * 0.5f;
        if (mFirstBlock)
            mVoltageSmoothers[c].Reset(mVoltages[c][0]);
        for (uint32_t i = 0; i < n; ++i)
        {
            mVoltageSmoothers[c].SetTarget(mVoltages[c][i]);
            mVoltages[c][i] = mVoltageSmoothers[c].Next();
        }
    }
    if (mAdditional[kReverseMod].GetNormalizedValue() > 0.5f)
        for (uint32_t i = 0; i < n; ++i)
            mVoltages[1][i] = kTopVoltage - mVoltages[0][i];

    for (uint32_t c = 0; c < 2; ++c)
    {
        float* out = context.mOutputs[c];
        for (uint32_t i = 0; i < n; ++i)
        {
            const float bbd = RunBucketBrigade(c, mFiltered[c][i], ClockFrequency(mVoltages[c][i]));
            out[i] = std::clamp(-1.4579438f * (0.869f * mWet[i] * bbd - 0.64f * mDry[i] * mInputs[c][i]), -10.0f,
                                10.0f);
        }
    }
    return true;
}

} // namespace Orvanta::dsp
