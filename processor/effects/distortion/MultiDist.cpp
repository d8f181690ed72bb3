#include "effects/distortion/MultiDist.h"

#include "dsp/DecibelsToGainBlock.h"
#include "dsp/ScratchBuffers.h"
#include "effects/distortion/DistortionCompensation.h"
#include "effects/distortion/DistortionCurves.h"
#include "simd/Block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr int32_t kLinear = 1;
constexpr uint32_t kDriveModulationInput = 2;
constexpr uint32_t kFeedbackReturnInput = 3;
constexpr uint32_t kFeedbackSendOutput = 2;
constexpr double kSmoothingTime = 0.002;

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(MultiDist::kParameterCount);
    parameters.emplace_back("Stereo", 2u, 0.0f, 1.0f);
    parameters.emplace_back("DistType", kDistortionCurveCount, 0.0f, 1.0f);
    parameters.emplace_back("Drive", kLinear, 0.0f, 60.0f, 0.0f);
    parameters.emplace_back("OutputGain", kLinear, -24.0f, 3.0f, 0.0f);
    parameters.emplace_back("AutoComp", 2u, 0.0f, 1.0f);
    parameters.emplace_back("ConfFeedbackOn", 2u, 0.0f, 1.0f);
    parameters.emplace_back("ConfGainStagingIn", kLinear, -60.0f, 60.0f, 0.0f);
    parameters.emplace_back("ConfGainStagingOut", kLinear, -60.0f, 60.0f, 0.0f);
    parameters.emplace_back("ConfAntiAl", 2u, 0.0f, 1.0f);
    parameters.emplace_back("ConfUpsamp", 2u, 0.0f, 1.0f);
    return parameters;
}

float DecibelsToLinear(float decibels)
{
    return static_cast<float>(std::pow(10.0, decibels * 0.05));
}

} // namespace

float MultiDist::LinearCache::ToLinear(float decibels)
{
    if (!(decibels == mDecibels))
    {
        mDecibels = decibels;
        mLinear = DecibelsToLinear(decibels);
    }
    return mLinear;
}

namespace
{

void PrepareSmoother(SmootherInterpLPF& smoother, float sampleRate, uint32_t blockSize)
{
    smoother.mTime = kSmoothingTime;
    smoother.mStepsPerCall = 1;
    smoother.mSampleRate = sampleRate;
    smoother.UpdateStep();
    smoother.SetInterpolationSteps(blockSize);
}

float* OutputBuffer(const ProcessContext& context, uint32_t index)
{
    return index < context.mNumOutputs && context.mOutputs != nullptr ? context.mOutputs[index] : nullptr;
}

// out[k] = a[k] * b[k]; out may be a.
void MultiplyInto(float* out, const float* a, const float* b, uint32_t count)
{
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
        simd::StoreFloat4(out + k, simd::LoadFloat4(a + k) * simd::LoadFloat4(b + k));
    for (; k < count; ++k)
        out[k] = a[k] * b[k];
}

// out[k] *= a[k] * b[k]
void MultiplyByProduct(float* out, const float* a, const float* b, uint32_t count)
{
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
        simd::StoreFloat4(out + k, simd::LoadFloat4(out + k) * (simd::LoadFloat4(a + k) * simd::LoadFloat4(b + k)));
    for (; k < count; ++k)
        out[k] *= a[k] * b[k];
}

// True when every sample is +0 (bit pattern 0).
bool IsPositiveZero(const float* samples, uint32_t count)
{
    simd::native_int4 lanes = {0, 0, 0, 0};
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
        lanes |= std::bit_cast<simd::native_int4>(simd::LoadFloat4(samples + k));
    uint32_t bits = static_cast<uint32_t>(lanes[0] | lanes[1] | lanes[2] | lanes[3]);
    for (; k < count; ++k)
        bits |= std::bit_cast<uint32_t>(samples[k]);
    return bits == 0;
}

} // namespace

MultiDist::MultiDist(std::string name)
    : UnitModule(std::move(name), 5, 4, MakeParameters())
{
    // Until an owner restricts them, positions are curve numbers.
    for (uint32_t curve = 0; curve < kDistortionCurveCount; ++curve)
    {
        mCurves.push_back(curve);
        mCurvePositions[curve] = static_cast<float>(curve);
    }
    mParameters[kStereo].StoreNormalized(1.0f);
    mParameters[kAutoComp].StoreNormalized(1.0f);
    mParameters[kConfFeedbackOn].StoreNormalized(0.0f);
    mParameters[kConfAntiAl].StoreNormalized(0.0f);
    mParameters[kConfUpsamp].StoreNormalized(1.0f);
    mParameters[kDistType].StoreMapped(1.0f);
    mParameters[kDrive].StoreMapped(0.0f);
    mParameters[kOutputGain].StoreMapped(0.0f);
    mParameters[kConfGainStagingIn].StoreMapped(0.0f);
    mParameters[kConfGainStagingOut].StoreMapped(0.0f);
    mDriveSmoother.mTime = kSmoothingTime;
    mOutputGainSmoother.mTime = kSmoothingTime;
}

void MultiDist::SetAvailableTypes(const std::vector<uint32_t>& curves)
{
    if (curves.empty())
        return;
    mCurves = curves;
    ConfigureSteppedParameter(kDistType, static_cast<uint32_t>(mCurves.size()), 0.0f, 1.0f);
    mCurvePositions.fill(-1.0f);
    for (size_t position = 0; position < mCurves.size(); ++position)
        if (mCurves[position] < kDistortionCurveCount)
            mCurvePositions[mCurves[position]] = static_cast<float>(position);
}

uint32_t MultiDist::CurveAtPosition(float position) const
{
    const size_t last = mCurves.size() - 1;
    const size_t index = position > 0.0f ? std::min(static_cast<size_t>(position), last) : 0;
    return mCurves[index];
}

void MultiDist::RecomputeAntiderivatives()
{
    for (size_t channel = 0; channel < 2; ++channel)
        mLastAntiderivative[channel] = ShapeAntiderivative(mLastInput[channel], mCurve);
}

void MultiDist::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mBlockLength = blockSize > 0 ? RoundUpToFour(blockSize) : 0;
    mScratch.assign(7u * static_cast<size_t>(mBlockLength), 0.0f);
    PrepareSmoother(mDriveSmoother, sampleRate, blockSize);
    PrepareSmoother(mOutputGainSmoother, sampleRate, blockSize);
}

void MultiDist::ResetState(bool)
{
    for (Oversampler& oversampler : mOversamplers)
        oversampler.Reset();
    mOutputGainSmoother.Reset(
        DecibelsToLinear(GetParameterMapped(kOutputGain) + GetParameterMapped(kConfGainStagingOut)));
    mLastInput.fill(0.0f);
    mLastAntiderivative.fill(0.0f);
}

bool MultiDist::UpdateParameters(ProcessContext& context)
{
    if (mFirstBlock)
    {
        mOutputGainSmoother.Reset(
            DecibelsToLinear(GetParameterMapped(kConfGainStagingOut) + GetParameterMapped(kOutputGain)));
        const float drive = mParameters[kDrive].GetModulatedValue(context, kDriveModulationInput) +
                            GetParameterMapped(kConfGainStagingIn);
        mDriveSmoother.Reset(drive);
        const uint32_t curve = CurveAtPosition(GetParameterMapped(kDistType));
        mCompensationGain = DecibelsToLinear(CompensationDb(drive, curve));
        if (mAntiAliasing)
            RecomputeAntiderivatives();
    }
    if (IsParameterChanged(kConfFeedbackOn))
        mFeedback = GetParameterNormalized(kConfFeedbackOn) > 0.5f;
    if (IsParameterChanged(kConfGainStagingIn))
        mGainStagingIn = GetParameterMapped(kConfGainStagingIn);
    if (IsParameterChanged(kConfGainStagingOut))
        mGainStagingOut = GetParameterMapped(kConfGainStagingOut);
    if (IsParameterChanged(kStereo))
        mChannelCount = GetParameterNormalized(kStereo) >= 0.5f ? 2 : 1;
    if (IsParameterChanged(kConfAntiAl))
        mAntiAliasing = GetParameterMapped(kConfAntiAl) > 0.5f;
    if (IsParameterChanged(kConfUpsamp))
        mOversampling = GetParameterMapped(kConfUpsamp) > 0.5f;
    if (IsParameterChanged(kDistType))
    {
        mCurve = CurveAtPosition(GetParameterMapped(kDistType));
        if (mAntiAliasing)
            RecomputeAntiderivatives();
    }

    const uint32_t frames = context.mNumFrames;
    const bool fits = frames <= mBlockSize;
    float* const driveDb = mScratch.data();
    float* const outputGain = driveDb + 2 * static_cast<size_t>(mBlockLength);

    mDriveSmoother.SetTarget(mParameters[kDrive].GetModulatedValue(context, kDriveModulationInput) + mGainStagingIn);
    if (fits)
        mDriveSmoother.Process(driveDb, frames);
    mOutputGainSmoother.SetTarget(mOutputGainTarget.ToLinear(GetParameterMapped(kOutputGain) + mGainStagingOut));
    if (fits)
        mOutputGainSmoother.Process(outputGain, frames);

    if (IsParameterChanged(kAutoComp))
        mCompensation = GetParameterNormalized(kAutoComp) > 0.5f;
    return true;
}

bool MultiDist::Process(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames == 0 || frames > mBlockSize)
        return false;

    float* const driveDb = mScratch.data();
    float* const work = driveDb + mBlockLength;
    float* const outputGain = work + mBlockLength;
    float* const compensation = outputGain + mBlockLength;
    float* const oversampled = compensation + mBlockLength;
    float* const driveGain = oversampled + 2 * static_cast<size_t>(mBlockLength);
    bool driveGainReady = false;

    if (mCompensation)
    {
        const float target = mCompensationTarget.ToLinear(CompensationDb(driveDb[frames - 1], mCurve));
        const float step = (target - mCompensationGain) / static_cast<float>(frames);
        const simd::native_float4 steps = {step, step, step, step};
        const simd::native_float4 start = {mCompensationGain, mCompensationGain, mCompensationGain, mCompensationGain};
        simd::native_float4 counts = {1.0f, 2.0f, 3.0f, 4.0f};
        const simd::native_float4 four = {4.0f, 4.0f, 4.0f, 4.0f};
        uint32_t k = 0;
        for (; k + 4 <= frames; k += 4, counts += four)
            simd::StoreFloat4(compensation + k, start + counts * steps);
        for (; k < frames; ++k)
            compensation[k] = mCompensationGain + static_cast<float>(k + 1) * step;
        compensation[frames - 1] = target;
        mCompensationGain = target;
    }

    for (uint32_t channel = 0; channel < mChannelCount; ++channel)
    {
        const float* in = GetInputBuffer(context, channel);
        float* out = OutputBuffer(context, channel);
        if (in == nullptr || out == nullptr)
            break;

        // A silent channel (+0 in, so +0 after any drive gain) shapes 0 at every sample; under
        // anti-aliasing only when the previous input was 0 too, as the midpoint rule then applies throughout.
        if (!mFeedback && !mOversampling && (!mAntiAliasing || mLastInput[channel] == 0.0f) &&
            IsPositiveZero(in, frames))
        {
            const float shapedZero = ShapeSample(0.0f, mCurve);
            std::fill(out, out + frames, shapedZero);
            if (mAntiAliasing)
            {
                mLastInput[channel] = 0.0f;
                mLastAntiderivative[channel] = ShapeAntiderivative(0.0f, mCurve);
            }
            else
                mLastInput[channel] = shapedZero;
        }
        else
        {
            if (!driveGainReady)
            {
                // A settled drive converts once.
                bool settled = true;
                for (uint32_t k = 1; k < frames; ++k)
                    settled &= driveDb[k] == driveDb[0];
                if (settled)
                    std::fill(driveGain, driveGain + frames, DecibelsToGain(driveDb[0]));
                else
                    for (uint32_t k = 0; k < frames; ++k)
                        driveGain[k] = DecibelsToGain(driveDb[k]);
                driveGainReady = true;
            }
            // Without oversampling the curve works in the output buffer itself.
            float* const driven = mOversampling ? work : out;
            MultiplyInto(driven, in, driveGain, frames);
            const float* feedbackReturn = mFeedback ? GetInputBuffer(context, kFeedbackReturnInput + channel) : nullptr;
            if (feedbackReturn != nullptr)
                simd::AddBlock(driven, feedbackReturn, frames);

            float* shaped = driven;
            uint32_t count = frames;
            if (mOversampling)
            {
                mOversamplers[channel].Upsample(work, oversampled, frames);
                shaped = oversampled;
                count = 2 * frames;
            }
            if (mAntiAliasing)
                ShapeBlockAntialiased(shaped, count, mCurve, mLastInput[channel], mLastAntiderivative[channel]);
            else
            {
                ShapeBlock(shaped, count, mCurve);
                mLastInput[channel] = shaped[count - 1];
            }
            if (mOversampling)
                mOversamplers[channel].Downsample(oversampled, out, frames);
        }

        if (mFeedback)
            if (float* send = OutputBuffer(context, kFeedbackSendOutput + channel))
                std::copy(out, out + frames, send);

        if (mCompensation)
            MultiplyByProduct(out, outputGain, compensation, frames);
        else
            simd::MultiplyBlock(out, outputGain, frames);
    }
    return true;
}

} // namespace Orvanta::dsp
