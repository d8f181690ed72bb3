#include "processorsdk/tools/VoiceModulatorFeedback.h"

#include "engine/ModulatorSlotsManager.h"
#include "modulation/ModulationsManager.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

using Orvanta::Processor::ModulationsManager;
using Orvanta::Processor::ProductModulations;
using Orvanta::Processor::UpdateVoiceModulatorFeedback;

namespace
{

using Manager = Orvanta::engine::ModulatorSlotsManager<3, 16, ProductModulations>;
using Slot = Manager::Slot;

constexpr uint32_t kFirstFeedback = 500;

struct SilentListener : Orvanta::engine::ModulatorSlotListener
{
    void OnStepValuesChanged(uint32_t) override {}
    void OnRandomValuesChanged(uint32_t) override {}
    void OnValuesRandomized(uint32_t) override {}
};

// Records what the update writes.
struct FeedbackOwner
{
    bool SetParameter(uint32_t id, float value)
    {
        mValues[id] = value;
        return true;
    }
    std::map<uint32_t, float> mValues;
};

class VoiceModulatorFeedback : public ::testing::Test
{
protected:
    VoiceModulatorFeedback()
        : mSlots(&mActive, 10, 77, &mListener, {"Modulator1", "Modulator2", "Modulator3"})
    {
        mSlots.SetMatrix(&mMatrix);
        mMatrix.Prepare(48000.0f, 32);
        mSlots.Prepare(48000.0f, 32);
        for (uint32_t s = 0; s < 3; ++s)
            mSlots.GetSlot(s).SetAvailableTypes({0, 1, 2, 3, 4});
        // Slot 1 and 3 run the voice modulator, slot 2 a function; slot 1 deals two lanes.
        SetType(0, Slot::kVoiceModulatorType);
        SetType(1, Slot::kFunctionType);
        SetType(2, Slot::kVoiceModulatorType);
        // The voice modulator is the slot's last child, right before its own parameters.
        constexpr uint32_t kModulatorFirst = Slot::kParameterCount - Slot::kOwnCount - Slot::Modulator::kParameterCount;
        mSlots.SetParameterMapped(kModulatorFirst + Slot::Modulator::kValuesNb, 2.0f);
        Orvanta::dsp::ProcessContext context{};
        context.mNumFrames = 32;
        context.mTempo = 120.0f;
        mSlots.RunBlock(context);
        for (uint32_t voice = 0; voice < 4; ++voice)
            mSlots.NoteOn(voice, static_cast<uint8_t>(60 + voice), 100, false, true);
    }

    void SetType(uint32_t slot, uint32_t type)
    {
        mSlots.SetParameterMapped(Slot::kParameterCount * slot + Slot::OwnId(Slot::kOffOn), 1.0f);
        mSlots.SetParameterMapped(Slot::kParameterCount * slot + Slot::OwnId(Slot::kType), static_cast<float>(type));
    }

    void Update(const std::vector<uint32_t>& sounding)
    {
        UpdateVoiceModulatorFeedback(mSlots, sounding, mOwner, kFirstFeedback,
                                     [this](uint32_t voice) { return mFeedback[voice]; });
    }

    std::array<float, 16> mFeedback{0.2f, 0.9f, 0.6f, 0.1f};
    ModulationsManager mMatrix;
    std::vector<uint32_t> mActive;
    SilentListener mListener;
    Manager mSlots;
    FeedbackOwner mOwner;
};

} // namespace

TEST_F(VoiceModulatorFeedback, EachLaneShowsTheLargestValueOfItsSoundingVoices)
{
    ASSERT_EQ(Slot::kVoiceModulatorType, mSlots.GetSlot(0).GetType());
    ASSERT_EQ(Slot::kFunctionType, mSlots.GetSlot(1).GetType());
    // Voice 1 is not sounding: its 0.9 is left out.
    Update({0, 2, 3});

    // Slot 1 deals lanes 0, 1, 0, 1 to voices 0..3.
    const std::array<float, 8> first{0.6f, 0.1f, 0, 0, 0, 0, 0, 0};
    // Slot 3 deals all eight lanes in turn: voices 0..3 on lanes 0..3.
    const std::array<float, 8> third{0.2f, 0.0f, 0.6f, 0.1f, 0, 0, 0, 0};
    for (uint32_t lane = 0; lane < 8; ++lane)
    {
        EXPECT_EQ(first[lane], mOwner.mValues.at(kFirstFeedback + lane)) << lane;
        EXPECT_EQ(third[lane], mOwner.mValues.at(kFirstFeedback + 16 + lane)) << lane;
    }
}

TEST_F(VoiceModulatorFeedback, SlotOfAnotherTypeKeepsItsParametersUntouched)
{
    Update({0, 1, 2, 3});
    for (uint32_t lane = 0; lane < 8; ++lane)
        EXPECT_EQ(0u, mOwner.mValues.count(kFirstFeedback + 8 + lane)) << lane;
    EXPECT_EQ(16u, mOwner.mValues.size());
}

TEST_F(VoiceModulatorFeedback, SilenceWritesZeroOnEveryLane)
{
    Update({0, 1, 2, 3});
    ASSERT_EQ(0.9f, mOwner.mValues.at(kFirstFeedback + 1));
    Update({});
    for (const auto& [id, value] : mOwner.mValues)
        EXPECT_EQ(0.0f, value) << id;
}
