#include "effects/modulation/Juno6Chorus.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "effects/modulation/StepResidual.h"
#include "tables/ModulationEffectTables.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

// The line's level with a silent input (the BBD's bias).
constexpr float kBias = -6.960326f;
constexpr float kTwoPow32Inverse = 2.3283064e-10f;

struct ModeSetting
{
    float mRate;
    float mWaveform;
    float mSpread;
    // Stage times are these constants divided by (clock rate x stage count).
    float mShortestClock;
    float mLongestClock;
};

constexpr std::array<ModeSetting, 3> kModes{
    ModeSetting{0.40896f, 1.0f, 180.0f, 119030.0f, 23227.0f},
    ModeSetting{0.74727f, 1.0f, 180.0f, 119030.0f, 23227.0f},
    ModeSetting{8.016f, 0.0f, 0.0f, 42446.0f, 36846.0f},
};

float UnitToBipolar(uint32_t r)
{
    return static_cast<float>(r) * kTwoPow32Inverse * 2.0f - 1.0f;
}

} // namespace

Juno6Chorus::Juno6Chorus(std::string name, bool randomStartPhase, uint32_t stageCount)
    : Juno6Chorus(std::move(name), randomStartPhase, stageCount, XorShift32::MakeSeed())
{
}

Juno6Chorus::Juno6Chorus(std::string name, bool randomStartPhase, uint32_t stageCount, uint32_t seed)
    : LFOContainer(std::move(name), Juno6ChorusOwnParameterNames)
    , mStageCount(std::max(stageCount, 1u)) // a line of no stages cannot be clocked
    , mNoiseRandom(seed)
{
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const int32_t exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    LFO& lfo = GetLFO();
    lfo.SetTable(ExtendedSyncedDurations);

    mAdditional[kModeSelector].ConfigureStepped(4, 0.0f, 1.0f);
    mAdditional[kWetMix].Configure(linear, 0.0f, 1.0f, 0.0f, 0.5f, false);
    mAdditional[kRateHz].Configure(exponential, 0.05f, 15.0f, 4.0f, 0.5f, false);
    mAdditional[kMidiSync].ConfigureStepped(2, 0.0f, 1.0f);
    mAdditional[kRateSync].ConfigureStepped(static_cast<uint32_t>(lfo.GetSyncedTable().size()), 0.0f, 1.0f);
    mAdditional[kDepthMs].Configure(exponential, 0.0f, 10.0f, 3.0f, 0.5f, false);
    mAdditional[kManLFOPhase].Configure(exponential, 0.0f, 180.0f, 2.2f, 0.5f, false);
    mAdditional[kNoiseGaindB].Configure(linear, -60.0f, 60.0f, 0.0f, 0.5f, false);
    mAdditional[kWetMixKnobOn].ConfigureStepped(2, 0.0f, 1.0f);
    mAdditional[kDistA].Configure(linear, 0.0f, 1.0f, 0.0f, 0.5f, false);
    mAdditional[kDistB].Configure(linear, 0.0f, 1.0f, 0.0f, 0.5f, false);
    mAdditional[kOutputGainLin].Configure(linear, 1.0f, 10.0f, 0.0f, 0.5f, false);
    SetParameterMapped(OwnId(kRateHz), 0.4038f);
    SetParameterMapped(OwnId(kDepthMs), 4.435f);

    lfo.ConfigureParameter(LFO::kRateUnSynced, linear, 0.0f, 100.0f, 0.0f);
    lfo.SetParameterMapped(LFO::kRateUnSynced, 0.5f);
    lfo.SetParameterMapped(LFO::kWaveform, 1.0f);
    lfo.SetParameter(LFO::kStereo, 1.0f);
    lfo.SetParameterMapped(LFO::kStereoSpread, 180.0f);
    const float phase = randomStartPhase ? static_cast<float>(mNoiseRandom.Next()) * 360.0f * kTwoPow32Inverse : 0.0f;
    lfo.SetParameterMapped(LFO::kPhaseInit, phase);

    for (std::vector<float>& line : mLines)
        line.assign(mStageCount, kBias);
}

void Juno6Chorus::ComputeCoefficients()
{
    const double fs = mSampleRate;
    mInputHighPass = OnePoleHighPass(0.022259430959820747 * fs);
    const double inputWarp = 59690.26207923889 / std::tan(59690.26207923889 / (2.0 * fs));
    mInputLowPass4 = BilinearAllPole<4>(
        0.9992352916103167,
        {4.309848713808456e-5, 8.699535371444339e-10, 1.053822803240835e-14, 5.875199526718142e-20}, inputWarp);
    mInputLowPass1 = OnePoleLowPass(std::tan(22726.281 / fs));
    mOutputHighPass = OnePoleHighPass(0.04390481114387512 * fs);
    const double outputWarp = 62831.854820251465 / std::tan(62831.854820251465 / (2.0 * fs));
    mOutputLowPass5 = BilinearAllPole<5>(0.8862673237310055,
                                         {5.029699235399508e-5, 1.192873811356072e-9, 1.624648773043822e-14,
                                          1.306339604984537e-19, 3.189219180616161e-25},
                                         outputWarp);
    mOutputLowPass1 = OnePoleLowPass(std::tan(12566.371 / fs));

    // Constant 0 dB peak band-pass at 10.8 kHz, Q 1.55.
    const double w = 67858.41 / fs;
    const double alpha = std::sin(w) * 0.32258067;
    const double d = 1.0 / (1.0 + alpha);
    mNoiseBandPass.mB = {static_cast<float>(alpha * d), 0.0f, static_cast<float>(-alpha * d)};
    mNoiseBandPass.mA = {static_cast<float>(-2.0 * std::cos(w) * d), static_cast<float>((1.0 - alpha) * d)};

    for (ChannelState& channel : mChannels)
    {
        channel.mInputHighPass = {};
        channel.mInputLowPass4 = {};
        channel.mInputLowPass1 = {};
        channel.mOutputHighPass = {};
        channel.mOutputLowPass5 = {};
        channel.mOutputLowPass1 = {};
        channel.mNoiseBandPass = {};
    }
}

void Juno6Chorus::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    float* arrays[7];
    AllocateScratchBuffers(blockSize, mScratch, arrays, 7);
    mLFOValues = {arrays[0], arrays[1]};
    mWet = {arrays[2], arrays[3]};
    mAngle = arrays[4];
    mSine = arrays[5];
    mCosine = arrays[6];
    ComputeCoefficients();
    mNoiseAmplitude = 2.0f * 1.9047619e-6f * std::sqrt(sampleRate);
    mAngleSmoother.mSampleRate = sampleRate;
    mAngleSmoother.mStepsPerCall = 1;
    mAngleSmoother.UpdateStep();
    mAngleSmoother.SetInterpolationSteps(blockSize);
}

float Juno6Chorus::RestLevel() const
{
    return mDistA + kBias;
}

void Juno6Chorus::ResetState(bool)
{
    ComputeCoefficients();
    mDistA = mAdditional[kDistA].GetMappedValue();
    mDistB = mAdditional[kDistB].GetMappedValue();
    const float rest = RestLevel();
    for (uint32_t c = 0; c < 2; ++c)
    {
        std::fill(mLines[c].begin(), mLines[c].end(), rest);
        mChannels[c].mPreviousInput = rest;
        mChannels[c].mHeld.fill(rest);
        mChannels[c].mClockPhase = 0.0f;
        mChannels[c].mWriteIndex = 0;
    }
    mDepthRecompute = true;
}

bool Juno6Chorus::UpdateParameters(ProcessContext& context)
{
    const bool depthInputActive = IsActiveModulation(GetInputBuffer(context, kInputDepth));
    const bool recompute = depthInputActive || mDepthRecompute;
    const bool modeChanged = IsOwnParameterChanged(kModeSelector);
    const bool rateChanged = modeChanged || IsOwnParameterChanged(kRateHz) || IsOwnParameterChanged(kMidiSync) ||
                             IsOwnParameterChanged(kRateSync);
    LFO& lfo = GetLFO();
    // "ManLFOPhase" counts too: otherwise turning it alone would do nothing.
    if (rateChanged || IsOwnParameterChanged(kDepthMs) || IsOwnParameterChanged(kManLFOPhase) || recompute)
    {
        mMode = std::clamp(static_cast<int32_t>(mAdditional[kModeSelector].GetMappedValue()), 0, 3);
        const float stages = static_cast<float>(mStageCount);
        if (mMode == 3)
        {
            lfo.SetParameterMapped(LFO::kStereoSpread, mAdditional[kManLFOPhase].GetMappedValue());
            lfo.SetParameterMapped(LFO::kWaveform, 1.0f);
            if (rateChanged)
            {
                if (mAdditional[kMidiSync].GetNormalizedValue() >= 0.5f)
                {
                    lfo.SetParameter(LFO::kMidiSync, 1.0f);
                    lfo.SetParameterMapped(LFO::kRateSynced, mAdditional[kRateSync].GetMappedValue());
                }
                else
                {
                    lfo.SetParameter(LFO::kMidiSync, 0.0f);
                    lfo.SetParameterMapped(LFO::kRateUnSynced, mAdditional[kRateHz].GetMappedValue());
                }
            }
            if (modeChanged || IsOwnParameterChanged(kDepthMs) || recompute)
            {
                // A window that would start below 0.1 ms is shifted up instead.
                const float h = mAdditional[kDepthMs].GetModulatedValue(context, kInputDepth) * 0.5f;
                const float t = 3.2930934f - h;
                const float u = std::min(std::max(0.1f - t, 0.0f), 100.0f);
                const float shortest = std::min(std::max(t + u, 0.1f), 100.0f);
                const float longest = std::min(std::max(h + 3.2930934f + u, 0.1f), 100.0f);
                mShortestStageTime = shortest / (999.99994f * stages);
                mStageTimeSpan = longest / (999.99994f * stages) - mShortestStageTime;
            }
        }
        else
        {
            const ModeSetting& mode = kModes[static_cast<size_t>(mMode)];
            lfo.SetParameter(LFO::kMidiSync, 0.0f);
            lfo.SetParameterMapped(LFO::kWaveform, mode.mWaveform);
            lfo.SetParameterMapped(LFO::kStereoSpread, mode.mSpread);
            mShortestStageTime = 128.0f / (mode.mShortestClock * stages);
            mStageTimeSpan = 128.0f / (mode.mLongestClock * stages) - mShortestStageTime;
            lfo.SetParameterMapped(LFO::kRateUnSynced, mode.mRate);
        }
    }
    mDepthRecompute = depthInputActive;

    if (IsOwnParameterChanged(kNoiseGaindB))
        mNoiseGain = mAdditional[kNoiseGaindB].GetNormalizedValue() > 0.0f
                         ? std::pow(10.0f, mAdditional[kNoiseGaindB].GetMappedValue() / 20.0f)
                         : 0.0f;
    if (IsOwnParameterChanged(kOutputGainLin))
        mOutputGain = mAdditional[kOutputGainLin].GetMappedValue();
    if (IsOwnParameterChanged(kDistA) || IsOwnParameterChanged(kDistB))
    {
        mDistA = mAdditional[kDistA].GetMappedValue();
        mDistB = mAdditional[kDistB].GetMappedValue();
        mDistortionOn = std::fabs(mDistA) > 1e-6f || std::fabs(mDistB) > 1e-6f;
    }
    return true;
}

float Juno6Chorus::ProcessSample(uint32_t c, float x, float lfo, float lfoAtBlockStart)
{
    ChannelState& state = mChannels[c];
    std::vector<float>& line = mLines[c];
    const uint32_t n = mStageCount;

    float v = mInputHighPass.Run(x, state.mInputHighPass);
    v = mInputLowPass4.Run(v, state.mInputLowPass4);
    v = mInputLowPass1.Run(v, state.mInputLowPass1);

    const float r1 = UnitToBipolar(mNoiseRandom.Next());
    const float r2 = UnitToBipolar(mNoiseRandom.Next());
    const float scale = mNoiseAmplitude * mNoiseGain;
    const float band = mNoiseBandPass.Run(r2 * scale, state.mNoiseBandPass);
    const float noise = r1 * scale + (lfoAtBlockStart * 50.0f + 50.0f) * band;

    if (mDistortionOn)
        v = mDistA + v - mDistA * v * v - mDistB * v * v * v;
    const float m = v + noise + kBias;

    const float rate = 1.0f / (mShortestStageTime + (lfo + 1.0f) * 0.5f * mStageTimeSpan);
    const float step = rate / mSampleRate;
    const float s = 1.0f / step;
    state.mClockPhase += step;
    while (state.mClockPhase >= 1.0f)
    {
        const uint32_t k = state.mWriteIndex;
        state.mHeld = {line[k], state.mHeld[0], state.mHeld[1]};
        // The input interpolated at the clock instant inside this sample.
        const float e = state.mPreviousInput;
        line[k] = e + (1.0f + (1.0f - state.mClockPhase) * s) * (m - e);
        state.mWriteIndex = k + 1 == n ? 0 : k + 1;
        state.mClockPhase -= 1.0f;
    }
    state.mPreviousInput = m;

    const uint32_t k = state.mWriteIndex;
    const float b0 = line[k];
    const float b1 = line[(k + 1) % n];
    const float b2 = line[(k + 2) % n];
    const float b3 = line[(k + 3) % n];
    const float phase = state.mClockPhase;
    const float t1 = phase * s;
    const float t2 = t1 + s;
    const float t3 = t2 + s;
    const float q1 = (1.0f - phase) * s;
    const float q2 = q1 + s;
    const float q3 = q2 + s;
    const auto& held = state.mHeld;
    const float residual = (b3 - b2) * StepResidual(q3) + (b2 - b1) * StepResidual(q2) +
                           (b1 - b0) * StepResidual(q1) + (held[0] - b0) * StepResidual(t1) +
                           (held[2] - held[1]) * StepResidual(t3) + (held[1] - held[0]) * StepResidual(t2);
    float y = 1.15f * (b0 - residual - RestLevel());

    y = mOutputHighPass.Run(y, state.mOutputHighPass);
    y = mOutputLowPass5.Run(y, state.mOutputLowPass5);
    return mOutputLowPass1.Run(y, state.mOutputLowPass1);
}

bool Juno6Chorus::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    const float* inLeft = GetInputBuffer(context, kInputLeft);
    if (inLeft == nullptr || context.mNumOutputs == 0 || context.mOutputs[0] == nullptr)
        return true;
    const float* inRight = GetInputBuffer(context, kInputRight);
    if (inRight == nullptr)
        inRight = inLeft;
    float* outLeft = context.mOutputs[0];
    float* outRight = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;

    float* lfoInputs[3] = {nullptr, nullptr, nullptr};
    float* lfoOutputs[2] = {mLFOValues[0], mLFOValues[1]};
    ProcessContext lfoContext = MakeChildContext(context, lfoInputs, 3, lfoOutputs, 2);
    GetLFO().RunBlock(lfoContext);

    const bool knobOn = mAdditional[kWetMixKnobOn].GetNormalizedValue() > 0.5f;
    const float wetMix = mAdditional[kWetMix].GetModulatedValue(context, kInputWetMix);
    if (mFirstBlock)
        mAngleSmoother.Reset(wetMix);
    if (knobOn)
    {
        if (wetMix != static_cast<float>(mAngleSmoother.GetInterpolationTarget()))
            mAngleSmoother.SetTarget(wetMix);
        // Also when the knob was just switched on: the arrays may never have been filled.
        if (mAngleSmoother.IsMoving() || mFirstBlock || IsOwnParameterChanged(kWetMixKnobOn))
        {
            mAngleSmoother.Process(mAngle, n);
            const float halfPi = std::numbers::pi_v<float> * 0.5f;
            for (uint32_t i = 0; i < n; ++i)
            {
                mSine[i] = std::sin(mAngle[i] * halfPi);
                mCosine[i] = std::cos(mAngle[i] * halfPi);
            }
        }
    }

    const float* inputs[2] = {inLeft, inRight};
    for (uint32_t c = 0; c < 2; ++c)
    {
        const float lfoAtBlockStart = mLFOValues[c][0];
        for (uint32_t i = 0; i < n; ++i)
            mWet[c][i] = ProcessSample(c, inputs[c][i], mLFOValues[c][i], lfoAtBlockStart);
    }
    if (outRight == nullptr)
        for (uint32_t i = 0; i < n; ++i)
            mWet[0][i] = (mWet[0][i] + mWet[1][i]) * 0.5f;

    float* outputs[2] = {outLeft, outRight};
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (outputs[c] == nullptr)
            continue;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float x = inputs[c][i];
            outputs[c][i] = knobOn ? (x * mCosine[i] + mWet[c][i] * mSine[i]) * mOutputGain
                                   : (mWet[c][i] + x) * 0.70795f * mOutputGain;
        }
    }
    return true;
}

} // namespace Orvanta::dsp
