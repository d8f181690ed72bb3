#include "product/FX9Container.h"

#include "basictools/math/mapping/MappingTools.h"
#include "simd/Block.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Orvanta::Processor
{

namespace
{

// Where a slot input comes from: the slot's shared modulation, one of its
// eight modulations, or nothing (an unmodulated input).
constexpr int8_t kShared = -1;
constexpr int8_t kNone = -2;

struct InputRoute
{
    uint8_t mEntry;
    int8_t mSource;
};

using RouteList = std::initializer_list<InputRoute>;

// The entries of a slot's input list each effect type reads its modulation
// from. Type 2's first modulation moves with the alternative wiring.
const RouteList& RoutesOf(uint64_t type, bool type2AltWiring)
{
    static const RouteList kNothing{};
    static const RouteList kType2{{12, kShared}, {13, 0}, {14, 1}, {17, 2}, {15, 3}, {16, 4}, {18, 5}, {19, kNone}};
    static const RouteList kType2Alt{{12, kShared}, {13, kNone}, {14, 1}, {17, 2},
                                     {15, 3},       {16, 4},     {18, 5}, {19, 0}};
    static const RouteList kRoutes[] = {
        {},
        {{3, kShared}, {6, 0}, {7, 1}, {9, 2}, {8, 3}, {5, 4}, {4, 5}, {11, 6}},
        {},
        {{20, kShared}, {21, 0}, {23, 1}, {25, 2}, {24, 3}, {22, 4}},
        {{28, kShared}, {29, 0}, {30, 1}, {33, 2}, {35, 3}, {31, 4}, {32, 5}, {34, 6}, {36, 7}},
        {{37, kShared}, {39, 0}, {38, 1}},
        {{40, kShared}, {41, 0}},
        {{42, kShared}, {43, 0}, {44, 1}},
        {{45, kShared}, {46, 0}, {47, 1}, {48, 2}},
        {{49, kShared}, {52, 0}, {50, 1}, {51, 2}},
        {{55, kShared}, {57, 0}, {56, 1}, {58, 2}, {59, 3}, {60, 4}, {61, 5}, {62, 6}},
        {{63, kShared}, {64, 0}, {65, 1}},
        {{71, kShared}, {72, 0}, {73, 1}},
        {{74, kShared}, {75, 0}, {76, 1}, {77, 2}, {78, 3}, {79, 4}},
        {{91, kShared}, {90, 0}},
        {{93, kShared}, {94, 0}, {95, 1}, {96, kNone}, {97, 3}, {98, 4}},
        {{99, kShared}, {100, 0}},
        {{101, kShared}, {104, 0}, {102, 1}, {103, 2}, {105, 3}, {106, 4}},
        {{107, kShared}, {108, 0}, {109, 1}, {110, 2}},
    };
    static_assert(std::size(kRoutes) == FXVariant::kTypeCount);
    if (type == FXVariant::kDelay)
        return type2AltWiring ? kType2Alt : kType2;
    return type < std::size(kRoutes) ? kRoutes[type] : kNothing;
}

float DecibelsToGain(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

} // namespace

template <int VariantA, int VariantB>
FX9Container<VariantA, VariantB>::FX9Container(uint8_t type2AltWiring)
    : Bus("", kInputCount, 2,
          {"FX_Routing", "FX_Enable", "__FX_InGainCompensated", "FX_Bus1_Volume", "FX_Bus2_Volume"})
    , mType2AltWiring(type2AltWiring)
{
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const auto exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    ConfigureSteppedParameter(kOwnId + kRouting, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kOwnId + kEnable, 2, 0.0f, 1.0f);
    ConfigureParameter(kOwnId + kInGainCompensated, linear, -40.0f, 40.0f, 1.0f);
    ConfigureParameter(kOwnId + kBus1Volume, exponential, -80.0f, 24.0f, -3.0f);
    ConfigureParameter(kOwnId + kBus2Volume, exponential, -80.0f, 24.0f, -3.0f);
    for (const uint32_t own : {kInGainCompensated, kBus1Volume, kBus2Volume})
        SetParameterMapped(kOwnId + own, 0.0f);

    for (std::vector<float*>& inputs : mSlotInputs)
        inputs.assign(FXVariant::kInputCount, nullptr);
}

template <int VariantA, int VariantB>
void FX9Container<VariantA, VariantB>::SetOrder(const uint8_t* bytes, uint32_t length)
{
    const uint32_t count = bytes ? std::min(length, kSlotCount) : 0;
    Order order{};
    std::array<bool, kSlotCount> used{};
    for (uint32_t position = 0; position < count; ++position)
    {
        const uint8_t slot = bytes[position];
        if (slot >= kSlotCount || used[slot])
        {
            RequestOrder(DefaultOrder(), false);
            return;
        }
        used[slot] = true;
        order[position] = slot;
    }
    uint32_t position = count;
    for (uint8_t slot = 0; slot < kSlotCount; ++slot)
        if (!used[slot])
            order[position++] = slot;
    RequestOrder(order, true);
}

template <int VariantA, int VariantB>
void FX9Container<VariantA, VariantB>::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    dsp::AllocateScratchBuffers(blockSize, mWorkStorage, mWork.data(), kWorkBufferCount);
    mBlockSize = blockSize;
    for (dsp::SmootherLPF* smoother : {&mBus1Smoother, &mBus2Smoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
    Bus::SetSampleRate(sampleRate, blockSize);
}

template <int VariantA, int VariantB>
float FX9Container<VariantA, VariantB>::BusGainTarget(uint32_t volumeOwn)
{
    return DecibelsToGain(OwnMapped(volumeOwn)) * 0.5f * DecibelsToGain(-OwnMapped(kInGainCompensated));
}

template <int VariantA, int VariantB>
void FX9Container<VariantA, VariantB>::ResetState(bool hard)
{
    mBus1Smoother.Reset(BusGainTarget(kBus1Volume));
    mBus2Smoother.Reset(BusGainTarget(kBus2Volume));
    Bus::ResetState(hard);
}

template <int VariantA, int VariantB>
bool FX9Container<VariantA, VariantB>::UpdateParameters(dsp::ProcessContext&)
{
    if (IsOwnParameterChanged(kRouting))
        mRoutingMode = static_cast<int32_t>(OwnMapped(kRouting));
    if (IsOwnParameterChanged(kEnable) && mAdditional[kEnable].GetNormalizedValue() < 0.5f)
        Reset(false);
    const bool gainChanged = IsOwnParameterChanged(kInGainCompensated);
    if (gainChanged)
    {
        mInGain.fill(DecibelsToGain(OwnMapped(kInGainCompensated)));
        mInGainInverse.fill(1.0f / mInGain[0]);
    }
    if (gainChanged || IsOwnParameterChanged(kBus1Volume))
        mBus1Smoother.SetTarget(BusGainTarget(kBus1Volume));
    if (gainChanged || IsOwnParameterChanged(kBus2Volume))
        mBus2Smoother.SetTarget(BusGainTarget(kBus2Volume));
    return true;
}

template <int VariantA, int VariantB>
FXVariant& FX9Container<VariantA, VariantB>::Slot(uint32_t slot)
{
    switch (slot)
    {
    case 1:
        return GetChild<1>();
    case 2:
        return GetChild<2>();
    case 3:
        return GetChild<3>();
    default:
        return GetChild<0>();
    }
}

template <int VariantA, int VariantB>
void FX9Container<VariantA, VariantB>::WireSlotInputs(const dsp::ProcessContext& context, uint32_t slot)
{
    std::vector<float*>& inputs = mSlotInputs[slot];
    inputs[0] = mWork[kCompensatedLeft];
    inputs[1] = mWork[kCompensatedRight];
    const auto input = [&context](uint32_t index) { return const_cast<float*>(dsp::GetInputBuffer(context, index)); };
    float* shared = input(kSharedModulationInput + slot);
    inputs[FXVariant::kSendLevelInput] = shared;
    const uint32_t first = kSlotModulationInput + kSlotModulationCount * slot;
    for (const InputRoute& route : RoutesOf(Slot(slot).ResolveActiveModule(), mType2AltWiring != 0))
    {
        if (route.mSource == kShared)
            inputs[route.mEntry] = shared;
        else if (route.mSource == kNone)
            inputs[route.mEntry] = nullptr;
        else
            inputs[route.mEntry] = input(first + static_cast<uint32_t>(route.mSource));
    }
}

template <int VariantA, int VariantB>
bool FX9Container<VariantA, VariantB>::RunSlot(const dsp::ProcessContext& context, uint32_t slot, float** outputs)
{
    dsp::ProcessContext slotContext =
        dsp::MakeChildContext(context, mSlotInputs[slot].data(), FXVariant::kInputCount, outputs, 2);
    return Slot(slot).RunBlock(slotContext);
}

template <int VariantA, int VariantB>
bool FX9Container<VariantA, VariantB>::Process(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (context.mNumInputs < 2 || context.mNumOutputs < 2 || frames > mBlockSize)
        return false;
    if (mAdditional[kEnable].GetNormalizedValue() < 0.5f)
    {
        for (uint32_t channel = 0; channel < 2; ++channel)
            if (context.mInputs[channel] != context.mOutputs[channel])
                std::copy(context.mInputs[channel], context.mInputs[channel] + frames, context.mOutputs[channel]);
        return true;
    }

    const simd::native_float4 inGain = simd::LoadFloat4(mInGain.data());
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        const float* input = context.mInputs[channel];
        float* compensated = mWork[kCompensatedLeft + channel];
        uint32_t i = 0;
        for (; i + 4 <= frames; i += 4)
            simd::StoreFloat4(compensated + i, simd::LoadFloat4(input + i) * inGain);
        for (; i < frames; ++i)
            compensated[i] = input[i] * mInGain[i & 3];
    }
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        WireSlotInputs(context, slot);

    if (mRoutingMode != 0)
    {
        ProcessParallel(context);
        return true;
    }

    mUseCompensatedInput = true;
    std::fill(mWork[kSecondBusLeft], mWork[kSecondBusLeft] + frames, 0.0f);
    std::fill(mWork[kSecondBusRight], mWork[kSecondBusRight] + frames, 0.0f);
    ProcessChain(context);
    bool anySend = false;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        anySend = Slot(slot).IsSendActive() || anySend;
    const simd::native_float4 inverse = simd::LoadFloat4(mInGainInverse.data());
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        float* output = context.mOutputs[channel];
        const float* send = mWork[kSecondBusLeft + channel];
        uint32_t i = 0;
        if (anySend)
            for (; i + 4 <= frames; i += 4)
                simd::StoreFloat4(output + i, (simd::LoadFloat4(output + i) + simd::LoadFloat4(send + i)) * inverse);
        else
            for (; i + 4 <= frames; i += 4)
                simd::StoreFloat4(output + i, simd::LoadFloat4(output + i) * inverse);
        for (; i < frames; ++i)
            output[i] = (anySend ? output[i] + send[i] : output[i]) * mInGainInverse[i & 3];
    }
    return true;
}

template <int VariantA, int VariantB>
bool FX9Container<VariantA, VariantB>::ProcessSlot(dsp::ProcessContext& context, uint32_t slot, float** stageInput,
                                                    float** stageOutput)
{
    if (slot >= kSlotCount)
        slot = 0;
    std::vector<float*>& inputs = mSlotInputs[slot];
    if (!mUseCompensatedInput)
    {
        inputs[0] = stageInput[0];
        inputs[1] = stageInput[1];
    }
    mUseCompensatedInput = false;

    if (!Slot(slot).IsSendActive())
        return RunSlot(context, slot, stageOutput);

    float* temp[2] = {mWork[kTempLeft], mWork[kTempRight]};
    const bool result = RunSlot(context, slot, temp);
    const uint32_t frames = context.mNumFrames;
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        // The slot's own input: at the head of the chain that is the
        // compensated input, which the chain's output scales back.
        const float* dry = inputs[channel];
        if (dry != stageOutput[channel])
            std::copy(dry, dry + frames, stageOutput[channel]);
        float* send = mWork[kSecondBusLeft + channel];
        for (uint32_t i = 0; i < frames; ++i)
            send[i] += temp[channel][i];
    }
    return result;
}

template <int VariantA, int VariantB>
void FX9Container<VariantA, VariantB>::ProcessParallel(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    float* temp[2] = {mWork[kTempLeft], mWork[kTempRight]};
    float* secondBus[2] = {mWork[kSecondBusLeft], mWork[kSecondBusRight]};

    RunSlot(context, 0, temp);
    mSlotInputs[1][0] = temp[0];
    mSlotInputs[1][1] = temp[1];
    RunSlot(context, 1, context.mOutputs);
    ApplyBusGain(mBus1Smoother, mWork[kBus1Ramp], context.mOutputs, nullptr, frames);

    RunSlot(context, 2, secondBus);
    mSlotInputs[3][0] = secondBus[0];
    mSlotInputs[3][1] = secondBus[1];
    RunSlot(context, 3, temp);
    ApplyBusGain(mBus2Smoother, mWork[kBus2Ramp], temp, context.mOutputs, frames);
}

template <int VariantA, int VariantB>
void FX9Container<VariantA, VariantB>::ApplyBusGain(dsp::SmootherLPF& smoother, float* ramp, float** pair,
                                                     float** destination, uint32_t frames)
{
    const bool moving = smoother.IsMoving();
    if (moving)
        dsp::RenderValues(smoother, ramp, frames);
    const float gain = static_cast<float>(smoother.GetCurrent());
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        const float* source = pair[channel];
        if (destination == nullptr)
        {
            float* signal = pair[channel];
            if (moving)
                for (uint32_t i = 0; i < frames; ++i)
                    signal[i] *= ramp[i];
            else if (gain == 0.0f)
                std::fill(signal, signal + frames, 0.0f);
            else if (gain != 1.0f)
                for (uint32_t i = 0; i < frames; ++i)
                    signal[i] *= gain;
            continue;
        }
        float* sum = destination[channel];
        if (moving)
            for (uint32_t i = 0; i < frames; ++i)
                sum[i] += source[i] * ramp[i];
        else if (gain != 0.0f)
            for (uint32_t i = 0; i < frames; ++i)
                sum[i] += source[i] * gain;
    }
}

template class FX9Container<1, 1>;

} // namespace Orvanta::Processor
