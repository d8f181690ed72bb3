#include "effects/modulation/Chorus.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr int32_t kLinear = static_cast<int32_t>(MappingTools::kLinearMapping);
constexpr int32_t kExponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
constexpr uint32_t kScratchArrayCount = 2 * Chorus::kMaxVoices + 10;

std::vector<ModuleParam> ChorusParameters()
{
    return {
        ModuleParam("DryWet", kLinear, 0.0f, 1.0f, 0.0f),
        ModuleParam("Delay", kLinear, 0.6f, 20.0f, 0.0f),
        ModuleParam("Depth", kLinear, 0.0f, 10.0f, 0.0f),
        ModuleParam("Freq", kExponential, 0.1f, 5.0f, 1.0f),
        ModuleParam("Feedback", kLinear, 0.0f, 0.9f, 0.0f),
        ModuleParam("FBPolarity", 2, 0.0f, 1.0f),
        ModuleParam("StereoMode", 2, 0.0f, 1.0f),
        ModuleParam("Voices", 3, 1.0f, 1.0f),
        ModuleParam("LFOShape", 2, 0.0f, 1.0f),
        ModuleParam("MidiSync", 2, 0.0f, 1.0f),
        ModuleParam("RateSyncedType", 3, 0.0f, 1.0f),
        ModuleParam("RateSynced", static_cast<uint32_t>(GeneratorSyncLengths.size()), 0.0f, 1.0f),
        ModuleParam("LPFfc", kLinear, 20.0f, 20000.0f, 0.0f),
        ModuleParam("HPFfc", kLinear, 20.0f, 10000.0f, 0.0f),
        ModuleParam("LPFOn", 2, 0.0f, 1.0f),
        ModuleParam("HPFOn", 2, 0.0f, 1.0f),
    };
}

} // namespace

Chorus::Chorus(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, ChorusParameters())
{
    for (SmootherLPF* smoother : {&mCentreSmoother, &mDepthSmoother, &mFeedbackSmoother})
        smoother->mStepsPerCall = 1;
    mHPFSmoother.mRange = 9980.0f;
    mLPFSmoother.mRange = 19980.0f;

    SetParameterMapped(kDryWet, 0.5f);
    SetParameterMapped(kDelay, 5.0f);
    SetParameterMapped(kDepth, 2.2f);
    SetParameterMapped(kFreq, 0.99f);
    SetParameterMapped(kFeedback, 0.0f);
    SetParameterMapped(kVoices, 1.0f);
    SetParameterMapped(kLFOShape, 0.0f);
    SetParameter(kMidiSync, 0.0f);
    SetParameter(kFBPolarity, 0.0f);
    for (LFO& lfo : mLFOs)
    {
        lfo.SetParameter(LFO::kGateIn, 1.0f);
        lfo.SetParameter(LFO::kStereo, 0.0f);
        lfo.SetParameter(LFO::kControlRate, 1.0f);
    }
}

Chorus::OnePole Chorus::LowPass(float cutoff, float sampleRate)
{
    return OnePoleLowPass(std::tan(std::numbers::pi_v<float> * cutoff / sampleRate));
}

Chorus::OnePole Chorus::HighPass(float cutoff, float sampleRate)
{
    // Not pre-warped: the corner lies below the nominal frequency near Nyquist.
    return OnePoleHighPass(sampleRate / (std::numbers::pi_v<float> * cutoff));
}

void Chorus::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mBlockSize = blockSize;
    mMaxDelay = mParameters[kDelay].mMax;
    mMaxDepth = mParameters[kDepth].mMax;
    mMinFreq = mParameters[kFreq].mMin;
    mMaxFreq = mParameters[kFreq].mMax;

    for (LFO& lfo : mLFOs)
    {
        lfo.SetSampleRate(sampleRate, blockSize);
        lfo.ResetState(true);
        lfo.MarkAllParametersChanged(true);
        lfo.ConfigureParameter(LFO::kRateUnSynced, kExponential, mMinFreq, mMaxFreq, 1.0f);
        lfo.SetParameterMapped(LFO::kStereoSpread, 90.0f);
    }

    const int32_t longest = static_cast<int32_t>(std::ceil((mMaxDelay + mMaxDepth) * sampleRate / 1000.0f));
    const int32_t spacing = static_cast<int32_t>(std::ceil(5.0f * sampleRate / 1000.0f));
    for (uint32_t j = 0; j < kMaxVoices; ++j)
    {
        mVoiceOffsets[j] = static_cast<int32_t>(j) * spacing;
        for (uint32_t c = 0; c < 2; ++c)
        {
            mLines[kMaxVoices * c + j].SetSize(longest + 5 + mVoiceOffsets[j]);
            mLines[kMaxVoices * c + j].Reset();
        }
    }

    float* arrays[kScratchArrayCount];
    AllocateScratchBuffers(blockSize, mScratch, arrays, kScratchArrayCount);
    for (uint32_t j = 0; j < kMaxVoices; ++j)
        mLFOOut[j] = {arrays[2 * j], arrays[2 * j + 1]};
    float** rest = arrays + 2 * kMaxVoices;
    mDryWet = rest[0];
    mDryGain = rest[1];
    mWetGain = rest[2];
    mCentre = rest[3];
    mDepthSamples = rest[4];
    mFeedbackGain = rest[5];
    mDry[0] = rest[6];
    mDry[1] = rest[7];
    mSum[0] = rest[8];
    mSum[1] = rest[9];

    for (SmootherLPF* smoother : {&mCentreSmoother, &mDepthSmoother, &mFeedbackSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->UpdateStep();
    }
    auto setUpInterpolating = [&](SmootherInterpLPF& smoother) {
        smoother.mSampleRate = sampleRate;
        smoother.mStepsPerCall = 1;
        smoother.UpdateStep();
        smoother.SetInterpolationSteps(blockSize);
    };
    setUpInterpolating(mDryWetSmoother);
    for (auto& voice : mLFOSmoothers)
        for (SmootherInterpLPF& smoother : voice)
            setUpInterpolating(smoother);
    for (SmootherSRL* smoother : {&mHPFSmoother, &mLPFSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = blockSize;
        smoother->UpdateStep();
    }
}

float Chorus::CentreDelaySamples()
{
    return std::max(mSampleRate * mParameters[kDelay].GetMappedValue() / 1000.0f, 2.0f);
}

void Chorus::ResetState(bool hard)
{
    for (DelayLine& line : mLines)
        line.Reset();
    mLPFState.fill({});
    mHPFState.fill({});
    for (LFO& lfo : mLFOs)
    {
        lfo.ResetState(hard);
        if (hard)
            lfo.MarkAllParametersChanged(true);
    }
    mDryWetSmoother.Reset(mParameters[kDryWet].GetMappedValue());
    const float centre = CentreDelaySamples();
    mCentreSmoother.Reset(centre);
    mDepthSmoother.Reset(
        std::min(std::max(mSampleRate * mParameters[kDepth].GetMappedValue() / 1000.0f, 0.0f), centre - 2.0f));
    mLPFCutoff = mParameters[kLPFfc].GetMappedValue();
    mHPFCutoff = mParameters[kHPFfc].GetMappedValue();
    mLPFSmoother.Reset(mLPFCutoff);
    mHPFSmoother.Reset(mHPFCutoff);
    mLPF = LowPass(mLPFCutoff, mSampleRate);
    mHPF = HighPass(mHPFCutoff, mSampleRate);
    const float polarity = mParameters[kFBPolarity].GetNormalizedValue() >= 0.5f ? -1.0f : 1.0f;
    mFeedbackSmoother.Reset(polarity * mParameters[kFeedback].GetMappedValue());
    mGainsValid = false;
}

void Chorus::SetVoiceCount(uint32_t voices)
{
    mVoiceCount = std::clamp(voices, 1u, kMaxVoices);
    mInvVoiceCount = 1.0f / static_cast<float>(mVoiceCount);
    mVoiceWetScale = std::sqrt(mInvVoiceCount);
}

bool Chorus::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kDelay) || IsParameterChanged(kDepth) || IsParameterChanged(kFreq) ||
        IsParameterChanged(kVoices))
    {
        if (IsParameterChanged(kDelay) || IsParameterChanged(kDepth))
        {
            const float centre = CentreDelaySamples();
            const float d = mSampleRate * mParameters[kDepth].GetMappedValue() / 1000.0f;
            const float depth = std::min(std::max(d, 0.0f), centre - 2.0f);
            if (IsParameterChanged(kDepth) || d != depth)
                mDepthSmoother.SetTarget(depth);
            if (IsParameterChanged(kDelay))
                mCentreSmoother.SetTarget(centre);
        }
        if (IsParameterChanged(kFreq))
            mFreq = mParameters[kFreq].GetMappedValue();
        if (IsParameterChanged(kVoices))
        {
            SetVoiceCount(static_cast<uint32_t>(std::max(mParameters[kVoices].GetMappedValue(), 1.0f)));
            for (uint32_t i = 0; i < mVoiceCount; ++i)
            {
                mLFOs[i].ResetState(false);
                mLFOs[i].SetFirstBlock(true);
            }
        }
        for (uint32_t i = 0; i < mVoiceCount; ++i)
        {
            mLFOs[i].SetParameterMapped(LFO::kRateUnSynced, std::clamp(mFreq, mMinFreq, mMaxFreq));
            mLFOs[i].SetParameterMapped(LFO::kPhaseInit,
                                        static_cast<float>(i) * 360.0f / static_cast<float>(mVoiceCount));
        }
    }
    if (IsParameterChanged(kDryWet))
        mDryWetSmoother.SetTarget(mParameters[kDryWet].GetMappedValue());
    if (IsParameterChanged(kFBPolarity))
        mPolarity = mParameters[kFBPolarity].GetNormalizedValue() >= 0.5f ? -1.0f : 1.0f;
    if (IsParameterChanged(kStereoMode))
    {
        const float stereo = mParameters[kStereoMode].GetNormalizedValue();
        mStereo = stereo > 0.5f;
        for (LFO& lfo : mLFOs)
            lfo.SetParameter(LFO::kStereo, stereo);
        mChannelCount = mStereo ? 2 : 1;
    }
    if (IsParameterChanged(kLFOShape))
    {
        const float waveform = mParameters[kLFOShape].GetMappedValue() >= 0.5f ? 1.0f : 0.0f;
        for (LFO& lfo : mLFOs)
            lfo.SetParameterMapped(LFO::kWaveform, waveform);
    }
    if (IsParameterChanged(kLPFOn))
        mLPFOn = mParameters[kLPFOn].GetNormalizedValue() > 0.5f;
    if (IsParameterChanged(kHPFOn))
        mHPFOn = mParameters[kHPFOn].GetNormalizedValue() > 0.5f;
    if (IsParameterChanged(kLPFfc))
        mLPFSmoother.SetTarget(mParameters[kLPFfc].GetMappedValue());
    if (IsParameterChanged(kHPFfc))
        mHPFSmoother.SetTarget(mParameters[kHPFfc].GetMappedValue());
    for (LFO& lfo : mLFOs)
    {
        if (IsParameterChanged(kMidiSync))
            lfo.SetParameter(LFO::kMidiSync, mParameters[kMidiSync].GetNormalizedValue());
        if (IsParameterChanged(kRateSynced))
            lfo.SetParameterMapped(LFO::kRateSynced, mParameters[kRateSynced].GetMappedValue());
        if (IsParameterChanged(kRateSyncedType))
            lfo.SetParameter(LFO::kRateSyncedType, mParameters[kRateSyncedType].GetNormalizedValue());
    }
    if (mLPFOn)
    {
        const float cutoff = mLPFSmoother.Next();
        if (cutoff != mLPFCutoff)
        {
            mLPFCutoff = cutoff;
            mLPF = LowPass(cutoff, mSampleRate);
        }
    }
    if (mHPFOn)
    {
        const float cutoff = mHPFSmoother.Next();
        if (cutoff != mHPFCutoff)
        {
            mHPFCutoff = cutoff;
            mHPF = HighPass(cutoff, mSampleRate);
        }
    }
    return true;
}

bool Chorus::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    const float* inLeft = GetInputBuffer(context, kInputLeft);
    if (inLeft == nullptr || context.mNumOutputs == 0 || context.mOutputs[0] == nullptr)
        return true;
    const float* inRight = GetInputBuffer(context, kInputRight);
    float* outLeft = context.mOutputs[0];
    float* outRight = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;

    mDryWetSmoother.SetTarget(mParameters[kDryWet].GetModulatedValue(context, kInputDryWet));
    const bool dryWetAtRest = mDryWetSmoother.GetCurrent() == mDryWetSmoother.GetTarget();
    mDryWetSmoother.Process(mDryWet, n);

    mFeedbackSmoother.SetTarget(mPolarity * mParameters[kFeedback].GetModulatedValue(context, kInputFeedback));
    mFeedbackSmoother.Process(mFeedbackGain, n);
    mCentreSmoother.Process(mCentre, n);
    mDepthSmoother.Process(mDepthSamples, n);

    const float* rateInput = GetInputBuffer(context, kInputRate);
    float* lfoInputs[2] = {IsActiveModulation(rateInput) ? const_cast<float*>(rateInput) : nullptr, nullptr};
    for (uint32_t i = 0; i < mVoiceCount; ++i)
    {
        float* lfoOutputs[2] = {mLFOOut[i][0], mLFOOut[i][1]};
        ProcessContext lfoContext = MakeChildContext(context, lfoInputs, 2, lfoOutputs, 2);
        mLFOs[i].RunBlock(lfoContext);
    }

    // The LFOs give one value per block; the smoothers spread it over the block.
    for (uint32_t i = 0; i < mVoiceCount; ++i)
        for (uint32_t c = 0; c < 2; ++c)
        {
            SmootherInterpLPF& smoother = mLFOSmoothers[i][c];
            if (mFirstBlock)
                smoother.Reset(mLFOOut[i][c][0]);
            smoother.SetTarget(mLFOOut[i][c][0]);
            smoother.Process(mLFOOut[i][c], n);
        }

    if (!dryWetAtRest || !mGainsValid)
    {
        const float halfPi = std::numbers::pi_v<float> / 2.0f;
        for (uint32_t k = 0; k < n; ++k)
        {
            mDryGain[k] = std::cos(halfPi * mDryWet[k]);
            mWetGain[k] = std::sin(halfPi * mDryWet[k]);
        }
        mGainsValid = dryWetAtRest;
    }

    // Each line runs on its own over the block; the voices add up in order.
    for (uint32_t k = 0; k < n; ++k)
    {
        float left = inLeft[k];
        const float right = inRight != nullptr ? inRight[k] : left;
        if (!mStereo && inRight != nullptr)
            left = (left + right) * 0.5f;
        mDry[0][k] = left;
        mDry[1][k] = right;
        if (mCentre[k] <= mDepthSamples[k])
            mDepthSamples[k] = mCentre[k] - 1.0f;
        mSum[0][k] = 0.0f;
        mSum[1][k] = 0.0f;
    }
    for (uint32_t c = 0; c < mChannelCount; ++c)
        for (uint32_t j = 0; j < mVoiceCount; ++j)
            RunLine(c, j, n);
    std::copy(mSum[0], mSum[0] + n, outLeft);
    if (outRight != nullptr)
        std::copy(mSum[mStereo ? 1 : 0], mSum[mStereo ? 1 : 0] + n, outRight);
    return true;
}

void Chorus::RunLine(uint32_t c, uint32_t j, uint32_t n)
{
    const uint32_t index = kMaxVoices * c + j;
    DelayLine& line = mLines[index];
    const float* lfo = mLFOOut[j][c];
    const float* dry = mDry[c];
    float* sum = mSum[c];
    const float offset = static_cast<float>(mVoiceOffsets[j]);
    const float dryScale = mInvVoiceCount;
    const float wetScale = mVoiceWetScale;
    const bool lowPass = mLPFOn;
    const bool highPass = mHPFOn;
    OnePole::State& lowState = mLPFState[index];
    OnePole::State& highState = mHPFState[index];
    // The voice's filters and mix; returns what goes into the line.
    auto finish = [&](uint32_t k, float x, float y) {
        if (lowPass)
            y = mLPF.Run(y, lowState);
        if (highPass)
            y = mHPF.Run(y, highState);
        sum[k] += x * mDryGain[k] * dryScale + y * mWetGain[k] * wetScale;
        return x - y * mFeedbackGain[k];
    };

    if (!line.IsFullyWritten())
    {
        for (uint32_t k = 0; k < n; ++k)
        {
            const float t = lfo[k] * mDepthSamples[k] + mCentre[k] + offset;
            const float whole = std::floor(t);
            const float x = dry[k];
            float y = x;
            if (whole >= 1.0f)
                y = line.ReadAllpass(static_cast<int32_t>(whole), t - whole);
            line.Write(finish(k, x, y));
        }
        return;
    }

    // Every slot written: plain loads and stores.
    float* data = line.GetData();
    const int32_t size = line.GetSize();
    int32_t write = line.GetWriteIndex();
    float state = line.GetAllpassState();
    auto slot = [size](int32_t write, int32_t k) {
        int32_t i = write - k;
        while (i >= size)
            i -= size;
        while (i < 0)
            i += size;
        return i;
    };
    for (uint32_t k = 0; k < n; ++k)
    {
        const float t = lfo[k] * mDepthSamples[k] + mCentre[k] + offset;
        const float whole = std::floor(t);
        const float x = dry[k];
        float y = x;
        if (whole >= 1.0f)
        {
            const auto delay = static_cast<int32_t>(whole);
            const float frac = t - whole;
            const float x0 = data[slot(write, delay)];
            const float x1 = data[slot(write, delay + 1)];
            const float eta = (1.0f - frac) / (1.0f + frac);
            y = eta * x0 + x1 - eta * state;
            state = y;
        }
        data[write] = finish(k, x, y);
        write += 1;
        if (write >= size)
            write -= size;
    }
    line.SetWriteIndex(write);
    line.SetAllpassState(state);
}

} // namespace Orvanta::dsp
