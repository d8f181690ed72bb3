#include "effects/gate/TranceGate.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastExp.h"
#include "dsp/ScratchBuffers.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

const std::vector<std::string> kOwnNames{"DryWet",  "EnvelopeMode", "EnvelopeShape", "ResetPeriod", "Length",
                                         "CurrentStep", "CurrentPhase", "Ratchet", "ResetOnFirstKeyPressed",
                                         "GateIn"};

// Attack window: entry k from 2 on is 1 - 0.2070483^(k - 1); 1 from 13 on.
constexpr std::array<float, 131> MakeAttackWindow()
{
    std::array<float, 131> table{};
    const float rising[] = {0.7929517f, 0.957131f,  0.99112403f, 0.99816227f, 0.9996195f,  0.9999212f,
                            0.99998367f, 0.9999966f, 0.9999993f, 0.9999999f, 0.99999994f};
    for (size_t k = 0; k < std::size(rising); ++k)
        table[k + 2] = rising[k];
    for (size_t k = 13; k < table.size(); ++k)
        table[k] = 1.0f;
    return table;
}

constexpr std::array<float, 131> kAttackWindow = MakeAttackWindow();

// The window at x in 0..1: a fifth-order read of the table at 127 x.
float AttackWindow(float x)
{
    const float position = std::clamp(x, 0.0f, 1.0f) * 127.0f;
    const uint32_t i = std::min(static_cast<uint32_t>(position), 127u);
    const float t = position - static_cast<float>(i);
    const float y0 = kAttackWindow[i];
    const float y1 = kAttackWindow[i + 1];
    const float y2 = kAttackWindow[i + 2];
    const float y3 = kAttackWindow[i + 3];
    const float c1 = (y2 - y0) * 0.5f;
    const float c2 = (y2 + y0) * 0.5f - y1;
    const float c3 = 4.5f * (y2 - y1) - 1.5f * (y3 - y0);
    const float c4 = 2.5f * (y3 - y0) - 7.5f * (y2 - y1);
    const float c5 = 3.0f * (y2 - y1) + y0 - y3;
    return y1 + ((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t;
}

// Exponential curve through (0, 0) and (1, 1); k < 0 bends it the other way.
float ExpCurve(float x, float k)
{
    if (std::fabs(k) < 1e-5f)
        return x;
    return (FastExp(k * x) - 1.0f) / (FastExp(k) - 1.0f);
}

} // namespace

TranceGate::TranceGate(std::string name)
    : ModuleContainer(std::move(name), 6, 2, kOwnNames, ChildArguments(std::string("TranceGatePhaseGenerator")))
{
    Own(kDryWet).Configure(static_cast<int32_t>(MappingTools::kExponentialMapping), 0.0f, 1.0f, -2.5f, 0.5f, false);
    Own(kEnvelopeMode).ConfigureStepped(5, 0.0f, 1.0f);
    Own(kEnvelopeShape).Configure(static_cast<int32_t>(MappingTools::kLinearMapping), 0.01f, 0.99f, 1.0f, 0.5f,
                                  false);
    Own(kResetPeriod).ConfigureStepped(static_cast<uint32_t>(TranceGateResetPeriods.size()), 0.0f, 1.0f);
    Own(kLength).ConfigureStepped(31, 2.0f, 1.0f);
    Own(kCurrentStep).ConfigureStepped(kStepCount, 0.0f, 1.0f);
    Own(kRatchet).ConfigureStepped(4, 1.0f, 1.0f);
    Own(kResetOnFirstKeyPressed).ConfigureStepped(2, 0.0f, 1.0f);
    Own(kGateIn).ConfigureStepped(2, 0.0f, 1.0f);
    MarkOwnParametersChanged();
}

bool TranceGate::SetGateSteps(std::span<const uint8_t> steps)
{
    if (steps.size() != kStepCount)
        return false;
    std::copy(steps.begin(), steps.end(), mGateOn.begin());
    return true;
}

bool TranceGate::SetTies(std::span<const uint8_t> ties)
{
    if (ties.size() != kStepCount)
        return false;
    std::copy(ties.begin(), ties.end(), mTies.begin());
    return true;
}

void TranceGate::UpdateTieGroups()
{
    const uint32_t length = std::min(mLength, kStepCount);
    uint32_t start = 0;
    while (start < length)
    {
        uint32_t end = start + 1;
        while (end < length && mTies[end - 1] != 0)
            ++end;
        for (uint32_t step = start; step < end; ++step)
        {
            mGroupPosition[step] = static_cast<float>(step - start);
            mGroupLength[step] = static_cast<float>(end - start);
        }
        start = end;
    }
}

bool TranceGate::AllOwnChanged() const
{
    return std::all_of(mChanged.begin(), mChanged.end(), [](uint8_t changed) { return changed != 0; });
}

void TranceGate::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    float* arrays[6];
    AllocateScratchBuffers(blockSize, mScratch, arrays, 6);
    mGate = arrays[0];
    mPosition = arrays[1];
    mGroupSize = arrays[2];
    mStepPhase = arrays[3];
    mWet = arrays[4];
    mShape = arrays[5];
    for (SmootherLPF* smoother : {&mWetSmoother, &mShapeSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
    mGateSmoother.mSampleRate = sampleRate;
    mGateSmoother.mStepsPerCall = 1;
    mGateSmoother.mRange = 1.0f;
    mGateSmoother.UpdateStep();
}

void TranceGate::ResetState(bool)
{
    mCurrentStep = mLength - 1;
    mGateSmoother.Reset(0.0f);
    mPreviousStepPhase = 0.0f;
}

bool TranceGate::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames > mBlockSize || mGate == nullptr)
        return false;
    const bool allChanged = AllOwnChanged();
    TranceGatePhaseGenerator& clock = GetChild<0>();

    const float shape = Own(kEnvelopeShape).GetModulatedValue(context, kEnvelopeShapeInput);
    const float wet = Own(kDryWet).GetModulatedValue(context, kDryWetInput);
    if (allChanged)
    {
        mShapeSmoother.Reset(shape);
        mWetSmoother.Reset(wet);
    }
    mEnvelopeMode = std::clamp(static_cast<int32_t>(Own(kEnvelopeMode).GetMappedValue()), 0, 4);
    mShapeSmoother.SetTarget(shape);
    mShapeSmoother.Process(mShape, frames);
    mWetSmoother.SetTarget(wet);
    mWetSmoother.Process(mWet, frames);

    mRatchetCount = std::floor(Own(kRatchet).GetModulatedValue(context, kRatchetInput));
    mLength = std::clamp(static_cast<uint32_t>(Own(kLength).GetMappedValue()), 1u, kStepCount);
    UpdateTieGroups();

    if (OwnChanged(kResetPeriod))
        clock.SetParameter(TranceGatePhaseGenerator::kResetPeriod, Own(kResetPeriod).GetNormalizedValue());
    if (OwnChanged(kResetOnFirstKeyPressed))
        clock.SetParameter(TranceGatePhaseGenerator::kResetOnFirstKeyPressed,
                           Own(kResetOnFirstKeyPressed).GetNormalizedValue());

    const BarReseter& bars = clock.GetBarReseter();
    if (OwnChanged(kGateIn) && Own(kGateIn).GetMappedValue() > 0.5f &&
        Own(kResetOnFirstKeyPressed).GetMappedValue() > 0.5f)
    {
        mCurrentStep = mLength - 1;
        clock.SetParameter(TranceGatePhaseGenerator::kNoteOn, 0.0f);
        clock.SetParameter(TranceGatePhaseGenerator::kNoteOn, 1.0f);
    }
    else if (Own(kResetPeriod).GetMappedValue() > 0.0f && bars.IsBarStart())
        mCurrentStep = 0;

    if (allChanged || bars.IsRestartSynced())
    {
        const int64_t count = static_cast<int64_t>(std::floor(clock.GetCountBuffer()[0]));
        const int64_t length = mLength;
        mCurrentStep = static_cast<uint32_t>(((count % length) + length) % length);
    }

    Own(kCurrentStep).StoreMapped(static_cast<float>(mCurrentStep));
    Own(kCurrentPhase).StoreNormalized(clock.GetPhaseBuffer()[0]);

    float* clockInputs[1] = {nullptr};
    uint32_t clockInputCount = 0;
    if (context.mInputs != nullptr && context.mNumInputs > kClockInput)
    {
        clockInputs[0] = context.mInputs[kClockInput];
        clockInputCount = 1;
    }
    ProcessContext clockContext = MakeChildContext(context, clockInputs, clockInputCount, nullptr, 0);
    clock.RunBlock(clockContext);

    BuildStepArrays(frames);
    return true;
}

void TranceGate::BuildStepArrays(uint32_t frames)
{
    const TranceGatePhaseGenerator& clock = GetChild<0>();
    const float* phase = clock.GetPhaseBuffer();
    const float* wraps = clock.GetTriggerBuffer();
    for (uint32_t i = 0; i < frames; ++i)
    {
        const bool stepChange = wraps[i] > 0.5f;
        if (stepChange)
            mCurrentStep += 1;
        mCurrentStep %= mLength;
        mGate[i] = mGateOn[mCurrentStep] != 0 ? 1.0f : 0.0f;
        mPosition[i] = mGroupPosition[mCurrentStep];
        mGroupSize[i] = mGroupLength[mCurrentStep];
        // A phase that falls back inside a step holds, so the envelope never runs backwards.
        mStepPhase[i] = !stepChange && phase[i] < mPreviousStepPhase ? mPreviousStepPhase : phase[i];
        mPreviousStepPhase = mStepPhase[i];
    }
}

float TranceGate::Envelope(int32_t mode, float a, float s)
{
    switch (mode)
    {
    case kTriangle:
        return a < s ? a / s : (1.0f - a) / (1.0f - s);
    case kDecay:
        return AttackWindow(a) * ExpCurve(1.0f - a, 7.0f - 14.0f * s);
    case kSwell:
        return AttackWindow(1.0f - a) * ExpCurve(a, 7.0f - 14.0f * s);
    case kTrapezoid:
    {
        const float r = (1.0f - s) * 0.4f + 0.1f;
        if (a < r)
            return a / r;
        if (a > 1.0f - r)
            return (1.0f - a) / r;
        return 1.0f;
    }
    default:
        return AttackWindow(a) * AttackWindow(1.0f - std::min(1.0f, std::max(0.0f, a / (0.75f * s + 0.1f))));
    }
}

bool TranceGate::Process(ProcessContext& context)
{
    StereoIO io;
    if (!GetStereoIO(context, io))
        return true;
    const auto [inLeft, inRight, outLeft, outRight] = io;
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float groupLength = mGroupSize[i];
        const float position = mPosition[i];
        const float d = (position + mStepPhase[i]) / groupLength;
        const float repeated = d * mRatchetCount;
        float e = repeated - std::floor(repeated);
        if (mEnvelopeMode == kGate)
        {
            if (groupLength > 1.0f)
                e = d;
            const float last = std::floor((position + 1.0f) / groupLength);
            e = std::clamp(e, groupLength > 1.0f ? 0.1f * last : 0.0f, 0.9f * last + 0.1f);
        }
        const float v = mGate[i] != 0.0f ? Envelope(mEnvelopeMode, e, mShape[i]) : 0.0f;
        mGateSmoother.SetTarget(v);
        const float gate = mGateSmoother.Next();
        const float gain = mWet[i] * gate + (1.0f - mWet[i]);
        outLeft[i] = gain * inLeft[i];
        outRight[i] = gain * inRight[i];
    }
    return true;
}

} // namespace Orvanta::dsp
