#include "effects/wavefolder/Wavefolder.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "tables/DistortionTables.h"
#include "tables/ParameterNameTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

// Level compensation in dB by drive, from -60 dB to +60 dB in 3 dB steps
// (the last entry repeats the one before it).
constexpr std::array<float, 42> kSineCompensationDb{
    53.75399f,  51.71443f,  49.24967f,  46.88026f,  44.0501f,   41.05556f,  38.05557f,  35.05557f,  32.05558f,
    29.06112f,  26.07219f,  23.07234f,  20.07269f,  17.07353f,  14.07553f,  11.08025f,  8.096968f,  5.123456f,
    2.191466f,  -0.651196f, -3.298322f, -5.524099f, -7.005865f, -8.069799f, -8.726571f, -8.899051f, -8.893007f,
    -8.682241f, -8.287504f, -7.784388f, -7.237547f, -6.624962f, -5.970093f, -5.274723f, -4.608511f, -3.942327f,
    -3.273043f, -2.589215f, -1.880698f, -1.149163f, -0.408865f, -0.408865f};
constexpr std::array<float, 42> kTriangleCompensationDb{
    54.09378f,  54.09378f,  52.44221f,  50.02157f,  47.68749f,  44.96165f,  41.9725f,   38.97796f,  35.97796f,
    32.97796f,  29.98347f,  26.98898f,  23.99448f,  20.99448f,  17.99448f,  14.99448f,  11.99448f,  9.0f,
    6.0f,       3.0f,       0.0f,       -2.907606f, -4.768297f, -6.044392f, -6.917093f, -7.156478f, -7.167767f,
    -6.937239f, -6.561754f, -6.057872f, -5.479785f, -4.869221f, -4.224886f, -3.524777f, -2.841913f, -2.1825f,
    -1.511259f, -0.829122f, -0.119285f, 0.611195f,  1.351924f,  1.351924f};

// The fixed half-band pair around the twice-oversampled fold.
constexpr std::array<float, 5> kUpNumerator{0.086664736f, 0.34665895f, 0.5199884f, 0.34665895f, 0.086664736f};
constexpr std::array<float, 5> kDownNumerator{0.086664736f * 0.5f, 0.34665895f * 0.5f, 0.5199884f * 0.5f,
                                              0.34665895f * 0.5f, 0.086664736f * 0.5f};
constexpr std::array<float, 4> kDenominator{-1.151526f, 1.3424125f, -0.762187f, 0.26461843f};

// ln(10) / 20, and the limit that keeps e^x a finite float.
constexpr float kDecibelsToNaturalLog = 0.115129255f;
constexpr float kLargestExponent = 88.37626f;

constexpr double kAntiderivativeLimit = 998.0;
constexpr int64_t kLargestSegment = 500;

// The antiderivative's constant on segment k, keeping it continuous.
constexpr double SegmentConstant(int64_t k)
{
    const double square = 2.0 * static_cast<double>(k) * static_cast<double>(k);
    return k % 2 == 0 ? square : 1.0 - square;
}

// The antiderivative of the triangle fold.
double TriangleAntiderivative(double x)
{
    const double m = std::floor(x * 0.5 + 0.5);
    const int64_t k = std::min(static_cast<int64_t>(std::fabs(m)), kLargestSegment);
    const bool even = static_cast<int64_t>(m) % 2 == 0;
    return even ? SegmentConstant(k) + x * x * 0.5 - 2.0 * m * x : SegmentConstant(k) + 2.0 * m * x - x * x * 0.5;
}

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    for (const std::string& name : ToNameList(WavefolderParameterNames))
        parameters.emplace_back(name);
    parameters[Wavefolder::kStereo].ConfigureStepped(2, 0.0f, 1.0f);
    parameters[Wavefolder::kConfGainStagingIn].Configure(MappingTools::kLinearMapping, -60.0f, 60.0f, 0.0f, 0.5f,
                                                         false);
    parameters[Wavefolder::kConfGainStagingOut].Configure(MappingTools::kLinearMapping, -60.0f, 60.0f, 0.0f, 0.5f,
                                                          false);
    parameters[Wavefolder::kConfGainStagingIn].StoreMapped(0.0f);
    parameters[Wavefolder::kConfGainStagingOut].StoreMapped(0.0f);
    parameters[Wavefolder::kUpsmp].StoreNormalized(1.0f);
    parameters[Wavefolder::kAntiAl].StoreNormalized(1.0f);
    return parameters;
}

} // namespace

float Wavefolder::OversamplingFilter::Process(float x, const std::array<float, 5>& b)
{
    const float y = b[0] * x + mState[0];
    mState[0] = b[1] * x - kDenominator[0] * y + mState[1];
    mState[1] = b[2] * x - kDenominator[1] * y + mState[2];
    mState[2] = b[3] * x - kDenominator[2] * y + mState[3];
    mState[3] = b[4] * x - kDenominator[3] * y;
    return y;
}

Wavefolder::Wavefolder(std::string name)
    : UnitModule(std::move(name), kInputCount, kOutputCount, MakeParameters())
{
    mDriveSmoother.mTime = 0.005;
    mMixSmoother.mTime = 0.005;
}

float Wavefolder::SineFold(float x)
{
    return std::sin(x * std::numbers::pi_v<float> * 0.5f);
}

float Wavefolder::TriangleFold(float x)
{
    const float n = std::floor((x + 1.0f) * 0.5f);
    const bool even = std::fmod(n, 2.0f) == 0.0f;
    return even ? x - 2.0f * n : 2.0f * n - x;
}

float Wavefolder::AntialiasedTriangleFold(float x, float previous)
{
    const double current = std::clamp(static_cast<double>(x), -kAntiderivativeLimit, kAntiderivativeLimit);
    const double before = std::clamp(static_cast<double>(previous), -kAntiderivativeLimit, kAntiderivativeLimit);
    const double difference = current - before;
    if (std::fabs(difference) > kAntialiasingThreshold)
        return static_cast<float>((TriangleAntiderivative(current) - TriangleAntiderivative(before)) / difference);
    return TriangleFold(static_cast<float>((current + before) * 0.5));
}

float Wavefolder::CompensationDecibels(bool sineFold, float driveDecibels)
{
    const auto& table = sineFold ? kSineCompensationDb : kTriangleCompensationDb;
    // Drives beyond +-60 dB (drive plus gain staging) read the end entries.
    const float last = static_cast<float>(table.size() - 2);
    const float position = std::clamp((driveDecibels + 60.0f) / 3.0f, 0.0f, last);
    const size_t i = static_cast<size_t>(position);
    const float fraction = position - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * fraction;
}

float Wavefolder::Fold(float x, float previous) const
{
    if (mSineFold)
        return SineFold(x);
    if (mAntialiasing)
        return AntialiasedTriangleFold(x, previous);
    return TriangleFold(x);
}

void Wavefolder::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    mInvBlockSize = blockSize > 0 ? 1.0f / static_cast<float>(blockSize) : 1.0f;
    float* arrays[7];
    AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, arrays, 7);
    mDriveDecibels = arrays[0];
    mPreGain = arrays[1];
    mPostGain = arrays[2];
    mOutputGain = arrays[3];
    mMix = arrays[4];
    mCompensation = arrays[5];
    mDriven = arrays[6];
    for (SmootherInterpLPF* smoother : {&mDriveSmoother, &mMixSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->SetInterpolationSteps(blockSize);
        smoother->UpdateStep();
    }
    mOutputGainSmoother.mSampleRate = sampleRate;
    mOutputGainSmoother.mStepsPerCall = 1;
    mOutputGainSmoother.UpdateStep();
    mOverloadWindow = blockSize > 0 ? static_cast<uint32_t>(static_cast<int32_t>(sampleRate * 0.05f)) / blockSize : 0;
}

void Wavefolder::ResetState(bool)
{
    for (uint32_t c = 0; c < 2; ++c)
    {
        mUpFilter[c] = OversamplingFilter{};
        mDownFilter[c] = OversamplingFilter{};
        mPreviousInput[c] = 0.0f;
    }
    mOverload = false;
    mOverloadCounter = 0;
    SetParameter(kOverload, 0.0f);
}

bool Wavefolder::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);
    const float gainStagingIn = mParameters[kConfGainStagingIn].GetMappedValue();
    const float gainStagingOut = mParameters[kConfGainStagingOut].GetMappedValue();
    const float drive = mParameters[kDrive].GetModulatedValue(context, kInputDriveModulation) + gainStagingIn;
    const float outputGain =
        std::pow(10.0f, (mParameters[kOutputGain].GetMappedValue() + gainStagingOut) / 20.0f);
    const float mix = mParameters[kWet].GetModulatedValue(context, kInputWetModulation);

    if (IsFirstBlock())
    {
        mDriveSmoother.Reset(drive);
        mMixSmoother.Reset(mix);
        mOutputGainSmoother.Reset(outputGain);
        // A gain, as the block ramps expect; the tables give decibels.
        const bool sineFold = mParameters[kType].GetMappedValue() < 0.5f;
        mLastCompensation = std::pow(10.0f, CompensationDecibels(sineFold, drive) / 20.0f);
    }

    if (IsParameterChanged(kType))
        mSineFold = mParameters[kType].GetMappedValue() < 0.5f;
    if (IsParameterChanged(kStereo))
    {
        mChannelCount = mParameters[kStereo].GetMappedValue() > 0.5f ? 2u : 1u;
        for (uint32_t c = 0; c < 2; ++c)
        {
            mUpFilter[c] = OversamplingFilter{};
            mDownFilter[c] = OversamplingFilter{};
            mPreviousInput[c] = 0.0f;
        }
    }
    if (IsParameterChanged(kUpsmp))
        mOversampling = mParameters[kUpsmp].GetMappedValue() >= 0.5f;
    if (IsParameterChanged(kAntiAl))
        mAntialiasing = mParameters[kAntiAl].GetMappedValue() >= 0.5f;
    if (IsParameterChanged(kAutoComp))
        mCompensationOn = mParameters[kAutoComp].GetNormalizedValue() > 0.5f;
    if (IsParameterChanged(kConfFeedbackOn))
        mBiasOn = mParameters[kConfFeedbackOn].GetNormalizedValue() > 0.5f;

    mDriveSmoother.SetTarget(drive);
    mDriveSmoother.Process(mDriveDecibels, frames);
    mOutputGainSmoother.SetTarget(outputGain);
    mOutputGainSmoother.Process(mOutputGain, frames);
    mMixSmoother.SetTarget(mix);
    mMixSmoother.Process(mMix, frames);
    return true;
}

bool Wavefolder::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n == 0 || n > mBlockSize)
        return false;

    if (mOverloadCounter == mOverloadWindow)
    {
        mOverload = false;
        mOverloadCounter = 0;
    }
    else
    {
        ++mOverloadCounter;
    }

    if (mCompensationOn)
    {
        const float target = std::pow(10.0f, CompensationDecibels(mSineFold, mDriveDecibels[n - 1]) / 20.0f);
        const float step = (target - mLastCompensation) * mInvBlockSize;
        for (uint32_t i = 0; i < n; ++i)
            mCompensation[i] = mLastCompensation + static_cast<float>(i + 1) * step;
        mLastCompensation = mCompensation[n - 1];
    }
    else
    {
        std::fill(mCompensation, mCompensation + n, 1.0f);
    }

    // Drive in dB to gain g; the signal is driven by g * g^0.25 and the wet path
    // brought back by g^-0.25.
    for (uint32_t i = 0; i < n; ++i)
    {
        const float exponent =
            std::clamp(mDriveDecibels[i] * kDecibelsToNaturalLog, -kLargestExponent, kLargestExponent);
        mDriveDecibels[i] = std::exp(exponent);
        mPreGain[i] = std::exp(0.25f * exponent);
        mPostGain[i] = std::exp(-0.25f * exponent);
    }
    const float* driveGain = mDriveDecibels;

    auto output = [&context](uint32_t index) -> float* {
        return context.mOutputs && index < context.mNumOutputs ? context.mOutputs[index] : nullptr;
    };
    bool overload = false;
    for (uint32_t c = 0; c < mChannelCount; ++c)
    {
        const float* in = GetInputBuffer(context, kInputLeft + c);
        float* out = output(kOutputLeft + c);
        if (in == nullptr || out == nullptr)
            continue;
        const float* bias = mBiasOn ? GetInputBuffer(context, kInputBiasLeft + c) : nullptr;
        float* folded = mBiasOn ? output(kOutputFoldedLeft + c) : nullptr;

        for (uint32_t i = 0; i < n; ++i)
            mDriven[i] = in[i] * driveGain[i] * mPreGain[i] + (bias != nullptr ? bias[i] : 0.0f);

        float previous = mPreviousInput[c];
        OversamplingFilter& up = mUpFilter[c];
        OversamplingFilter& down = mDownFilter[c];
        for (uint32_t i = 0; i < n; ++i)
        {
            const float d = mDriven[i];
            float y;
            if (!mOversampling)
            {
                y = Fold(d, previous);
                previous = d;
                overload = overload || std::fabs(d) > 1.0f;
            }
            else
            {
                const float u1 = up.Process(d, kUpNumerator);
                const float z1 = Fold(u1, previous);
                y = down.Process(z1, kDownNumerator);
                const float u2 = up.Process(0.0f, kUpNumerator);
                const float z2 = Fold(u2, u1);
                previous = u2;
                down.Process(z2, kDownNumerator);
                overload = overload || std::fabs(u1) > 1.0f || std::fabs(u2) > 1.0f;
            }
            if (folded != nullptr)
                folded[i] = y;
            const float dry = in[i];
            out[i] = mMix[i] * mPostGain[i] * mOutputGain[i] * mCompensation[i] * y + (1.0f - mMix[i]) * dry;
        }
        mPreviousInput[c] = previous;
    }
    if (overload)
        mOverload = true;
    SetParameter(kOverload, mOverload ? 1.0f : 0.0f);
    return true;
}

} // namespace Orvanta::dsp
