#include "effects/dynamics/Compressor.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

const std::vector<std::string>& CompressorParameterNames()
{
    static const std::vector<std::string> names{
        "Wet",          "InGainCompensated",    "InputGain",        "OutputGain",      "Attack",
        "Release",      "Threshold",            "Ratio",            "RatioInfinite",   "KneeWidth",
        "Makeup",       "StereoMode",           "OutGainReduction", "LevelMeasureSmoothAR",
        "LevelMeasureAtMs", "LevelMeasureReMs", "LookaheadEnable",  "LookaheadTimeMs", "ConfStereo",
        "SideChain",    "GRLimitEnable",        "GRLimit",
    };
    return names;
}

float DecibelsToLinear(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

void StepPerBlock(SmootherLPF& smoother, float sampleRate, uint32_t blockSize)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = blockSize;
    smoother.UpdateStep();
}

} // namespace

Compressor::Compressor(std::string name)
    : DynamicsModuleInterface(std::move(name), 8, 2, CompressorParameterNames())
{
    using namespace MappingTools;
    ConfigureOwnParameter(kInGainCompensated, kLinearMapping, -36.0f, 36.0f, 0.0f);
    ConfigureOwnParameter(kInputGain, kLinearMapping, -18.0f, 18.0f, 0.0f);
    ConfigureOwnParameter(kOutputGain, kLinearMapping, -36.0f, 36.0f, 0.0f);
    ConfigureOwnParameter(kAttack, kExponentialMapping, 0.01f, 1000.0f, 10.0f);
    ConfigureOwnParameter(kRelease, kExponentialMapping, 1.0f, 2000.0f, 3.0f);
    ConfigureOwnParameter(kThreshold, kLinearMapping, -80.0f, 0.0f, 0.0f);
    ConfigureOwnParameter(kRatio, kExponentialMapping, 1.0f, 100.0f, 9.0f);
    ConfigureOwnParameter(kKneeWidth, kLinearMapping, 0.0f, 20.0f, 0.0f);
    ConfigureOwnParameter(kLevelMeasureAtMs, kLinearMapping, 0.01f, 1000.0f, 0.0f);
    ConfigureOwnParameter(kLevelMeasureReMs, kLinearMapping, 0.01f, 1000.0f, 0.0f);
    ConfigureOwnParameter(kLookaheadTimeMs, kExponentialMapping, 0.01f, 10.0f, 3.0f);
    ConfigureOwnParameter(kGRLimit, kLinearMapping, -140.0f, 0.0f, 0.0f);
    for (uint32_t id : {kRatioInfinite, kMakeup, kStereoMode, kLevelMeasureSmoothAR, kLookaheadEnable, kConfStereo,
                        kSideChain, kGRLimitEnable})
        ConfigureSteppedParameter(id, 2, 0.0f, 1.0f);

    // The gain is applied here, not by the interface.
    SetParameter(kConfOnlyComputeGain, 1.0f);
    SetParameterMapped(kInGainCompensated, 0.0f);
    SetParameterMapped(kInputGain, 0.0f);
    SetParameterMapped(kConfStereo, 1.0f);
    SetParameterMapped(kLevelMeasureAtMs, 0.1f);
    SetParameterMapped(kLevelMeasureReMs, 1.0f);

    mWetSmoother.mTime = 0.01;

    SmootherAR* level = &LevelSmoother();
    SmootherAR* gain = &GainSmoother();
    const float* rate = &mSampleRate;
    AddParameterCallback(kLevelMeasureAtMs, [level, rate](float ms) { level->SetAttackTime(ms, *rate); });
    AddParameterCallback(kLevelMeasureReMs, [level, rate](float ms) { level->SetReleaseTime(ms, *rate); });
    AddParameterCallback(kAttack, [gain, rate](float ms) { gain->SetAttackTime(ms, *rate); });
}

float Compressor::InputGainTarget()
{
    return DecibelsToLinear(Mapped(kInGainCompensated) + Mapped(kInputGain));
}

float Compressor::OutputGainTarget()
{
    return DecibelsToLinear(Mapped(kOutputGain) - Mapped(kInGainCompensated));
}

void Compressor::DoSetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    float* buffers[1];
    AllocateScratchBuffers(blockSize, mWetStorage, buffers, 1);
    mWetBuffer = buffers[0];

    mWetSmoother.mSampleRate = sampleRate;
    mWetSmoother.mStepsPerCall = 1;
    mWetSmoother.UpdateStep();
    mWetSmoother.SetInterpolationSteps(blockSize);
    for (SmootherLPF* smoother : {&mInputGainSmoother, &mOutputGainSmoother, &mRatioSmoother, &mThresholdSmoother})
        StepPerBlock(*smoother, sampleRate, blockSize);

    // 10 ms of lookahead and the spare slots.
    const int32_t size = 5 + static_cast<int32_t>(sampleRate * 0.010000001f);
    for (int c = 0; c < 2; ++c)
    {
        mAudioDelay[c].SetSize(size);
        mGainDelay[c].SetSize(size);
    }
}

void Compressor::DoResetState(bool)
{
    mInputGainSmoother.Reset(InputGainTarget());
    mOutputGainSmoother.Reset(OutputGainTarget());
    mRatioSmoother.Reset(Mapped(kRatio));
    mThresholdSmoother.Reset(Mapped(kThreshold));
    mWetSmoother.Reset(Mapped(kWet));
    SetParameter(kOutGainReduction, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        mAudioDelay[c].Reset();
        mGainDelay[c].Reset();
    }
}

bool Compressor::DoUpdateParameters(ProcessContext&)
{
    if (Changed(kConfStereo))
        mStereoOn = Mapped(kConfStereo) > 0.5f;
    if (Changed(kStereoMode))
    {
        mLinked = Normalized(kStereoMode) >= 0.5f;
        mDetectorCount = mLinked ? 1 : 2;
    }
    if (Changed(kKneeWidth))
    {
        mKneeWidth = Mapped(kKneeWidth);
        mHardKnee = mKneeWidth == 0.0f;
    }
    if (Changed(kRatioInfinite))
        mRatioInfinite = Normalized(kRatioInfinite) >= 0.5f;
    if (Changed(kMakeup))
        mMakeupOn = Normalized(kMakeup) >= 0.5f;
    if (Changed(kLookaheadEnable) || Changed(kLookaheadTimeMs))
    {
        if (Normalized(kLookaheadEnable) > 0.5f)
        {
            // Switching lookahead on while running restarts the delayed signal.
            if (!mFirstBlock && Changed(kLookaheadEnable))
                for (int c = 0; c < 2; ++c)
                {
                    mAudioDelay[c].Reset();
                    mGainDelay[c].Reset();
                }
            mLookaheadSamples = static_cast<int32_t>(Mapped(kLookaheadTimeMs) * mSampleRate * 0.001f);
        }
        else
        {
            mLookaheadSamples = 0;
        }
    }
    if (Changed(kInputGain))
        mInputGainSmoother.SetTarget(InputGainTarget());
    if (Changed(kOutputGain))
        mOutputGainSmoother.SetTarget(OutputGainTarget());

    mInputGain = mInputGainSmoother.Next();
    mOutputGain = mOutputGainSmoother.Next();

    if (Changed(kLevelMeasureSmoothAR))
        mLevelSmoothing = Normalized(kLevelMeasureSmoothAR) > 0.5f;
    if (Changed(kSideChain))
        mSideChainOn = Mapped(kSideChain) > 0.5f;
    if (Changed(kGRLimitEnable))
        mLimitOn = Mapped(kGRLimitEnable) > 0.5f;
    if (Changed(kGRLimit))
        mGainLimit = Mapped(kGRLimit);
    return true;
}

float Compressor::GainReduction(float level, float threshold, float slope) const
{
    const float excess = level - threshold;
    if (mHardKnee)
        return level > threshold ? slope * excess : 0.0f;
    const float width = mKneeWidth;
    if (std::fabs(2.0f * excess) <= width)
    {
        const float knee = width * 0.5f + excess;
        return (0.5f / width) * knee * (slope * knee);
    }
    return 2.0f * excess > width ? slope * excess : 0.0f;
}

void Compressor::DoProcess(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    const float* in0 = GetInputBuffer(context, 0);
    const float* in1 = GetInputBuffer(context, 1);
    float* out0 = context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr;
    float* out1 = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;
    if (in0 == nullptr || out0 == nullptr)
        return;
    const bool stereo = mStereoOn && in1 != nullptr && out1 != nullptr;
    // A side chain that is switched on but not connected reads as silence.
    const float* sideLeft = GetInputBuffer(context, kSideChainLeft);
    const float* sideRight = GetInputBuffer(context, kSideChainRight);
    const bool stereoSideChain = mSideChainOn && stereo && sideLeft != nullptr && sideRight != nullptr;
    const float* sideMono = sideLeft != nullptr ? sideLeft : sideRight;

    mWetSmoother.SetTarget(Modulated(kWet, context, kWetInput));
    mThresholdSmoother.SetTarget(Modulated(kThreshold, context, kThresholdInput));
    mRatioSmoother.SetTarget(Modulated(kRatio, context, kRatioInput));
    GainSmoother().SetReleaseTime(Modulated(kRelease, context, kReleaseInput), mSampleRate);
    mWetSmoother.Process(mWetBuffer, frames);

    const float ratio = mRatioSmoother.Next();
    const float inverseRatio = mRatioInfinite ? 0.0f : 1.0f / ratio;
    const float slope = 1.0f - inverseRatio;
    const float threshold = mThresholdSmoother.Next();
    const float width = mKneeWidth;
    if (mMakeupOn)
    {
        // 1/sqrt(2) of the reduction a 0 dB input would get.
        float exponent;
        if (std::fabs(threshold) >= width * 0.5f)
            exponent = threshold * -0.0353555f * slope;
        else
        {
            const float distance = width * 0.5f - threshold;
            exponent = (-0.01767775f / width) * (inverseRatio - 1.0f) * distance * distance;
        }
        mMakeupGain = std::pow(10.0f, exponent);
    }

    const uint32_t passes = stereo ? mDetectorCount : 1;
    const int32_t lookahead = mLookaheadSamples;
    const float inputGain = mInputGain;
    float totalGain = inputGain * mOutputGain;
    if (mMakeupOn)
        totalGain *= mMakeupGain;
    SmootherAR& gainSmoother = GainSmoother();
    SmootherAR& levelSmoother = LevelSmoother();
    float meter = 0.0f;

    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        const float* own = pass == 0 ? in0 : in1;
        float* out = pass == 0 ? out0 : out1;
        DelayLine& gainDelay = mGainDelay[pass];
        float lastGainDb = 0.0f;
        float lastGain = 1.0f;
        for (uint32_t k = 0; k < frames; ++k)
        {
            float x;
            if (mSideChainOn)
            {
                if (stereoSideChain)
                    x = std::max(std::fabs(sideRight[k]), std::fabs(sideLeft[k])) * inputGain;
                else
                    x = sideMono != nullptr ? std::fabs(inputGain * sideMono[k]) : 0.0f;
            }
            else if (mLinked && stereo)
                x = std::max(std::fabs(inputGain * in0[k]), std::fabs(inputGain * in1[k]));
            else
                x = std::fabs(inputGain * own[k]);

            if (mLevelSmoothing)
                x = levelSmoother.Step(x, pass);
            const float level = x >= 1e-7f ? 8.685889f * std::log(x) : -140.0f;
            const float reduction = GainReduction(level, threshold, slope);
            float gainDb = -gainSmoother.Step(reduction, pass);
            if (mLimitOn)
                gainDb = std::max(mGainLimit, gainDb);
            // A gain that holds (a settled or idle detector) needs no new power.
            if (gainDb != lastGainDb)
            {
                lastGainDb = gainDb;
                lastGain = DecibelsToLinear(gainDb);
            }
            const float w = lastGain;

            float applied = w;
            if (lookahead > 0)
            {
                gainDelay.Write(w);
                applied = gainDelay.Tap(lookahead + 1);
                // Ramp the coming reduction in over the samples still in the line.
                if (gainDelay.Tap(2) > w && lookahead >= 2)
                {
                    for (int32_t l = 2; l <= lookahead; ++l)
                    {
                        const float target =
                            (1.0f - static_cast<float>(l - 1) / static_cast<float>(lookahead)) * (w - applied) +
                            applied;
                        if (!(gainDelay.Tap(l) > target))
                            break;
                        gainDelay.SetTap(l, target);
                    }
                }
            }

            const float wet = mWetBuffer[k];
            const float gain = wet * (totalGain * applied) + (1.0f - wet);

            if (mLinked)
            {
                float d0 = in0[k];
                float d1 = stereo ? in1[k] : 0.0f;
                if (lookahead > 0)
                {
                    mAudioDelay[0].Write(d0);
                    d0 = mAudioDelay[0].Tap(lookahead + 1);
                    if (stereo)
                    {
                        mAudioDelay[1].Write(d1);
                        d1 = mAudioDelay[1].Tap(lookahead + 1);
                    }
                }
                out0[k] = gain * d0;
                if (stereo)
                    out1[k] = gain * d1;
            }
            else
            {
                float d = own[k];
                if (lookahead > 0)
                {
                    mAudioDelay[pass].Write(d);
                    d = mAudioDelay[pass].Tap(lookahead + 1);
                }
                out[k] = gain * d;
            }
        }
        meter = std::max(meter, gainSmoother.mState[pass]);
    }

    const float reading = ((3.465e-6f * meter - 5.11e-4f) * meter + 0.03486f) * meter;
    SetParameterMapped(kOutGainReduction, std::clamp(reading, 0.0f, 1.0f));
}

} // namespace Orvanta::dsp
