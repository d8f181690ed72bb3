#include "effects/filter/ZiruFilter.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalTangent.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLowestRate = 44.0f;
constexpr float kHighestRate = 44100.0f;
constexpr float kLowestCutoff = 20.0f;
constexpr float kHighestCutoff = 20000.0f;
// Keeps the outer filters below Nyquist at rates under 40.8 kHz.
constexpr float kHighestCutoffShareOfRate = 0.49f;
// The resampling filter's cutoff at the internal rate.
constexpr float kResamplingCutoff = 20000.0f;
// Internal samples computed per host sample at most; guards the clock loop.
constexpr uint32_t kMostInternalSteps = 4096;

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(ZiruFilter::kParameterCount);
    parameters.emplace_back("DownSampleFreq", MappingTools::kExponentialMapping, kLowestRate, kHighestRate, 5.0f);
    parameters.emplace_back("Jitter", MappingTools::kExponentialMapping, 0.0f, 1.0f, 4.0f);
    parameters.emplace_back("PreFilterOn");
    parameters.emplace_back("PreFilterFreqShift", MappingTools::kLinearMapping, -1.0f, 1.0f, 0.0f);
    parameters.emplace_back("PostFilterOn");
    parameters.emplace_back("PostFilterFreqShift", MappingTools::kLinearMapping, -1.0f, 1.0f, 0.0f);
    parameters.emplace_back("Stereo");
    parameters.emplace_back("FMAmout");
    parameters[ZiruFilter::kDownSampleFreq].StoreMapped(kHighestRate);
    parameters[ZiruFilter::kJitter].StoreMapped(0.01f);
    parameters[ZiruFilter::kPreFilterOn].StoreMapped(1.0f);
    parameters[ZiruFilter::kPreFilterFreqShift].StoreMapped(0.0f);
    parameters[ZiruFilter::kPostFilterOn].StoreMapped(1.0f);
    parameters[ZiruFilter::kPostFilterFreqShift].StoreMapped(0.0f);
    return parameters;
}

} // namespace

// Stage

void ZiruFilter::Stage::SetFrequency(float g, float damping)
{
    mG = g;
    mTwoRPlusG = 2.0f * damping + g;
    mD = 1.0f / (1.0f + g * mTwoRPlusG);
}

ZiruFilter::Frame ZiruFilter::Stage::Process(Frame x)
{
    const Frame hp = (x - mS1 * mTwoRPlusG - mS2) * mD;
    const Frame t = hp * mG;
    const Frame nextS1 = t * 2.0f + mS1;
    const Frame band = t + mS1;
    const Frame u = band * mG;
    const Frame out = u + mS2;
    mS2 = u * 2.0f + mS2;
    mS1 = nextS1;
    return out;
}

template <size_t Count>
void ZiruFilter::Butterworth<Count>::SetWarpedFrequency(float g)
{
    // Butterworth pole angles: r_k = sin((2k + 1) pi / (4 Count)).
    for (size_t k = 0; k < Count; ++k)
        mStages[k].SetFrequency(g, std::sin((2.0f * static_cast<float>(k) + 1.0f) * kPi /
                                            (4.0f * static_cast<float>(Count))));
}

template <size_t Count>
ZiruFilter::Frame ZiruFilter::Butterworth<Count>::Process(Frame x)
{
    for (Stage& stage : mStages)
        x = stage.Process(x);
    return x;
}

template <size_t Count>
void ZiruFilter::Butterworth<Count>::Clear()
{
    for (Stage& stage : mStages)
        stage.Clear();
}

// ZiruFilter

ZiruFilter::ZiruFilter(std::string name)
    : UnitModule(std::move(name), kInputCount, kOutputCount, MakeParameters())
{
}

ZiruFilter::ZiruFilter(std::string name, uint32_t noiseSeed)
    : UnitModule(std::move(name), kInputCount, kOutputCount, MakeParameters())
    , mNoise(noiseSeed)
{
}

void ZiruFilter::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    for (DelayLine4* history : {&mInputHistory, &mInternalHistory})
    {
        history->SetSize(static_cast<int32_t>(blockSize) + 5);
        history->Reset();
    }
    mPreFilter.Clear();
    mPostFilter.Clear();
    mInputFrames.assign(blockSize, Frame());
    mOutputFrames.assign(blockSize, Frame());
    for (SmootherLPF* smoother : {&mPreShiftSmoother, &mPostShiftSmoother, &mRateSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = std::max(blockSize, 1u);
        smoother->UpdateStep();
    }
}

void ZiruFilter::ClearFilters()
{
    mPreFilter.Clear();
    mPostFilter.Clear();
    mResamplingFilter.Clear();
}

void ZiruFilter::ResetState(bool)
{
    mHeld = Frame();
    ClearFilters();
    mPhase = 0.0f;
    mCounter = 0;
    mInputHistory.Reset();
    mInternalHistory.Reset();
}

void ZiruFilter::UpdateRate(float amount, float jitter, const ProcessContext& context)
{
    const double u = static_cast<double>(mNoise.Next()) / 4294967296.0;
    const float* fm = GetInputBuffer(context, kInputFM);
    const float m = fm != nullptr ? fm[0] : 0.0f;
    const float rate = std::clamp(mRateSmoother.Next() * std::exp2(10.0f * amount * m), kLowestRate, kHighestRate);
    mReducedRate = rate;
    mHalfReducedRate = rate * 0.5f;

    // The held value changes every 2 ceil(fs / R) internal samples, so the
    // internal clock runs at 2 ceil(fs / R) R, at least twice the host rate.
    const float ratio = mSampleRate / rate;
    mInternalStep = 2.0f * std::ceil(ratio) * rate / mSampleRate;
    mPhaseIncrement = std::exp2(static_cast<float>(2.0 * u - 1.0) * jitter) / mInternalStep;
    mHoldLength = std::max(static_cast<uint32_t>(std::floor(ratio * mInternalStep + 0.00001f)), 1u);

    const float internalRate = mSampleRate * mInternalStep;
    mResamplingFilter.SetWarpedFrequency(RationalTangent(kResamplingCutoff * kPi / internalRate));
}

bool ZiruFilter::UpdateParameters(ProcessContext& context)
{
    const float rateTarget = mParameters[kDownSampleFreq].GetModulatedValue(context, kInputDownSampleFreqModulation);
    const float preShift =
        mParameters[kPreFilterFreqShift].GetModulatedValue(context, kInputPreFilterFreqShiftModulation);
    const float postShift =
        mParameters[kPostFilterFreqShift].GetModulatedValue(context, kInputPostFilterFreqShiftModulation);
    if (IsFirstBlock())
    {
        mPreShiftSmoother.Reset(preShift);
        mPostShiftSmoother.Reset(postShift);
        mRateSmoother.Reset(rateTarget);
    }

    float amount = mParameters[kFMAmout].GetNormalizedValue();
    const float* amountModulation = GetInputBuffer(context, kInputFMAmountModulation);
    if (IsActiveModulation(amountModulation))
        amount = std::clamp(amount + amountModulation[0], 0.0f, 1.0f);

    mRateSmoother.SetTarget(rateTarget);
    const float jitter = mParameters[kJitter].GetModulatedValue(context, kInputJitterModulation);
    const bool rateModulated = IsActiveModulation(GetInputBuffer(context, kInputDownSampleFreqModulation));
    const bool preModulated = IsActiveModulation(GetInputBuffer(context, kInputPreFilterFreqShiftModulation));
    const bool postModulated = IsActiveModulation(GetInputBuffer(context, kInputPostFilterFreqShiftModulation));

    const bool rateMayMove = IsParameterChanged(kDownSampleFreq) || rateModulated || mRateModulatedBefore ||
                             mRateSmoother.IsMoving() || amount > 0.0f;
    if (rateMayMove || jitter > 0.0f || mJitterBefore)
        UpdateRate(amount, jitter, context);

    const float highestCutoff = std::min(kHighestCutoff, kHighestCutoffShareOfRate * mSampleRate);
    mPreShiftSmoother.SetTarget(preShift);
    if (IsParameterChanged(kPreFilterFreqShift) || preModulated || mPreShiftModulatedBefore || rateMayMove ||
        mPreShiftSmoother.IsMoving())
    {
        const float v = mPreShiftSmoother.Next();
        mPreFilterCutoff =
            std::clamp(std::exp2(4.0f * (v - 0.1f)) * mHalfReducedRate, kLowestCutoff, highestCutoff);
        mPreFilter.SetWarpedFrequency(RationalTangent(kPi * mPreFilterCutoff / mSampleRate));
    }
    mPostShiftSmoother.SetTarget(postShift);
    if (IsParameterChanged(kPostFilterFreqShift) || postModulated || mPostShiftModulatedBefore || rateMayMove ||
        mPostShiftSmoother.IsMoving())
    {
        const float v = mPostShiftSmoother.Next();
        mPostFilterCutoff = std::clamp(std::exp2(4.0f * v) * mHalfReducedRate, kLowestCutoff, highestCutoff);
        mPostFilter.SetWarpedFrequency(RationalTangent(kPi * mPostFilterCutoff / mSampleRate));
    }

    mJitterBefore = jitter > 0.0f;
    mRateModulatedBefore = rateModulated;
    mPreShiftModulatedBefore = preModulated;
    mPostShiftModulatedBefore = postModulated;
    return true;
}

bool ZiruFilter::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float* left = GetInputBuffer(context, kInputLeft);
    float* outLeft = context.mOutputs && context.mNumOutputs > kOutputLeft ? context.mOutputs[kOutputLeft] : nullptr;
    if (n > mBlockSize || left == nullptr || outLeft == nullptr)
        return false;
    const float* right = GetInputBuffer(context, kInputRight);
    auto output = [&context](uint32_t index) -> float* {
        return context.mOutputs && index < context.mNumOutputs ? context.mOutputs[index] : nullptr;
    };

    for (uint32_t i = 0; i < n; ++i)
    {
        Frame frame;
        frame[0] = left[i];
        frame[1] = right != nullptr ? right[i] : 0.0f;
        mInputFrames[i] = frame;
    }
    if (mParameters[kPreFilterOn].GetMappedValue() > 0.5f)
        for (uint32_t i = 0; i < n; ++i)
            mInputFrames[i] = mPreFilter.Process(mInputFrames[i]);
    for (uint32_t lane = 0; lane < 2; ++lane)
        if (float* preFiltered = output(kOutputPreFilteredLeft + lane))
            for (uint32_t i = 0; i < n; ++i)
                preFiltered[i] = mInputFrames[i][lane];

    for (uint32_t i = 0; i < n; ++i)
    {
        mInputHistory.Write(mInputFrames[i]);
        for (uint32_t step = 0; mPhase < 1.0f && step < kMostInternalSteps; ++step)
        {
            if (mCounter >= mHoldLength)
            {
                const float delay = 3.0f + (1.0f - mPhase);
                const float whole = std::floor(delay);
                mHeld = mInputHistory.ReadCubic(static_cast<int32_t>(whole), delay - whole);
                mCounter = 0;
            }
            mInternalHistory.Write(mResamplingFilter.Process(mHeld));
            ++mCounter;
            mPhase += mPhaseIncrement;
        }
        mPhase -= 1.0f;
        const float delay = mPhase * mInternalStep + 3.0f;
        const float whole = std::floor(delay);
        mOutputFrames[i] = mInternalHistory.ReadCubic(static_cast<int32_t>(whole), delay - whole);
    }

    if (mParameters[kPostFilterOn].GetMappedValue() > 0.5f)
        for (uint32_t i = 0; i < n; ++i)
            mOutputFrames[i] = mPostFilter.Process(mOutputFrames[i]);

    for (uint32_t i = 0; i < n; ++i)
        outLeft[i] = mOutputFrames[i][0];
    if (mParameters[kStereo].GetMappedValue() > 0.5f)
        if (float* outRight = output(kOutputRight))
            for (uint32_t i = 0; i < n; ++i)
                outRight[i] = mOutputFrames[i][1];
    return true;
}

} // namespace Orvanta::dsp
