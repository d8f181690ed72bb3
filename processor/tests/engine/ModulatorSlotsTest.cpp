#include "engine/ModulatorSlotsManager.h"
#include "modulation/ModulationsManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using Orvanta::Processor::ModulationsManager;
using Orvanta::Processor::ProductModulations;
using Manager = Orvanta::engine::ModulatorSlotsManager<3, 16, ProductModulations>;
using Slot = Manager::Slot;

namespace
{

constexpr uint32_t kSlotParameters = 536;
constexpr float kUnwritten = 7.0f;

struct CountingListener : Orvanta::engine::ModulatorSlotListener
{
    void OnStepValuesChanged(uint32_t) override { ++mSteps; }
    void OnRandomValuesChanged(uint32_t) override { ++mRandoms; }
    void OnValuesRandomized(uint32_t) override { ++mValues; }
    int mSteps = 0;
    int mRandoms = 0;
    int mValues = 0;
};

// Reset source ids as positions in each generator's list.
uint32_t FunctionSource(uint32_t id) { return id - 1; }
uint32_t SequencerSource(uint32_t id) { return id == 0 ? 0 : id - 1; }
uint32_t EnvelopeSource(uint32_t id) { return id - 1; }

class ModulatorSlots : public ::testing::Test
{
protected:
    ModulatorSlots()
        : mSlots(&mActive, 10, 77, &mListener, {"Modulator1", "Modulator2", "Modulator3"})
    {
        mActive.reserve(16);
        mSlots.SetMatrix(&mMatrix);
        for (uint32_t s = 0; s < 3; ++s)
            mSlots.GetSlot(s).SetAvailableTypes({0, 1, 2, 3, 4});
        mMatrix.Prepare(48000.0f, 32);
        mSlots.Prepare(48000.0f, 32);
    }

    void Block()
    {
        Orvanta::dsp::ProcessContext context{};
        context.mNumFrames = 32;
        context.mTempo = 120.0f;
        ASSERT_TRUE(mSlots.RunBlock(context));
        ASSERT_TRUE(mMatrix.RunBlock(context));
    }

    void Set(uint32_t slot, uint32_t own, float mapped)
    {
        mSlots.SetParameterMapped(kSlotParameters * slot + Slot::kParameterCount - Slot::kOwnCount + own, mapped);
    }

    // Slot s on with a type and a reset source position for that type.
    void Configure(uint32_t slot, uint32_t type, uint32_t own, float position)
    {
        Set(slot, Slot::kOffOn, 1.0f);
        Set(slot, Slot::kType, static_cast<float>(type));
        Set(slot, own, position);
    }

    float& VoiceOutput(uint32_t slot, uint32_t voice) { return mMatrix.GetVoiceSourceBuffer(voice, 10 + slot).mData[0]; }
    float& GlobalOutput(uint32_t slot) { return mMatrix.GetSourceBuffer(10 + slot).mData[0]; }
    bool Subscribed(uint32_t follower, uint32_t source) { return mSlots.GetSubscribers(source).Contains(follower); }

    ModulationsManager mMatrix;
    std::vector<uint32_t> mActive;
    CountingListener mListener;
    Manager mSlots;
};

} // namespace

TEST_F(ModulatorSlots, ParametersAreNumberedAndNamedPerSlot)
{
    EXPECT_EQ(536u, Slot::kParameterCount);
    EXPECT_EQ(1608u, Manager::kParameterCount);
    EXPECT_EQ(326u, Slot::kInputCount);
    EXPECT_EQ(17u, Slot::kOutputCount);
    const std::vector<std::pair<uint32_t, std::string>> names{
        {524, "Modulator1_Off/On"},
        {536 + 525, "Modulator2_Type"},
        {2 * 536 + 535, "Modulator3_DADSR_ResetSource"},
        {94, "Modulator1_ModFunction_PointX1"},
        {536 + 465, "Modulator2_RandomAndHold_Mode"},
        {485 + 14, "Modulator1_DADSR_DADSRGate"}};
    for (const auto& [id, expected] : names)
    {
        char buffer[128];
        Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer));
        mSlots.GetParameterName(id, builder);
        EXPECT_EQ(expected, builder.GetText()) << id;
    }
}

TEST_F(ModulatorSlots, TypeAlwaysIndexesTheOfferedTypes)
{
    EXPECT_EQ(5u, mSlots.GetSlot(0).GetAvailableTypeCount());
    mSlots.SetParameter(525, 1.0f);
    Block();
    EXPECT_EQ(Slot::kVoiceModulatorType, mSlots.GetSlot(0).GetType());

    Slot own("Modulator");
    EXPECT_EQ(4u, own.GetAvailableTypeCount());
    own.SetParameter(Slot::OwnId(Slot::kType), 1.0f);
    EXPECT_EQ(3.0f, own.GetParameterMapped(Slot::OwnId(Slot::kType)));
    own.SetAvailableTypes({4, 2, 9});
    EXPECT_EQ(2u, own.GetAvailableTypeCount());
    EXPECT_EQ(2u, own.GetAvailableType(0));
    EXPECT_EQ(4u, own.GetAvailableType(1));
    EXPECT_EQ(0.0f, own.GetParameterNormalized(Slot::OwnId(Slot::kType)));
}

TEST_F(ModulatorSlots, InputsAndOutputsAreBoundToTheMatrix)
{
    const uint32_t g = 77 + 19; // slot 1
    EXPECT_EQ(mMatrix.GetDestinationBuffer(g + 1).mData, mSlots.GetInput(1, 1));
    EXPECT_EQ(mMatrix.GetVoiceDestinationBuffer(5, g + 3).mData, mSlots.GetInput(1, 2 + 2 * 5 + 1));
    EXPECT_EQ(mMatrix.GetVoiceDestinationBuffer(2, g + 6).mData, mSlots.GetInput(1, 36 + 5 * 2 + 1));
    EXPECT_EQ(mMatrix.GetDestinationBuffer(g + 8).mData, mSlots.GetInput(1, 116 + 4));
    EXPECT_EQ(mMatrix.GetVoiceDestinationBuffer(3, g + 9).mData, mSlots.GetInput(1, 121 + 12 * 3 + 7));
    EXPECT_EQ(nullptr, mSlots.GetInput(1, 121 + 12 * 3 + 6));
    EXPECT_EQ(mMatrix.GetDestinationBuffer(g + 14).mData, mSlots.GetInput(1, 313 + 8));
    EXPECT_EQ(mMatrix.GetDestinationBuffer(g + 18).mData, mSlots.GetInput(1, 325));
    EXPECT_EQ(mMatrix.GetVoiceSourceBuffer(7, 11).mData, mSlots.GetOutput(1, 7));
    EXPECT_EQ(mMatrix.GetSourceBuffer(11).mData, mSlots.GetOutput(1, 16));
    // The voice modulator's scale is always voice-independent.
    for (const uint32_t destination : {95u, 114u, 133u})
        EXPECT_TRUE(mMatrix.IsDestinationIndependent(destination));
}

TEST_F(ModulatorSlots, WithNothingSoundingVoiceZeroStillRuns)
{
    for (const uint32_t source : {1u, 4u}) // poly, then mono
    {
        Configure(0, Slot::kRandomType, Slot::kRandomResetSource, static_cast<float>(source));
        Block();
        VoiceOutput(0, 0) = kUnwritten;
        GlobalOutput(0) = kUnwritten;
        Block();
        EXPECT_EQ((std::vector<uint32_t>{0}), mSlots.GetSlotVoices());
        if (source == 1)
            EXPECT_NE(kUnwritten, VoiceOutput(0, 0));
        else
            EXPECT_NE(kUnwritten, GlobalOutput(0));
    }
}

TEST_F(ModulatorSlots, TurningASlotOffWritesZeroToTheListedVoicesOnly)
{
    mActive = {3, 9};
    Configure(0, Slot::kRandomType, Slot::kRandomResetSource, 1.0f);
    Block();
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 9}), mSlots.GetSlotVoices());
    VoiceOutput(0, 5) = kUnwritten;
    GlobalOutput(0) = kUnwritten;
    Set(0, Slot::kOffOn, 0.0f);
    Block();
    for (const uint32_t voice : {0u, 3u, 9u})
        EXPECT_EQ(0.0f, VoiceOutput(0, voice)) << voice;
    EXPECT_EQ(0.0f, GlobalOutput(0));
    EXPECT_EQ(kUnwritten, VoiceOutput(0, 5));
}

TEST_F(ModulatorSlots, ResetSourceMakesTheSlotPolyOrMonoInTheMatrix)
{
    Configure(0, Slot::kEnvelopeType, Slot::kEnvelopeResetSource, static_cast<float>(EnvelopeSource(1)));
    Block();
    EXPECT_TRUE(mSlots.GetSlot(0).IsPoly());
    EXPECT_FALSE(mMatrix.IsSourceMono(10));
    for (uint32_t d = 77; d <= 94; ++d)
        EXPECT_FALSE(mMatrix.IsDestinationIndependent(d)) << d;
    EXPECT_TRUE(mMatrix.IsDestinationIndependent(95));

    Set(0, Slot::kEnvelopeResetSource, static_cast<float>(EnvelopeSource(3)));
    Block();
    EXPECT_FALSE(mSlots.GetSlot(0).IsPoly());
    EXPECT_TRUE(mMatrix.IsSourceMono(10));
    for (uint32_t d = 77; d <= 95; ++d)
        EXPECT_TRUE(mMatrix.IsDestinationIndependent(d)) << d;

    // The voice modulator is always poly; the sequencer never.
    Set(0, Slot::kType, static_cast<float>(Slot::kVoiceModulatorType));
    Block();
    EXPECT_TRUE(mSlots.GetSlot(0).IsPoly());
    Set(0, Slot::kType, static_cast<float>(Slot::kSequencerType));
    Block();
    EXPECT_FALSE(mSlots.GetSlot(0).IsPoly());
}

TEST_F(ModulatorSlots, OtherSlotsAsResetSourcesFollowInAscendingOrder)
{
    // Slot 0: 5 is slot 1, 6 is slot 2. Slot 1: 5 is slot 0.
    Configure(0, Slot::kRandomType, Slot::kRandomResetSource, 6.0f);
    Configure(1, Slot::kRandomType, Slot::kRandomResetSource, 5.0f);
    Block();
    EXPECT_TRUE(Subscribed(0, 2));
    EXPECT_TRUE(Subscribed(1, 0));
    EXPECT_FALSE(Subscribed(0, 1));

    // Slot 0 following slot 1 instead: a re-application unsubscribes first.
    Set(0, Slot::kRandomResetSource, 5.0f);
    Block();
    EXPECT_TRUE(Subscribed(0, 1));
    EXPECT_FALSE(Subscribed(0, 2));
}

TEST_F(ModulatorSlots, AFollowerBecomesPolyInTheSameCallChainAsItsSource)
{
    Configure(1, Slot::kRandomType, Slot::kRandomResetSource, 5.0f); // follows slot 0
    Configure(0, Slot::kRandomType, Slot::kRandomResetSource, 4.0f); // free running, mono
    Block();
    EXPECT_FALSE(mSlots.GetSlot(1).IsPoly());

    mSlots.GetSlot(0).ApplyResetSource(1);
    EXPECT_TRUE(mSlots.GetSlot(0).IsPoly());
    EXPECT_TRUE(mSlots.GetSlot(1).IsPoly());
    EXPECT_TRUE(mSlots.GetSlot(1).GetRandoms().IsPolyphonic());
    EXPECT_FALSE(mMatrix.IsSourceMono(11));
}

TEST_F(ModulatorSlots, ASequencerFollowingASlotStaysMonoAndHasNoNoteSource)
{
    Configure(0, Slot::kRandomType, Slot::kRandomResetSource, 1.0f); // poly
    Configure(1, Slot::kSequencerType, Slot::kSequencerResetSource, static_cast<float>(SequencerSource(5)));
    Block();
    EXPECT_TRUE(mSlots.GetSlot(0).IsPoly());
    EXPECT_TRUE(Subscribed(1, 0));
    EXPECT_FALSE(mSlots.GetSlot(1).IsPoly());
    EXPECT_EQ(5u, mSlots.GetSlot(1).GetResetSource(Slot::kSequencerType));
    // Position 1 of the sequencer's list is source 2, not 1.
    Set(1, Slot::kSequencerResetSource, 1.0f);
    Block();
    EXPECT_EQ(2u, mSlots.GetSlot(1).GetResetSource(Slot::kSequencerType));
    EXPECT_FALSE(Subscribed(1, 0));
}

TEST_F(ModulatorSlots, AFunctionInPlayModeTwoIsMonoAndFollowsNoSlot)
{
    Configure(0, Slot::kRandomType, Slot::kRandomResetSource, 1.0f);
    Configure(1, Slot::kFunctionType, Slot::kFunctionResetSource, static_cast<float>(FunctionSource(5)));
    Block();
    EXPECT_TRUE(Subscribed(1, 0));
    EXPECT_TRUE(mSlots.GetSlot(1).IsPoly());
    Set(1, Slot::kPlayMode, 2.0f);
    Block();
    EXPECT_FALSE(mSlots.GetSlot(1).IsPoly());
    EXPECT_FALSE(Subscribed(1, 0));
    EXPECT_EQ(2.0f, mSlots.GetSlot(1).GetFunctions().GetCopy(7).GetParameterMapped(0));
}

TEST_F(ModulatorSlots, EnvelopeEventStaysHighFromTheEndOfItsDelayUntilItsRelease)
{
    Configure(0, Slot::kEnvelopeType, Slot::kEnvelopeResetSource, static_cast<float>(EnvelopeSource(2)));
    mSlots.SetParameterMapped(485 + Orvanta::dsp::DADSR::kDelayTime, 0.02f);
    Configure(1, Slot::kRandomType, Slot::kRandomResetSource, 5.0f);
    Block();
    auto& follower = mSlots.GetSlot(1).GetRandoms().GetCopy(0);
    const uint32_t gate = Orvanta::dsp::IGenerator::kGateIn;

    mActive = {0};
    mSlots.NoteOn(0, 60, 100, false, true);
    std::vector<float> gates;
    for (int block = 0; block < 60; ++block)
    {
        Block();
        gates.push_back(follower.GetParameterNormalized(gate));
    }
    // 20 ms of delay is 30 blocks of 32 samples.
    const size_t rise = static_cast<size_t>(std::find(gates.begin(), gates.end(), 1.0f) - gates.begin());
    EXPECT_NEAR(30.0, static_cast<double>(rise), 2.0);
    for (size_t i = rise; i < gates.size(); ++i)
        EXPECT_EQ(1.0f, gates[i]) << i;
    // Feedback: past the delay the stage is the envelope's state + 1.
    EXPECT_GE(mSlots.GetParameterMapped(Slot::OwnId(Slot::kEnvelopeFeedbackNextPoint)), 2.0f);

    // Switched off, the source sends nothing: the follower's gate stays.
    Set(0, Slot::kOffOn, 0.0f);
    mSlots.NoteOff(0);
    Block();
    EXPECT_EQ(1.0f, follower.GetParameterNormalized(gate));
    Set(0, Slot::kOffOn, 1.0f);
    Block();
    Block();
    EXPECT_EQ(0.0f, follower.GetParameterNormalized(gate));
}

TEST_F(ModulatorSlots, EnvelopeGatesFollowNotesByResetSource)
{
    using Orvanta::dsp::DADSR;
    Configure(0, Slot::kEnvelopeType, Slot::kEnvelopeResetSource, static_cast<float>(EnvelopeSource(1)));
    Configure(1, Slot::kEnvelopeType, Slot::kEnvelopeResetSource, static_cast<float>(EnvelopeSource(3)));
    Block();
    mSlots.NoteOn(4, 64, 90, false, true);
    mSlots.NoteOn(6, 67, 80, true, true);
    auto& perVoice = mSlots.GetSlot(0).GetEnvelopes();
    auto& single = mSlots.GetSlot(1).GetEnvelopes().GetCopy(0);
    EXPECT_EQ(1.0f, perVoice.GetCopy(4).GetParameterNormalized(DADSR::kDADSRGate));
    EXPECT_EQ(64.0f, perVoice.GetCopy(4).GetParameterMapped(DADSR::kKeyboardNote));
    EXPECT_EQ(80.0f, perVoice.GetCopy(6).GetParameterMapped(DADSR::kVelocityValue));
    EXPECT_EQ(1.0f, single.GetParameterNormalized(DADSR::kDADSRGate));
    EXPECT_EQ(64.0f, single.GetParameterMapped(DADSR::kKeyboardNote)); // the legato note did not retrigger

    mSlots.NoteOff(4);
    EXPECT_EQ(0.0f, perVoice.GetCopy(4).GetParameterNormalized(DADSR::kDADSRGate));
    EXPECT_EQ(1.0f, single.GetParameterNormalized(DADSR::kDADSRGate)); // voice 6 still held
    mSlots.NoteOff(6);
    EXPECT_EQ(0.0f, single.GetParameterNormalized(DADSR::kDADSRGate));

    // Voices past the last are refused.
    mSlots.NoteOn(16, 60, 100, false, true);
    mSlots.NoteOff(99);
    EXPECT_EQ(0u, mSlots.GetSlot(0).GetHeldVoices());
}

TEST_F(ModulatorSlots, VoiceModulatorAssignsAValuePerVoice)
{
    Configure(2, Slot::kVoiceModulatorType, Slot::kOffOn, 1.0f);
    mSlots.SetParameterMapped(2 * kSlotParameters + 510 + 2, 0.0f); // round robin
    Block();
    mActive = {0, 1};
    mSlots.NoteOn(0, 60, 100, false, true);
    mSlots.NoteOn(1, 62, 100, false, true);
    EXPECT_EQ(0u, mSlots.GetSlot(2).GetVoiceModulator().GetAssignment(0));
    EXPECT_EQ(1u, mSlots.GetSlot(2).GetVoiceModulator().GetAssignment(1));
    Block();
    EXPECT_TRUE(mSlots.GetSlot(2).IsPoly());
}

TEST_F(ModulatorSlots, FunctionPointsNeedAWholeDataBlock)
{
    std::vector<uint8_t> data(4 + 2 * 12);
    const uint32_t count = 2;
    std::memcpy(data.data(), &count, 4);
    const float points[6] = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f};
    std::memcpy(data.data() + 4, points, sizeof(points));
    EXPECT_TRUE(mSlots.SetFunctionPoints(1, data.data(), data.size()));
    EXPECT_EQ(2u, mSlots.GetSlot(1).GetFunctions().GetCopy(15).GetCurve().GetPointCount());
    EXPECT_FALSE(mSlots.SetFunctionPoints(1, data.data(), data.size() - 1));
    EXPECT_FALSE(mSlots.SetFunctionPoints(3, data.data(), data.size()));
    EXPECT_FALSE(mSlots.SetFunctionPoints(0, nullptr, 40));
}

TEST_F(ModulatorSlots, GeneratorsSwitchedToPerSampleStillWriteOneValuePerBlock)
{
    // The matrix holds one value per voice and source; the next buffer in line
    // is voice 1's velocity.
    struct Case
    {
        uint32_t mType;
        uint32_t mControlRateId;
        uint32_t mResetOwn;
        float mPolyPosition;
    };
    const Case cases[] = {
        {Slot::kFunctionType, 73 + Orvanta::dsp::IGenerator::kControlRate, Slot::kFunctionResetSource, 0.0f},
        {Slot::kRandomType, 465 + Orvanta::dsp::IGenerator::kControlRate, Slot::kRandomResetSource, 1.0f},
        {Slot::kEnvelopeType, 485 + Orvanta::dsp::ADSR::kControlRate, Slot::kEnvelopeResetSource, 0.0f},
    };
    for (const Case& c : cases)
        for (const float position : {c.mPolyPosition, 3.0f}) // poly, then mono
        {
            Configure(0, c.mType, c.mResetOwn, position);
            mSlots.SetParameter(c.mControlRateId, 0.0f);
            float& neighbour = mMatrix.GetVoiceSourceBuffer(1, 2).mData[0];
            neighbour = kUnwritten;
            Block();
            Block();
            EXPECT_EQ(kUnwritten, neighbour) << c.mType << " " << position;
            EXPECT_TRUE(std::isfinite(VoiceOutput(0, 0)) && std::isfinite(GlobalOutput(0))) << c.mType;
        }
}
