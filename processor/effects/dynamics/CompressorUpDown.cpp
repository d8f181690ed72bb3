#include "effects/dynamics/CompressorUpDown.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastApprox.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

const std::vector<std::string>& CompressorUpDownParameterNames()
{
    static const std::vector<std::string> names{
        "InputGain",      "OutputGain",      "AttackGR",        "ReleaseGR",      "EnvFollowerAttack",
        "EnvFollowerRelease", "ThresholdBelow", "ThresholdAbove", "RatioBelow",   "RatioAbove",
        "KneeWidth",      "StereoMode",      "RMS",             "Amount",         "Time",
        "OutInputLevelL", "OutInputLevelR",  "OutOutputLevelL", "OutOutputLevelR", "LinkedInputGains",
        "Attack",         "Release",         "BelowEnabled",
    };
    return names;
}

// The detector's time constants are scaled to their 10 % to 90 % rise time.
constexpr float kTimeScale = 0.10811f;

// Ratios above this act as infinite.
constexpr float kInfiniteRatio = 100.0f;

void SetSmootherRate(SmootherLPF& smoother, float sampleRate, uint32_t stepsPerCall)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = stepsPerCall;
    smoother.UpdateStep();
}

} // namespace

CompressorUpDown::CompressorUpDown(std::string name)
    : DynamicsModuleInterface(std::move(name), 5, 2, CompressorUpDownParameterNames())
{
    using namespace MappingTools;
    ConfigureOwnParameter(kInputGain, kLinearMapping, -24.0f, 24.0f, 0.0f);
    ConfigureOwnParameter(kOutputGain, kLinearMapping, -24.0f, 24.0f, 0.0f);
    for (uint32_t id : {kAttackGR, kReleaseGR, kEnvFollowerAttack, kEnvFollowerRelease})
        ConfigureOwnParameter(id, kExponentialMapping, 0.1f, 5000.0f, 10.0f);
    ConfigureOwnParameter(kThresholdBelow, kLinearMapping, -80.0f, 0.0f, 0.0f);
    ConfigureOwnParameter(kThresholdAbove, kLinearMapping, -80.0f, 0.0f, 0.0f);
    ConfigureOwnParameter(kRatioBelow, kExponentialMapping, 0.25f, 101.0f, 9.75f);
    ConfigureOwnParameter(kRatioAbove, kExponentialMapping, 0.75f, 101.0f, 9.75f);
    ConfigureOwnParameter(kKneeWidth, kLinearMapping, 0.0f, 30.0f, 0.0f);
    ConfigureSteppedParameter(kStereoMode, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kRms, 2, 0.0f, 1.0f);
    ConfigureOwnParameter(kAmount, kLinearMapping, 0.0f, 100.0f, 0.0f);
    ConfigureOwnParameter(kTime, kExponentialMapping, 10.0f, 1000.0f, 4.6f);
    for (uint32_t id : {kOutInputLevelL, kOutInputLevelR, kOutOutputLevelL, kOutOutputLevelR})
        ConfigureOwnParameter(id, kLinearMapping, -80.0f, 0.0f, 0.0f);
    ConfigureOwnParameter(kAttack, kExponentialMapping, 0.2f, 50.0f, 8.23f);
    ConfigureOwnParameter(kRelease, kExponentialMapping, 0.1f, 20.0f, 6.1f);

    SetParameterMapped(kInputGain, 0.0f);
    SetParameterMapped(kOutputGain, 0.0f);
    SetParameterMapped(kThresholdBelow, -60.0f);
    SetParameterMapped(kThresholdAbove, -20.0f);
    SetParameterMapped(kRatioBelow, 1.0f);
    SetParameterMapped(kRatioAbove, 1.0f);
    SetParameterMapped(kKneeWidth, 20.0f);
    SetParameterMapped(kRms, 1.0f);
    SetParameterMapped(kAmount, 100.0f);
    SetParameterMapped(kTime, 100.0f);

    KeySmoother().mTime = 0.001f;
    MeterSmoother().mTime = 0.01f;
    KeySmoother().SetSampleRate(48000.0f);
    MeterSmoother().SetSampleRate(48000.0f);
    mAmountSmoother.mTime = 0.05;
}

void CompressorUpDown::SetFloorPolynomial(float c0, float c1, float c2)
{
    mPolynomial[0] = c0;
    mPolynomial[1] = c1;
    mPolynomial[2] = c2;
}

float CompressorUpDown::TimeCoefficient(float milliseconds) const
{
    const float scaled = std::clamp(milliseconds, 0.1f, 5000.0f) * kTimeScale;
    return 1.0f - std::exp(-1.0f / (scaled * 0.001f * mSampleRate));
}

float CompressorUpDown::InputGainTarget()
{
    return FastDbToGain(Mapped(kAmount) * Mapped(kInputGain) * 0.01f);
}

float CompressorUpDown::OutputGainTarget(const ProcessContext& context)
{
    return FastDbToGain(Modulated(kOutputGain, context, kOutputGainInput) * Mapped(kAmount) * 0.01f);
}

void CompressorUpDown::DoSetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    AllocateScratchBuffers(blockSize, mScratch, mBuffers, kBufferCount);
    for (SmootherLPF* smoother : {&mInputGainSmoother, &mRatioBelowSmoother, &mRatioAboveSmoother,
                                  &mThresholdBelowSmoother, &mThresholdAboveSmoother})
        SetSmootherRate(*smoother, sampleRate, blockSize);
    SetSmootherRate(mOutputGainSmoother, sampleRate, 1);
    SetSmootherRate(mAmountSmoother, sampleRate, 1);
    mAmountSmoother.SetInterpolationSteps(blockSize);
    // The gate opens over 30 ms and closes over 10 ms, scaled like the other times.
    GateSmoother().mAttackCoefficient = 1.0f - std::exp(-308.3279f / sampleRate);
    GateSmoother().mReleaseCoefficient = 1.0f - std::exp(-924.98376f / sampleRate);
}

void CompressorUpDown::DoResetState(bool)
{
    mInputGainSmoother.Reset(InputGainTarget());
    mRatioBelowSmoother.Reset(Mapped(kRatioBelow));
    mRatioAboveSmoother.Reset(Mapped(kRatioAbove));
    mThresholdBelowSmoother.Reset(Mapped(kThresholdBelow));
    mThresholdAboveSmoother.Reset(Mapped(kThresholdAbove));
    mAmountSmoother.Reset(Mapped(kAmount));
    for (uint32_t id : {kOutInputLevelL, kOutInputLevelR, kOutOutputLevelL, kOutOutputLevelR})
        SetParameter(id, 0.0f);
}

bool CompressorUpDown::DoUpdateParameters(ProcessContext& context)
{
    if (mFirstBlock)
    {
        const float decibels = Modulated(kOutputGain, context, kOutputGainInput) * Mapped(kAmount) * 0.01f;
        mOutputGainSmoother.Reset(std::pow(10.0f, decibels / 20.0f));
    }
    if (Changed(kBelowEnabled))
        mBelowEnabled = Mapped(kBelowEnabled);
    if (Changed(kLinkedInputGains))
        mLinkedInputGains = Mapped(kLinkedInputGains) > 0.5f;

    const bool time = Changed(kTime);
    const bool attack = time || Changed(kAttack);
    const bool release = time || Changed(kRelease);
    const float timeScale = Mapped(kTime) * 0.01f;
    if (attack || Changed(kAttackGR))
        GainSmoother().mAttackCoefficient = TimeCoefficient(timeScale * Mapped(kAttackGR) * Mapped(kAttack));
    if (release || Changed(kReleaseGR))
        GainSmoother().mReleaseCoefficient = TimeCoefficient(timeScale * Mapped(kReleaseGR) * Mapped(kRelease));
    if (attack || Changed(kEnvFollowerAttack))
        EnvelopeSmoother().mAttackCoefficient =
            TimeCoefficient(timeScale * Mapped(kEnvFollowerAttack) * Mapped(kAttack));
    if (release || Changed(kEnvFollowerRelease))
        EnvelopeSmoother().mReleaseCoefficient =
            TimeCoefficient(timeScale * Mapped(kEnvFollowerRelease) * Mapped(kRelease));

    if (Changed(kThresholdBelow))
        mThresholdBelowSmoother.SetTarget(Mapped(kThresholdBelow));
    if (Changed(kThresholdAbove))
        mThresholdAboveSmoother.SetTarget(Mapped(kThresholdAbove));
    if (Changed(kRatioBelow))
        mRatioBelowSmoother.SetTarget(Mapped(kRatioBelow));
    if (Changed(kRatioAbove))
        mRatioAboveSmoother.SetTarget(Mapped(kRatioAbove));
    if (Changed(kAmount))
    {
        if (mFirstBlock)
            mAmountSmoother.Reset(Mapped(kAmount));
        else
            mAmountSmoother.SetTarget(Mapped(kAmount));
    }
    if (Changed(kStereoMode))
        mLinked = Normalized(kStereoMode) >= 0.5f;
    if (Changed(kRms))
    {
        mRms = Normalized(kRms) >= 0.5f;
        EnvelopeSmoother().ClearState();
    }
    if (Changed(kKneeWidth))
    {
        mKneeWidth = Mapped(kKneeWidth);
        mHardKnee = mKneeWidth == 0.0f;
    }
    if (Changed(kInputGain) || (Changed(kAmount) && !mLinkedInputGains))
        mInputGainSmoother.SetTarget(InputGainTarget());
    mOutputGainSmoother.SetTarget(OutputGainTarget(context));
    return true;
}

void CompressorUpDown::DoProcess(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    const float* in[2] = {GetInputBuffer(context, 0), GetInputBuffer(context, 1)};
    float* out[2] = {context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr,
                     context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr};
    if (in[0] == nullptr || out[0] == nullptr)
        return;
    const uint32_t channels = in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    mChannelCount = channels;

    const float inputGain = mInputGainSmoother.Next();
    float* outputGain = mBuffers[kOutputGainBuffer];
    mOutputGainSmoother.Process(outputGain, frames);

    // The gained signal and key of each channel; a missing key is the signal itself.
    float* gained[2] = {mBuffers[kGained0], mBuffers[kGained1]};
    float* key[2] = {mBuffers[kGained2], mBuffers[kGained3]};
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* keyInput = GetInputBuffer(context, kKeyLeft + c);
        for (uint32_t i = 0; i < frames; ++i)
        {
            gained[c][i] = inputGain * in[c][i];
            key[c][i] = inputGain * (keyInput != nullptr ? keyInput[i] : in[c][i]);
        }
    }

    const float ratioBelow = mRatioBelowSmoother.Next();
    const float ratioAbove = mRatioAboveSmoother.Next();
    const float thresholdBelow = mThresholdBelowSmoother.Next();
    const float thresholdAbove = mThresholdAboveSmoother.Next();
    const float inverseBelow = ratioBelow > kInfiniteRatio ? 0.0f : 1.0f / ratioBelow;
    const float inverseAbove = ratioAbove > kInfiniteRatio ? 0.0f : 1.0f / ratioAbove;
    float* amount = mBuffers[kAmountBuffer];
    mAmountSmoother.Process(amount, frames);

    const bool linkedStereo = mLinked && channels == 2;
    const uint32_t passes = channels == 1 || mLinked ? 1 : 2;
    const float width = mKneeWidth;
    const float halfWidth = width * 0.5f;
    const bool gateUpward = mRms && ratioBelow > 1.0f;
    SmootherFixed& meter = MeterSmoother();
    SmootherFixed& keySmoother = KeySmoother();
    SmootherAR& envelope = EnvelopeSmoother();
    SmootherAR& gate = GateSmoother();
    SmootherAR& gainSmoother = GainSmoother();

    for (uint32_t p = 0; p < passes; ++p)
    {
        for (uint32_t k = 0; k < frames; ++k)
        {
            float detector;
            float keyLevel;
            if (linkedStereo)
            {
                keyLevel = std::max(key[0][k] * key[0][k], key[1][k] * key[1][k]);
                detector = mRms ? std::max(gained[0][k] * gained[0][k], gained[1][k] * gained[1][k])
                                : std::max(std::fabs(gained[0][k]), std::fabs(gained[1][k]));
            }
            else
            {
                keyLevel = key[p][k] * key[p][k];
                detector = mRms ? gained[p][k] * gained[p][k] : std::fabs(gained[p][k]);
            }
            meter.Step(detector, p);
            detector = envelope.Step(detector, p);
            keyLevel = keySmoother.Step(keyLevel, p);

            const float a = amount[k] * 0.01f * mBelowEnabled;
            const float belowSlope = inverseBelow * a + (1.0f - a);
            if (mRms)
                detector = std::sqrt(detector);
            const float floor = std::max(-100.0f, thresholdBelow + mPolynomial[0] + mPolynomial[1] * belowSlope +
                                                      mPolynomial[2] * belowSlope * belowSlope);
            const float x = std::max(FastLevelToDecibels(detector + 1e-10f), floor);
            const float keyDb = FastLevelToDecibels(std::sqrt(keyLevel) + 1e-10f);
            const float open = gate.Step(keyDb < floor - 20.0f ? 0.0f : 1.0f, p);

            const float t = amount[k] * 0.01f;
            const float aboveSlope = inverseAbove * t + (1.0f - t);
            float below;
            float above;
            if (mHardKnee)
            {
                below = x < thresholdBelow ? (belowSlope - 1.0f) * (x - thresholdBelow) : 0.0f;
                above = x > thresholdAbove ? (x - thresholdAbove) * (aboveSlope - 1.0f) : 0.0f;
            }
            else
            {
                const float d = x - thresholdBelow;
                if (std::fabs(2.0f * d) <= width)
                    below = (belowSlope - 1.0f) * (d - halfWidth) * ((d - halfWidth) * -0.5f) / width;
                else
                    below = 2.0f * d >= -width ? 0.0f : (belowSlope - 1.0f) * d;
                const float e = x - thresholdAbove;
                if (std::fabs(2.0f * e) <= width)
                    above = (aboveSlope - 1.0f) * (e + halfWidth) * ((e + halfWidth) * 0.5f) / width;
                else
                    above = 2.0f * e > width ? (aboveSlope - 1.0f) * e : 0.0f;
            }
            // Upward gain needs the key within 20 dB of the floor.
            if (gateUpward)
                below *= open;

            const float target = below + above;
            float& state = gainSmoother.mState[p];
            const float coefficient =
                std::fabs(target) > std::fabs(state) ? gainSmoother.mAttackCoefficient : gainSmoother.mReleaseCoefficient;
            state += (target - state) * coefficient;

            const float gain = FastDbToGain(state) * outputGain[k] * inputGain;
            if (linkedStereo)
            {
                out[0][k] = gain;
                out[1][k] = gain;
            }
            else
            {
                out[p][k] = gain;
            }
        }
    }

    // Meters; a single pass (mono or linked) shows on both sides.
    float inputLevel[2];
    float outputLevel[2];
    for (uint32_t p = 0; p < 2; ++p)
    {
        const uint32_t source = p < passes ? p : 0;
        const float m = meter.mState[source];
        inputLevel[p] = 6.0206003f * FastLog2(mRms ? std::sqrt(m) + 1e-10f : m + 1e-10f);
        outputLevel[p] = inputLevel[p] + gainSmoother.mState[source];
    }
    SetParameterMapped(kOutInputLevelL, std::clamp(inputLevel[0], -80.0f, 0.0f));
    SetParameterMapped(kOutInputLevelR, std::clamp(inputLevel[1], -80.0f, 0.0f));
    SetParameterMapped(kOutOutputLevelL, std::clamp(outputLevel[0], -80.0f, 0.0f));
    SetParameterMapped(kOutOutputLevelR, std::clamp(outputLevel[1], -80.0f, 0.0f));
}

} // namespace Orvanta::dsp
