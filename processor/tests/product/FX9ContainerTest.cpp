#include "product/FX9Container.h"

#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using Orvanta::dsp::FixedStringBuilder;
using Orvanta::Processor::FXVariant;
using ProcessorTest::SignalBuffers;

namespace
{

using EffectBus = Orvanta::Processor::FX9Container<1, 1>;
using Order = EffectBus::Order;

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kOwn = EffectBus::kOwnId;

float Step(uint32_t k, uint32_t count)
{
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
}

uint32_t SlotOwnId(uint32_t slot, uint32_t own)
{
    return slot * FXVariant::kParameterCount + FXVariant::kOwnId + own;
}

float Signal(uint32_t i)
{
    return 0.5f * std::sin(0.05f * static_cast<float>(i)) + 0.1f;
}

using Stereo = std::array<std::vector<float>, 2>;

// A slot on its own over `inputs` (modulations as set there), fed input(i)
// left and -input(i) right.
template <typename Input>
Stereo RenderSlot(FXVariant& slot, SignalBuffers& inputs, uint32_t blocks, Input input)
{
    SignalBuffers out(2, kBlock);
    Stereo rendered;
    for (uint32_t b = 0; b < blocks; ++b)
    {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            inputs[0][i] = input(b * kBlock + i);
            inputs[1][i] = -input(b * kBlock + i);
        }
        auto context = ProcessorTest::MakeContext(&inputs, &out, kBlock);
        slot.RunBlock(context);
        for (uint32_t channel = 0; channel < 2; ++channel)
            rendered[channel].insert(rendered[channel].end(), out[channel], out[channel] + kBlock);
    }
    return rendered;
}

// One prepared bus with its buffers: all 38 inputs (modulations inactive),
// both outputs. Slots default to "no effect".
struct BusRig
{
    explicit BusRig(bool enabled = true, bool prepare = true)
        : mBus(std::make_unique<EffectBus>(0))
        , mInputs(EffectBus::kInputCount, kBlock)
        , mOutputs(2, kBlock)
    {
        mBus->SetParameter(kOwn + EffectBus::kEnable, enabled ? 1.0f : 0.0f);
        if (prepare)
            mBus->Prepare(kRate, kBlock);
    }

    // Bypassed without copying its input: the slot writes silence.
    void SilenceSlot(uint32_t slot)
    {
        mBus->SetParameter(SlotOwnId(slot, FXVariant::kCopyOnBypass), 0.0f);
        mBus->SetParameter(SlotOwnId(slot, FXVariant::kBypass), 1.0f);
    }

    void SetSlotType(uint32_t slot, uint32_t type)
    {
        mBus->SetParameter(SlotOwnId(slot, FXVariant::kModuleType), Step(type, FXVariant::kTypeCount));
    }

    // One block of input(i) left and -input(i) right; the output is appended.
    template <typename Input>
    void Run(uint32_t blocks, Input input)
    {
        for (uint32_t b = 0; b < blocks; ++b)
        {
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                mInputs[0][i] = input(mPosition + i);
                mInputs[1][i] = -input(mPosition + i);
            }
            auto context = ProcessorTest::MakeContext(&mInputs, &mOutputs, kBlock);
            mBus->RunBlock(context);
            for (uint32_t channel = 0; channel < 2; ++channel)
            {
                mIn[channel].insert(mIn[channel].end(), mInputs[channel], mInputs[channel] + kBlock);
                mOut[channel].insert(mOut[channel].end(), mOutputs[channel], mOutputs[channel] + kBlock);
            }
            mPosition += kBlock;
        }
    }

    std::unique_ptr<EffectBus> mBus;
    SignalBuffers mInputs;
    SignalBuffers mOutputs;
    uint32_t mPosition = 0;
    std::vector<float> mIn[2];
    std::vector<float> mOut[2];
};

TEST(FX9Container, ParametersFollowTheSlotsWithTheirNamesAndInitialValues)
{
    EffectBus bus(0);
    EXPECT_EQ(EffectBus::kParameterCount, 2241u);
    struct Case
    {
        uint32_t mId;
        const char* mName;
    };
    for (const Case& c : {Case{0, "FX1_"}, Case{559, "FX2_"}, Case{1677, "FX4_"}, Case{2236, "FX_Routing"},
                          Case{2237, "FX_Enable"}, Case{2238, "__FX_InGainCompensated"},
                          Case{2240, "FX_Bus2_Volume"}})
    {
        char buffer[160] = {};
        FixedStringBuilder builder(buffer, sizeof(buffer), 1);
        bus.GetParameterName(c.mId, builder);
        EXPECT_EQ(std::string(buffer).rfind(c.mName, 0), 0u) << c.mId << " " << buffer;
    }
    EXPECT_FLOAT_EQ(bus.GetParameterMapped(kOwn + EffectBus::kEnable), 0.0f);
    EXPECT_NEAR(bus.GetParameterMapped(kOwn + EffectBus::kInGainCompensated), 0.0f, 1e-4f);
    EXPECT_NEAR(bus.GetParameterNormalized(kOwn + EffectBus::kBus1Volume), 0.4376f, 1e-3f);
    EXPECT_NEAR(bus.GetParameterNormalized(kOwn + EffectBus::kBus2Volume), 0.4376f, 1e-3f);
}

TEST(FX9Container, DisabledBusCopiesItsInputBitForBit)
{
    BusRig rig(false);
    for (uint32_t slot = 0; slot < 4; ++slot)
        rig.SetSlotType(slot, FXVariant::kReverb + slot);
    rig.mBus->SetParameterMapped(kOwn + EffectBus::kInGainCompensated, 12.0f);
    rig.Run(20, Signal);
    for (uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_EQ(rig.mOut[channel], rig.mIn[channel]);
}

struct OrderCase
{
    std::vector<uint8_t> mBytes;
    Order mExpected;
};

class FX9ContainerOrder : public testing::TestWithParam<OrderCase>
{
};

// Before the first block an order applies at once; while running, it applies
// by the next order change.
TEST_P(FX9ContainerOrder, OrdersAreAlwaysPermutationsOfTheSlots)
{
    const OrderCase& c = GetParam();
    BusRig idle;
    idle.mBus->SetOrder(c.mBytes.data(), static_cast<uint32_t>(c.mBytes.size()));
    EXPECT_EQ(idle.mBus->GetCurrentOrder(), c.mExpected);

    BusRig running;
    running.Run(1, Signal);
    running.mBus->SetOrder(c.mBytes.data(), static_cast<uint32_t>(c.mBytes.size()));
    running.Run(20, Signal);
    EXPECT_EQ(running.mBus->GetCurrentOrder(), c.mExpected);
    EXPECT_FALSE(running.mBus->IsOrderPending());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FX9ContainerOrder,
    testing::Values(OrderCase{{3, 2, 1, 0}, {3, 2, 1, 0}}, OrderCase{{1, 1, 2, 3}, {0, 1, 2, 3}},
                    OrderCase{{2, 0, 3, 2}, {0, 1, 2, 3}}, OrderCase{{0, 7, 1, 2}, {0, 1, 2, 3}},
                    OrderCase{{255, 0, 1, 2}, {0, 1, 2, 3}}, OrderCase{{2, 0}, {2, 0, 1, 3}},
                    OrderCase{{3}, {3, 0, 1, 2}}, OrderCase{{}, {0, 1, 2, 3}},
                    OrderCase{{1, 3, 0, 2, 1, 1}, {1, 3, 0, 2}}));

TEST(FX9Container, OrderChangeFadesOutThenBackIn)
{
    BusRig rig;
    rig.Run(4, [](uint32_t) { return 1.0f; });
    const size_t start = rig.mOut[0].size();
    const Order reversed{3, 2, 1, 0};
    rig.mBus->SetOrder(reversed.data(), 4);
    rig.Run(20, [](uint32_t) { return 1.0f; });

    const std::vector<float>& out = rig.mOut[0];
    const auto lowest = std::min_element(out.begin() + static_cast<long>(start), out.end());
    EXPECT_EQ(*lowest, 0.0f);
    // 5 ms down (240 samples), then 5 ms back up.
    const long silentAt = lowest - out.begin() - static_cast<long>(start);
    EXPECT_NEAR(static_cast<double>(silentAt), 240.0, kBlock);
    EXPECT_NEAR(out[start + 120], 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(out.back(), 1.0f);
    EXPECT_EQ(rig.mBus->GetCurrentOrder(), reversed);
}

struct GainCase
{
    bool mParallel;
    float mInGainDb;
    int mSilencedSlot; // -1: none
    float mExpectedGain;
};

class FX9ContainerGain : public testing::TestWithParam<GainCase>
{
};

// With pass-through slots: the serial chain gives the input gain back, each
// parallel bus adds half of the input at 0 dB.
TEST_P(FX9ContainerGain, RoutingsSumAsTheirVolumesSay)
{
    const GainCase& c = GetParam();
    BusRig rig(true, false);
    rig.mBus->SetParameter(kOwn + EffectBus::kRouting, c.mParallel ? 1.0f : 0.0f);
    rig.mBus->SetParameterMapped(kOwn + EffectBus::kInGainCompensated, c.mInGainDb);
    if (c.mSilencedSlot >= 0)
        rig.SilenceSlot(static_cast<uint32_t>(c.mSilencedSlot));
    rig.mBus->Prepare(kRate, kBlock);
    rig.Run(10, Signal);
    for (uint32_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < rig.mOut[channel].size(); ++i)
            ASSERT_NEAR(rig.mOut[channel][i], c.mExpectedGain * rig.mIn[channel][i], 1e-5f) << channel << " " << i;
}

INSTANTIATE_TEST_SUITE_P(Routings, FX9ContainerGain,
                         testing::Values(GainCase{false, 0.0f, -1, 1.0f}, GainCase{false, 6.0f, -1, 1.0f},
                                         GainCase{false, 0.0f, 2, 0.0f}, GainCase{true, 0.0f, -1, 1.0f},
                                         GainCase{true, 0.0f, 0, 0.5f}, GainCase{true, 0.0f, 3, 0.5f},
                                         GainCase{true, 6.0f, 2, 0.5f}, GainCase{true, -12.0f, 1, 0.5f}));

TEST(FX9Container, BusVolumeChangesGlideToTheirTargets)
{
    BusRig rig(true, false);
    rig.mBus->SetParameter(kOwn + EffectBus::kRouting, 1.0f);
    rig.SilenceSlot(2);
    rig.mBus->Prepare(kRate, kBlock);
    rig.Run(2, [](uint32_t) { return 1.0f; });
    rig.mBus->SetParameterMapped(kOwn + EffectBus::kBus1Volume, -6.0f);
    rig.Run(20, [](uint32_t) { return 1.0f; });
    const std::vector<float>& out = rig.mOut[0];
    EXPECT_FLOAT_EQ(out[2 * kBlock - 1], 0.5f);
    EXPECT_GT(out[2 * kBlock], 0.25f);
    EXPECT_LT(out[2 * kBlock + 4], 0.5f);
    EXPECT_NEAR(out.back(), 0.5f * std::pow(10.0f, -6.0f / 20.0f), 1e-4f);
}

// A send slot passes its input on and its effect is added after the chain,
// the same at any input gain (up to the effect's own level dependence): the
// gain is given back on the dry path too.
TEST(FX9Container, SendSlotAddsItsEffectBesideTheDryChain)
{
    const auto impulse = [](uint32_t i) { return i == 0 ? 1.0f : 0.0f; };
    const auto configure = [](auto& module, uint32_t firstId) {
        module.SetParameter(firstId + FXVariant::kModuleType, Step(FXVariant::kDelay, FXVariant::kTypeCount));
        module.SetParameter(firstId + FXVariant::kRoutingMode, 1.0f);
        module.SetParameter(firstId + FXVariant::kDryWet, 1.0f);
        module.SetParameter(firstId + FXVariant::kSendLevel, 1.0f);
    };
    constexpr uint32_t kBlocks = 200;

    // The effect alone on the same input.
    FXVariant alone("FX");
    configure(alone, FXVariant::kOwnId);
    alone.Prepare(kRate, kBlock);
    SignalBuffers in(FXVariant::kInputCount, kBlock);
    const Stereo effect = RenderSlot(alone, in, kBlocks, impulse);
    ASSERT_GT(*std::max_element(effect[0].begin() + 1, effect[0].end()), 1e-3f);

    for (const uint32_t sendSlot : {0u, 2u})
        for (const float inGainDb : {0.0f, 6.0f})
        {
            BusRig rig(true, false);
            configure(*rig.mBus, sendSlot * FXVariant::kParameterCount + FXVariant::kOwnId);
            rig.mBus->SetParameterMapped(kOwn + EffectBus::kInGainCompensated, inGainDb);
            rig.mBus->Prepare(kRate, kBlock);
            rig.Run(kBlocks, impulse);
            for (uint32_t channel = 0; channel < 2; ++channel)
                for (size_t i = 0; i < rig.mOut[channel].size(); ++i)
                    ASSERT_NEAR(rig.mOut[channel][i], rig.mIn[channel][i] + effect[channel][i],
                                1e-5f + 0.01f * std::fabs(effect[channel][i]))
                        << sendSlot << " " << inGainDb << " " << channel << " " << i;
        }
}

struct WiringCase
{
    uint32_t mType;
    uint32_t mSlot;
    uint8_t mType2AltWiring;
    uint32_t mBusInput;
    std::vector<uint32_t> mSlotEntries;
    bool mFullyWet = true; // else the slot's default mix
};

class FX9ContainerWiring : public testing::TestWithParam<WiringCase>
{
};

// A modulation on a bus input reaches the slot's effect on the input its type
// reads it from: the bus sounds like the effect alone modulated there.
TEST_P(FX9ContainerWiring, ModulationReachesTheEffectOfTheSlot)
{
    const WiringCase& c = GetParam();
    constexpr uint32_t kBlocks = 60;
    constexpr float kModulation = 0.4f;
    const float typeValue = Step(c.mType, FXVariant::kTypeCount);

    const auto renderAlone = [&](bool modulated) {
        FXVariant alone("FX");
        alone.SetParameter(FXVariant::kOwnId + FXVariant::kModuleType, typeValue);
        if (c.mFullyWet)
            alone.SetParameter(FXVariant::kOwnId + FXVariant::kDryWet, 1.0f);
        alone.Prepare(kRate, kBlock);
        SignalBuffers in(FXVariant::kInputCount, kBlock);
        for (const uint32_t entry : c.mSlotEntries)
        {
            in.SetActive(entry, modulated);
            std::fill(in[entry], in[entry] + kBlock, modulated ? kModulation : 0.0f);
        }
        return RenderSlot(alone, in, kBlocks, Signal)[0];
    };

    BusRig rig(true, false);
    rig.mBus = std::make_unique<EffectBus>(c.mType2AltWiring);
    rig.mBus->SetParameter(kOwn + EffectBus::kEnable, 1.0f);
    rig.SetSlotType(c.mSlot, c.mType);
    if (c.mFullyWet)
        rig.mBus->SetParameter(SlotOwnId(c.mSlot, FXVariant::kDryWet), 1.0f);
    rig.mBus->Prepare(kRate, kBlock);
    rig.mInputs.SetActive(c.mBusInput, true);
    std::fill(rig.mInputs[c.mBusInput], rig.mInputs[c.mBusInput] + kBlock, kModulation);
    rig.Run(kBlocks, Signal);

    const std::vector<float> modulated = renderAlone(true);
    const std::vector<float> plain = renderAlone(false);
    double difference = 0.0;
    for (size_t i = 0; i < modulated.size(); ++i)
    {
        ASSERT_NEAR(rig.mOut[0][i], modulated[i], 1e-5f) << i;
        difference += std::fabs(modulated[i] - plain[i]);
    }
    EXPECT_GT(difference, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FX9ContainerWiring,
    testing::Values(WiringCase{FXVariant::kDelay, 0, 0, EffectBus::kSlotModulationInput, {13}},
                    WiringCase{FXVariant::kDelay, 0, 1, EffectBus::kSlotModulationInput, {19}},
                    WiringCase{FXVariant::kBitCrusher, 1, 0, EffectBus::kSlotModulationInput + 8, {64}},
                    WiringCase{FXVariant::kMultiModeFilter, 3, 0, EffectBus::kSlotModulationInput + 24 + 1, {73}},
                    WiringCase{FXVariant::kBitCrusher, 2, 0, EffectBus::kSharedModulationInput + 2,
                               {63, FXVariant::kSendLevelInput}, false}));

TEST(FX9Container, NothingIsAllocatedWhileRunning)
{
    BusRig rig;
    rig.SetSlotType(1, FXVariant::kChorus);
    rig.SetSlotType(3, FXVariant::kDelay);
    rig.mBus->SetParameter(SlotOwnId(3, FXVariant::kRoutingMode), 1.0f);
    rig.Run(2, Signal);
    rig.mIn[0].reserve(100 * kBlock);
    rig.mIn[1].reserve(100 * kBlock);
    rig.mOut[0].reserve(100 * kBlock);
    rig.mOut[1].reserve(100 * kBlock);
    const Order order{2, 3, 0, 1};
    ProcessorTest::AllocationCounter counter;
    rig.mBus->SetOrder(order.data(), 4);
    rig.Run(20, Signal);
    rig.mBus->SetParameter(kOwn + EffectBus::kRouting, 1.0f);
    rig.mBus->SetParameterMapped(kOwn + EffectBus::kBus2Volume, -10.0f);
    rig.Run(20, Signal);
    rig.mBus->SetParameter(kOwn + EffectBus::kEnable, 0.0f);
    rig.Run(4, Signal);
    EXPECT_EQ(counter.Count(), 0u);
}

} // namespace
