#include "engine/Sequencer.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalCosine.h"

#include <algorithm>
#include <vector>

namespace Orvanta::engine
{

namespace
{

// Step lengths of the step clock in whole notes: one bar down to 1/32.
constexpr float kStepLengths[] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
// The bar counter: one cycle per whole note.
constexpr float kBarLength[] = {1.0f};

std::vector<std::string> OwnParameterNames()
{
    std::vector<std::string> names{"Length",     "OutCurrentStep", "Smooth",      "LoopMode",   "RandomAmount",
                                   "Scale",      "Bipolar",        "RegenMode",   "Regenerate", "ApplyRandom",
                                   "ResetRandom", "ShiftLeft",     "ShiftRight"};
    for (uint32_t step = 1; step <= Sequencer::kStepCount; ++step)
        names.push_back("Step" + std::to_string(step) + "_Val");
    for (uint32_t step = 1; step <= Sequencer::kStepCount; ++step)
        names.push_back("Step" + std::to_string(step) + "_RandomVal");
    return names;
}

} // namespace

Sequencer::Sequencer(std::string name)
    : ModuleContainer(std::move(name), 2, 1, OwnParameterNames(), dsp::ChildArguments(std::string()),
                      dsp::ChildArguments(std::string("BarCounterPhaseHelper")))
{
    using dsp::IGenerator;
    mAdditional[kLength].ConfigureStepped(16, 1.0f, 1.0f);
    mAdditional[kOutCurrentStep].ConfigureStepped(16, 0.0f, 1.0f);
    mAdditional[kLoopMode].ConfigureStepped(4, 0.0f, 1.0f);
    mAdditional[kRegenMode].ConfigureStepped(5, 0.0f, 1.0f);
    for (const uint32_t own : {kRegenerate, kApplyRandom, kResetRandom, kShiftLeft, kShiftRight})
        mAdditional[own].ConfigureStepped(2, 0.0f, 1.0f);
    for (uint32_t step = 0; step < kStepCount; ++step)
        mAdditional[kFirstStepRandom + step].Configure(static_cast<int32_t>(MappingTools::kLinearMapping), -1.0f,
                                                       1.0f, 1.0f, 0.5f, false);

    SeqPhaseHelper& clock = GetStepClock();
    clock.SetParameterMapped(IGenerator::kMode, 2.0f);
    clock.SetParameter(IGenerator::kControlRate, 1.0f);
    clock.SetParameter(IGenerator::kSppHardFollow, 1.0f);
    clock.SetSyncTypeSelector(1);
    clock.ConfigureSteppedParameter(IGenerator::kRateSyncedType, 5, 0.0f, 1.0f);
    clock.ConfigureParameter(IGenerator::kRateUnSynced, static_cast<int32_t>(MappingTools::kExponentialMapping), 0.1f,
                             20.0f, 3.0f, 0.5f);
    clock.SetRateInput(IGenerator::kRateInputPerBlock, 0);
    clock.SetTable(kStepLengths);

    SeqPhaseHelper& bars = GetBarCounter();
    bars.SetTable(kBarLength);
    bars.SetParameterMapped(IGenerator::kMode, 2.0f);
    bars.SetParameter(IGenerator::kSppHardFollow, 0.0f);
    bars.SetParameter(IGenerator::kControlRate, 1.0f);
    bars.SetParameter(IGenerator::kMidiSync, 1.0f);
    bars.SetParameterMapped(IGenerator::kRateSynced, 0.0f);
    bars.SetParameterMapped(IGenerator::kGateIn, 1.0f);

    mAdditional[kSmooth].StoreNormalized(0.0f);
    mAdditional[kBipolar].StoreNormalized(0.0f);
    mAdditional[kRegenMode].StoreMapped(2.0f);
    clock.ResetState(true);
    mDirection = 0;
    mCurrentStep = 0;
    mBarCount = -1;
    Regenerate();
}

void Sequencer::SetOwnMapped(uint32_t own, float value)
{
    mAdditional[own].StoreMapped(value);
    MarkOwnChanged(own);
}

uint32_t Sequencer::LengthValue()
{
    return std::clamp(static_cast<uint32_t>(std::max(OwnMapped(kLength), 1.0f)), 1u, kStepCount);
}

void Sequencer::NotifyStepValues()
{
    if (mListener != nullptr)
        mListener->OnStepValuesChanged(mSlotIndex);
}

void Sequencer::NotifyRandomValues()
{
    if (mListener != nullptr)
        mListener->OnRandomValuesChanged(mSlotIndex);
}

float Sequencer::GetStepValue(uint32_t step)
{
    step = std::min(step, kStepCount - 1);
    return std::clamp(OwnMapped(kFirstStepValue + step) + OwnMapped(kFirstStepRandom + step), 0.0f, 1.0f);
}

void Sequencer::Regenerate()
{
    if (!IsFirstBlock())
    {
        const float amount = OwnMapped(kRandomAmount);
        for (uint32_t step = 0; step < kStepCount; ++step)
        {
            const float draw = mRandom.NextUnit() * 2.0f - 1.0f;
            mRandomDraws[step] = draw;
            SetOwnMapped(kFirstStepRandom + step, draw * amount);
        }
    }
    NotifyRandomValues();
}

void Sequencer::ResetState(bool hard)
{
    GetStepClock().ResetState(hard);
    mBarCount = -1;
    mDirection = 0;
    mCurrentStep = 0;
    Regenerate();
}

bool Sequencer::UpdateParameters(ProcessContext&)
{
    // The step values the owner edited; the shifts below set values too, and
    // those must keep their offsets.
    std::array<bool, kStepCount> edited{};
    for (uint32_t step = 0; step < kStepCount; ++step)
        edited[step] = IsOwnParameterChanged(kFirstStepValue + step);

    const uint32_t n = std::min(static_cast<uint32_t>(std::max(OwnMapped(kLength), 0.0f)), kStepCount);
    bool notifyRandom = false;
    const bool shiftLeft = IsOwnParameterChanged(kShiftLeft) && OwnNormalized(kShiftLeft) > 0.5f;
    const bool shiftRight = IsOwnParameterChanged(kShiftRight) && OwnNormalized(kShiftRight) > 0.5f;
    for (const bool left : {true, false})
    {
        if (left ? !shiftLeft : !shiftRight)
            continue;
        std::array<float, kStepCount> values{};
        std::array<float, kStepCount> offsets{};
        for (uint32_t step = 0; step < kStepCount; ++step)
        {
            values[step] = OwnMapped(kFirstStepValue + step);
            offsets[step] = OwnMapped(kFirstStepRandom + step);
        }
        for (uint32_t j = 0; j < n; ++j)
        {
            const uint32_t from = left ? (j + 1) % n : j;
            const uint32_t to = left ? j : (j + 1) % n;
            SetOwnMapped(kFirstStepValue + to, values[from]);
            SetOwnMapped(kFirstStepRandom + to, offsets[from]);
        }
        if (left)
            std::rotate(mRandomDraws.begin(), mRandomDraws.begin() + 1, mRandomDraws.end());
        else
            std::rotate(mRandomDraws.rbegin(), mRandomDraws.rbegin() + 1, mRandomDraws.rend());
        NotifyStepValues();
        notifyRandom = notifyRandom || n > 0;
    }

    for (uint32_t step = 0; step < kStepCount; ++step)
    {
        if (!edited[step])
            continue;
        SetOwnMapped(kFirstStepRandom + step, 0.0f);
        mRandomDraws[step] = 0.0f;
        notifyRandom = true;
    }

    if (IsOwnParameterChanged(kLoopMode))
        mLoopMode = static_cast<uint32_t>(std::max(OwnMapped(kLoopMode), 0.0f));

    if (IsOwnParameterChanged(kRandomAmount))
    {
        const float amount = OwnNormalized(kRandomAmount);
        for (uint32_t step = 0; step < kStepCount; ++step)
            SetOwnMapped(kFirstStepRandom + step, amount * mRandomDraws[step]);
        notifyRandom = true;
    }

    if (IsOwnParameterChanged(kRegenerate) && OwnNormalized(kRegenerate) > 0.5f)
        Regenerate();

    if (IsOwnParameterChanged(kApplyRandom) && OwnNormalized(kApplyRandom) > 0.5f)
    {
        for (uint32_t step = 0; step < kStepCount; ++step)
        {
            SetOwnMapped(kFirstStepValue + step, GetStepValue(step));
            SetOwnMapped(kFirstStepRandom + step, 0.0f);
        }
        NotifyStepValues();
        notifyRandom = true;
    }

    if (IsOwnParameterChanged(kResetRandom) && OwnNormalized(kResetRandom) > 0.5f)
    {
        mRandomDraws.fill(0.0f);
        for (uint32_t step = 0; step < kStepCount; ++step)
            SetOwnMapped(kFirstStepRandom + step, 0.0f);
        NotifyRandomValues();
        return true;
    }

    if (notifyRandom)
        NotifyRandomValues();
    return true;
}

bool Sequencer::Process(ProcessContext& context)
{
    float* clockInput[1] = {context.mNumInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr};
    ProcessContext clockContext =
        dsp::MakeChildContext(context, clockInput, context.mNumInputs > 0 ? 1u : 0u, nullptr, 0);
    SeqPhaseHelper& clock = GetStepClock();
    clock.RunBlock(clockContext);
    const bool tick = clock.GetTriggerBuffer() != nullptr && clock.GetTriggerBuffer()[0] > 0.5f;

    ProcessContext barContext = dsp::MakeChildContext(context, nullptr, 0, nullptr, 0);
    SeqPhaseHelper& bars = GetBarCounter();
    bars.RunBlock(barContext);
    if (bars.GetTriggerBuffer() != nullptr && bars.GetTriggerBuffer()[0] > 0.5f)
    {
        ++mBarCount;
        const uint32_t mode = std::min(static_cast<uint32_t>(std::max(OwnMapped(kRegenMode), 0.0f)), 4u);
        const int32_t period = mRegenBars[mode];
        if (period != 0 && mBarCount % period == 0)
            Regenerate();
    }

    const uint32_t length = LengthValue();
    mRestarted = false;
    if (tick)
    {
        const int64_t cycle = static_cast<int64_t>(clock.GetCountBuffer()[0]);
        const uint32_t h = static_cast<uint32_t>(((cycle % length) + length) % length);
        mRestarted = h == 0;
        switch (mLoopMode)
        {
        case kForward:
            mCurrentStep = h;
            break;
        case kBackward:
            mCurrentStep = length - h - 1;
            break;
        case kPingPong:
            // The ends repeat once: 0 1 2 3 3 2 1 0 0 1 ... for a length of 4.
            if (mDirection == 0)
            {
                if (mCurrentStep < length - 1)
                    mCurrentStep = h;
                else
                    mDirection = 1;
            }
            else
            {
                if (mCurrentStep != 0)
                    mCurrentStep = length - h - 1;
                else
                    mDirection = 0;
            }
            break;
        default:
            mCurrentStep = std::min(static_cast<uint32_t>(mRandom.NextUnit() * static_cast<float>(length)), length - 1);
            break;
        }
    }

    float value = GetStepValue(mCurrentStep);
    const float phase = clock.GetPhaseBuffer() != nullptr ? clock.GetPhaseBuffer()[0] : 0.0f;
    const float smooth = OwnMapped(kSmooth);
    if (phase < smooth)
    {
        // Glide from the step before in index order, along a raised cosine.
        const float previous = GetStepValue((mCurrentStep + length - 1) % length);
        const float ratio = phase / smooth;
        const float x = ratio * ratio * dsp::kPiSquared;
        const float w = (1.0f - dsp::CosOfSquaredAngle(x)) * 0.5f;
        value = previous * (1.0f - w) + value * w;
    }
    if (OwnMapped(kBipolar) > 0.5f)
        value = 2.0f * value - 1.0f;
    if (context.mNumOutputs > 0 && context.mOutputs != nullptr && context.mOutputs[0] != nullptr)
        context.mOutputs[0][0] = value * mAdditional[kScale].GetModulatedValue(context, 1);
    SetOwnMapped(kOutCurrentStep, static_cast<float>(mCurrentStep));
    return true;
}

} // namespace Orvanta::engine
