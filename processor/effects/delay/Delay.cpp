#include "effects/delay/Delay.h"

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

// The longest time the lines hold for a synced value.
constexpr float kLongestSyncedSeconds = 4.0f;
constexpr float kShortestSyncedSeconds = 0.0001f;
// sin(w) / (2 Q) for Q = 0.70711.
constexpr float kHalfInverseQ = 0.70710355f;

std::vector<ModuleParam> MakeParameters()
{
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const auto exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    std::vector<ModuleParam> parameters;
    parameters.reserve(Delay::kParameterCount);
    parameters.emplace_back("DelayTimeMs", exponential, 2.0f, 2000.0f, 3.0f);
    parameters.emplace_back("Feedback", linear, 0.0f, 1.0f, 1.0f);
    parameters.emplace_back("Wet", linear, 0.0f, 1.0f, 1.0f);
    parameters.emplace_back("HPFreq", exponential, 20.0f, 10000.0f, 6.0f);
    parameters.emplace_back("LPFreq", exponential, 250.0f, 20000.0f, 6.0f);
    parameters.emplace_back("StereoWidth", linear, 0.0f, 0.2f, 1.0f);
    parameters.emplace_back("StereoWidthPP", linear, 0.0f, 1.0f, 1.0f);
    parameters.emplace_back("StereoMode", 2u, 0.0f, 1.0f);
    parameters.emplace_back("MidiSync", 2u, 0.0f, 1.0f);
    parameters.emplace_back("RateSyncedType", 3u, 0.0f, 1.0f);
    parameters.emplace_back("DelayTimeSynced", static_cast<uint32_t>(SyncDivisions.size()), 0.0f, 1.0f);
    parameters.emplace_back("DelayFineMs", static_cast<int32_t>(MappingTools::kBipolarPolynomialMapping), -50.0f,
                            50.0f, 3.0f);
    parameters.emplace_back("VibratoMaxAmount", linear, 0.0f, 100.0f, 1.0f);
    return parameters;
}

bool IsActiveInput(const ProcessContext& context, uint32_t input)
{
    return IsActiveModulation(GetInputBuffer(context, input));
}

} // namespace

Delay::Delay(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, MakeParameters())
{
    SetParameterMapped(kDelayFineMs, 0.0f);
    SetParameterMapped(kVibratoMaxAmount, 100.0f);
}

float Delay::SyncedSeconds(float index, float tempo, int32_t noteType)
{
    const float factor = noteType == kTriplet ? 2.0f / 3.0f : noteType == kDotted ? 1.5f : 1.0f;
    const auto last = static_cast<float>(SyncDivisions.size() - 1);
    auto i = static_cast<size_t>(std::clamp(std::trunc(index), 0.0f, last));
    auto seconds = [&](size_t entry) { return SyncDivisions[entry] * 4.0f * 60.0f / tempo * factor; };
    float t = seconds(i);
    if (t > kLongestSyncedSeconds)
    {
        t = kLongestSyncedSeconds;
        while (i > 0)
        {
            --i;
            if (seconds(i) < kLongestSyncedSeconds)
            {
                t = seconds(i);
                break;
            }
        }
    }
    return t > kShortestSyncedSeconds ? t : kShortestSyncedSeconds;
}

void Delay::SetUpSmoother(SmootherLPF& smoother, uint32_t stepsPerCall)
{
    smoother.mSampleRate = mSampleRate;
    smoother.mStepsPerCall = stepsPerCall;
    smoother.UpdateStep();
}

void Delay::SetUpSlewLimiter(SmootherSRL& limiter, uint32_t parameter, uint32_t blockSize)
{
    limiter.mSampleRate = mSampleRate;
    limiter.mStepsPerCall = blockSize;
    limiter.mRange = mParameters[parameter].mMax - mParameters[parameter].mMin;
    limiter.UpdateStep();
}

void Delay::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mSamplesPerMs = sampleRate * 0.001f;
    mInvSampleRate = 1.0f / sampleRate;
    mBlockSize = blockSize;
    mLargestWidth = mParameters[kStereoWidth].mMax;

    const int32_t largest = static_cast<int32_t>(std::max(mParameters[kDelayTimeMs].mMax, 4000.0f) * mSamplesPerMs);
    mLargestDelay = static_cast<float>(largest);
    mLeftLine.SetSize(largest + 5);
    mRightLine.SetSize(static_cast<int32_t>((1.0f + mLargestWidth) * mLargestDelay) + 5);
    mSmallestDelay =
        static_cast<float>(std::max(static_cast<int32_t>(mParameters[kDelayTimeMs].mMin * mSamplesPerMs), 2));

    SetUpSmoother(mDelaySmoother, 1);
    SetUpSmoother(mWidthSmoother, 1);
    for (SmootherInterpLPF* smoother : {&mWetSmoother, &mPingPongWidthSmoother})
    {
        smoother->mTime = 0.002;
        SetUpSmoother(*smoother, 1);
        smoother->SetInterpolationSteps(blockSize);
    }
    SetUpSlewLimiter(mHighPassSmoother, kHPFreq, blockSize);
    SetUpSlewLimiter(mLowPassSmoother, kLPFreq, blockSize);

    float* arrays[9];
    AllocateScratchBuffers(blockSize, mScratch, arrays, 9);
    mWetGain = arrays[0];
    mDryGain = arrays[1];
    mDelaySamples = arrays[2];
    mWidth = arrays[3];
    mPingPongWidth = arrays[4];
    mRead[0] = arrays[5];
    mRead[1] = arrays[6];
    mWrite[0] = arrays[7];
    mWrite[1] = arrays[8];
    UpdateHighPass();
    UpdateLowPass();
}

void Delay::ResetState(bool)
{
    mLeftLine.Reset();
    mRightLine.Reset();
    mWidthSmoother.Reset(GetParameterMapped(kStereoWidth));
    mWetSmoother.Reset(2.0f * GetParameterMapped(kWet));
    mHighPassCutoff = GetParameterMapped(kHPFreq);
    mLowPassCutoff = GetParameterMapped(kLPFreq);
    mHighPassSmoother.Reset(mHighPassCutoff);
    mLowPassSmoother.Reset(mLowPassCutoff);
    UpdateHighPass();
    UpdateLowPass();
    for (Biquad<float>* filter : {&mLowPassLeft, &mLowPassRight, &mHighPassLeft, &mHighPassRight})
        filter->mHistory.Clear();
}

void Delay::UpdateHighPass()
{
    const float omega = 2.0f * std::numbers::pi_v<float> * mHighPassCutoff * mInvSampleRate;
    mHighPassLeft.mCoefficients = CookbookHighPass(omega, std::sin(omega) * kHalfInverseQ);
    mHighPassRight.mCoefficients = mHighPassLeft.mCoefficients;
}

void Delay::UpdateLowPass()
{
    const float omega = 2.0f * std::numbers::pi_v<float> * mLowPassCutoff * mInvSampleRate;
    mLowPassLeft.mCoefficients = CookbookLowPass(omega, std::sin(omega) * kHalfInverseQ);
    mLowPassRight.mCoefficients = mLowPassLeft.mCoefficients;
}

float Delay::PlainDelaySamples()
{
    const float samples = mSynced
                              ? SyncedSeconds(GetParameterMapped(kDelayTimeSynced), mTempo, mNoteType) * mSampleRate
                              : GetParameterMapped(kDelayTimeMs) * mSamplesPerMs;
    return std::clamp(samples, mSmallestDelay, mLargestDelay);
}

bool Delay::UpdateParameters(ProcessContext& context)
{
    if (context.mNumFrames > mBlockSize || mWetGain == nullptr)
        return false;
    const bool allChanged = std::all_of(mChanged.begin(), mChanged.end(), [](uint8_t c) { return c != 0; });
    mTempo = context.mTempo;
    if (IsParameterChanged(kStereoMode))
        mStereo = GetParameterMapped(kStereoMode) < 0.5f;
    if (IsParameterChanged(kHPFreq))
    {
        mHighPassCutoff = GetParameterMapped(kHPFreq);
        UpdateHighPass();
    }
    if (IsParameterChanged(kLPFreq))
    {
        mLowPassCutoff = GetParameterMapped(kLPFreq);
        UpdateLowPass();
    }
    if (IsParameterChanged(kMidiSync))
        mSynced = GetParameterMapped(kMidiSync) >= 0.5f;
    if (IsParameterChanged(kRateSyncedType))
        mNoteType = static_cast<int32_t>(GetParameterMapped(kRateSyncedType));
    if (IsParameterChanged(kVibratoMaxAmount))
        mVibratoMaxAmount = GetParameterMapped(kVibratoMaxAmount);
    if (allChanged)
        mDelaySmoother.Reset(PlainDelaySamples());
    return true;
}

void Delay::Step(Biquad<float>& highPassLeft, Biquad<float>& lowPassLeft, Biquad<float>& highPassRight,
                 Biquad<float>& lowPassRight, bool stereo, float feedback, float pingPongWidth, float l, float r,
                 float leftRead, float rightRead, float& toLeft, float& toRight, float& v, float& x)
{
    v = lowPassLeft.Process(highPassLeft.Process(leftRead));
    x = lowPassRight.Process(highPassRight.Process(rightRead));
    if (stereo)
    {
        toLeft = v * feedback + l;
        toRight = x * feedback + r;
        return;
    }
    toRight = v;
    toLeft = (l + r) * 0.5f + rightRead * feedback;
    const float p = pingPongWidth;
    const float centre = (v + rightRead) * (1.0f - p) * 0.5f;
    v = p * v + centre;
    x = p * rightRead + centre;
}

bool Delay::Process(ProcessContext& context)
{
    const float* inLeft = GetInputBuffer(context, 0);
    const float* inRight = GetInputBuffer(context, 1);
    float* outLeft = context.mNumOutputs > 0 && context.mOutputs ? context.mOutputs[0] : nullptr;
    float* outRight = context.mNumOutputs > 1 && context.mOutputs ? context.mOutputs[1] : nullptr;
    if (inLeft == nullptr || outLeft == nullptr)
        return true;
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);

    float delay = mSynced ? SyncedSeconds(mParameters[kDelayTimeSynced].GetModulatedValue(context, kTimeInput), mTempo,
                                          mNoteType) *
                                mSampleRate
                          : mParameters[kDelayTimeMs].GetModulatedValue(context, kTimeInput) * mSamplesPerMs;
    delay += mParameters[kDelayFineMs].GetModulatedValue(context, kFineInput) * mSamplesPerMs;
    const float* vibrato = GetInputBuffer(context, kVibratoInput);
    if (IsActiveModulation(vibrato))
        delay += mSamplesPerMs * mVibratoMaxAmount * vibrato[0];
    mDelaySmoother.SetTarget(std::clamp(delay, mSmallestDelay, mLargestDelay));
    bool interpolate = mDelaySmoother.IsMoving();
    mDelaySmoother.Process(mDelaySamples, n);

    if (mStereo)
    {
        mWidthSmoother.SetTarget(mParameters[kStereoWidth].GetModulatedValue(context, kWidthInput));
        interpolate = interpolate || mWidthSmoother.IsMoving() || IsActiveInput(context, kWidthInput);
        mWidthSmoother.Process(mWidth, n);
    }
    else
    {
        std::fill(mWidth, mWidth + n, 0.0f);
        mPingPongWidthSmoother.SetTarget(mParameters[kStereoWidthPP].GetModulatedValue(context, kWidthInput));
        mPingPongWidthSmoother.Process(mPingPongWidth, n);
    }
    interpolate = interpolate || IsActiveInput(context, kTimeInput) || IsActiveModulation(vibrato);

    mWetSmoother.SetTarget(2.0f * mParameters[kWet].GetModulatedValue(context, kWetInput));
    mWetSmoother.Process(mWetGain, n);
    for (uint32_t j = 0; j < n; ++j)
    {
        const float w = mWetGain[j];
        mWetGain[j] = std::clamp(w, 0.0f, 1.0f);
        mDryGain[j] = std::clamp(2.0f - w, 0.0f, 1.0f);
    }

    mFeedback = mParameters[kFeedback].GetModulatedValue(context, kFeedbackInput);
    mHighPassSmoother.SetTarget(mParameters[kHPFreq].GetModulatedValue(context, kHPFreqInput));
    if (const float cutoff = mHighPassSmoother.Next(); cutoff != mHighPassCutoff)
    {
        mHighPassCutoff = cutoff;
        UpdateHighPass();
    }
    mLowPassSmoother.SetTarget(mParameters[kLPFreq].GetModulatedValue(context, kLPFreqInput));
    if (const float cutoff = mLowPassSmoother.Next(); cutoff != mLowPassCutoff)
    {
        mLowPassCutoff = cutoff;
        UpdateLowPass();
    }

    if (!interpolate && RunSettledBlock(inLeft, inRight, outLeft, outRight, n))
        return true;

    auto read = [interpolate](const DelayLine& line, float samples) {
        const auto whole = static_cast<int32_t>(samples);
        return interpolate ? line.ReadSpline5(whole, samples - static_cast<float>(whole)) : line.Tap(whole);
    };
    for (uint32_t j = 0; j < n; ++j)
    {
        const float l = inLeft[j];
        const float r = inRight != nullptr ? inRight[j] : 0.0f;
        const float t = mDelaySamples[j];
        const float leftRead = read(mLeftLine, t);
        const float rightRead = read(mRightLine, (1.0f + mWidth[j]) * t);
        float toLeft = 0.0f;
        float toRight = 0.0f;
        float v = 0.0f;
        float x = 0.0f;
        Step(mHighPassLeft, mLowPassLeft, mHighPassRight, mLowPassRight, mStereo, mFeedback, mPingPongWidth[j], l, r,
             leftRead, rightRead, toLeft, toRight, v, x);
        mRightLine.Write(toRight);
        mLeftLine.Write(toLeft);
        outLeft[j] = v * mWetGain[j] + l * mDryGain[j];
        if (outRight != nullptr)
            outRight[j] = x * mWetGain[j] + r * mDryGain[j];
    }
    return true;
}

bool Delay::RunSettledBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t n)
{
    // Whole-sample reads at lengths that hold over the block and reach back
    // before it: all reads first, then the block's writes.
    const auto leftWhole = static_cast<int32_t>(mDelaySamples[0]);
    const auto rightWhole = static_cast<int32_t>((1.0f + mWidth[0]) * mDelaySamples[0]);
    if (n == 0 || leftWhole < static_cast<int32_t>(n) || rightWhole < static_cast<int32_t>(n) ||
        leftWhole > mLeftLine.GetSize() || rightWhole > mRightLine.GetSize())
        return false;
    for (uint32_t j = 1; j < n; ++j)
        if (static_cast<int32_t>(mDelaySamples[j]) != leftWhole ||
            static_cast<int32_t>((1.0f + mWidth[j]) * mDelaySamples[j]) != rightWhole)
            return false;

    mLeftLine.ReadBlock(leftWhole, static_cast<int32_t>(n), mRead[0]);
    mRightLine.ReadBlock(rightWhole, static_cast<int32_t>(n), mRead[1]);
    // Local filters and constants stay in registers through the loop.
    Biquad<float> lowPassLeft = mLowPassLeft;
    Biquad<float> lowPassRight = mLowPassRight;
    Biquad<float> highPassLeft = mHighPassLeft;
    Biquad<float> highPassRight = mHighPassRight;
    const float feedback = mFeedback;
    const bool stereo = mStereo;
    for (uint32_t j = 0; j < n; ++j)
    {
        const float l = inLeft[j];
        const float r = inRight != nullptr ? inRight[j] : 0.0f;
        const float leftRead = mRead[0][j];
        const float rightRead = mRead[1][j];
        float v = 0.0f;
        float x = 0.0f;
        Step(highPassLeft, lowPassLeft, highPassRight, lowPassRight, stereo, feedback, mPingPongWidth[j], l, r,
             leftRead, rightRead, mWrite[0][j], mWrite[1][j], v, x);
        outLeft[j] = v * mWetGain[j] + l * mDryGain[j];
        if (outRight != nullptr)
            outRight[j] = x * mWetGain[j] + r * mDryGain[j];
    }
    mLowPassLeft = lowPassLeft;
    mLowPassRight = lowPassRight;
    mHighPassLeft = highPassLeft;
    mHighPassRight = highPassRight;
    mLeftLine.WriteBlock(mWrite[0], static_cast<int32_t>(n));
    mRightLine.WriteBlock(mWrite[1], static_cast<int32_t>(n));
    return true;
}

} // namespace Orvanta::dsp
