#include "engine/Sequencer.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using Orvanta::dsp::IGenerator;
using Orvanta::engine::Sequencer;
using Orvanta::engine::SequencerListener;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kBlocksPerStep = 40; // 18.75 Hz

class Counter : public SequencerListener
{
public:
    void OnStepValuesChanged(uint32_t slot) override
    {
        ++mStepValues;
        mSlot = slot;
    }
    void OnRandomValuesChanged(uint32_t) override { ++mRandomValues; }
    int mStepValues = 0;
    int mRandomValues = 0;
    uint32_t mSlot = 0;
};

struct Rig
{
    Rig()
        : runner(seq, 2, 1, kBlock)
    {
        seq.SetParameterMapped(IGenerator::kRateUnSynced, 18.75f);
        seq.SetRandomSeed(77);
        seq.SetListener(&counter);
        seq.SetSlotIndex(2);
        seq.Prepare(kRate, kBlock);
    }
    void Own(uint32_t own, float mapped) { seq.SetParameterMapped(Sequencer::OwnId(own), mapped); }
    float OwnValue(uint32_t own) { return seq.GetParameterMapped(Sequencer::OwnId(own)); }
    // The step played after each of count step ticks.
    std::vector<uint32_t> StepsAtTicks(uint32_t count)
    {
        std::vector<uint32_t> steps;
        while (steps.size() < count)
        {
            runner.Run();
            if (seq.GetStepClock().GetTriggerBuffer()[0] > 0.5f)
            {
                steps.push_back(seq.GetCurrentStep());
                restarts.push_back(seq.IsRestarted());
            }
        }
        return steps;
    }
    std::array<float, Sequencer::kStepCount> Draws() const
    {
        std::array<float, Sequencer::kStepCount> draws{};
        for (uint32_t step = 0; step < Sequencer::kStepCount; ++step)
            draws[step] = seq.GetRawDraw(step);
        return draws;
    }
    // A pulse on a stepped switch: to 1 for one block, then back to 0.
    void Press(uint32_t own)
    {
        Own(own, 1.0f);
        runner.Run();
        Own(own, 0.0f);
        runner.Run();
    }

    Sequencer seq{"Sequencer"};
    Counter counter;
    BlockRunner runner;
    std::vector<bool> restarts;
};

} // namespace

TEST(Sequencer, LoopModesPlayTheirOrders)
{
    struct Case
    {
        Sequencer::LoopMode mode;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {Sequencer::kForward, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {Sequencer::kBackward, {3, 2, 1, 0, 3, 2, 1, 0, 3}},
        {Sequencer::kPingPong, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3}},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.Own(Sequencer::kLength, 4.0f);
        rig.Own(Sequencer::kLoopMode, static_cast<float>(c.mode));
        EXPECT_EQ(c.order, rig.StepsAtTicks(static_cast<uint32_t>(c.order.size()))) << c.mode;
        EXPECT_TRUE(rig.restarts[0]);
        EXPECT_FALSE(rig.restarts[1]);
        EXPECT_TRUE(rig.restarts[4]);
    }
    Rig rig;
    rig.Own(Sequencer::kLength, 4.0f);
    rig.Own(Sequencer::kLoopMode, Sequencer::kRandomOrder);
    const std::vector<uint32_t> steps = rig.StepsAtTicks(64);
    const std::set<uint32_t> seen(steps.begin(), steps.end());
    EXPECT_EQ(std::set<uint32_t>({0, 1, 2, 3}), seen);
}

TEST(Sequencer, LengthOneRestartsOnEveryTickInEveryMode)
{
    for (const auto mode : {Sequencer::kForward, Sequencer::kBackward, Sequencer::kPingPong, Sequencer::kRandomOrder})
    {
        Rig rig;
        rig.Own(Sequencer::kLoopMode, static_cast<float>(mode));
        EXPECT_EQ(std::vector<uint32_t>(6, 0u), rig.StepsAtTicks(6)) << mode;
        EXPECT_EQ(std::vector<bool>(6, true), rig.restarts) << mode;
    }
}

TEST(Sequencer, SmoothGlidesFromTheStepBeforeInIndexOrder)
{
    Rig hard;
    hard.Own(Sequencer::kLength, 2.0f);
    hard.Own(Sequencer::kFirstStepValue + 1, 1.0f);
    hard.Own(Sequencer::kScale, 1.0f);
    const std::vector<float> steps = hard.runner.RenderFirst(4 * kBlocksPerStep);
    for (const float v : steps)
        ASSERT_TRUE(v == 0.0f || v == 1.0f) << v;
    EXPECT_EQ(1.0f, steps[kBlocksPerStep + 1]);

    Rig glide;
    glide.Own(Sequencer::kLength, 2.0f);
    glide.Own(Sequencer::kFirstStepValue + 1, 1.0f);
    glide.Own(Sequencer::kSmooth, 1.0f);
    glide.Own(Sequencer::kScale, 1.0f);
    const std::vector<float> out = glide.runner.RenderFirst(2 * kBlocksPerStep);
    // Step 1 (blocks 40..79) glides up from step 0 along a raised cosine; step 0 glides down.
    EXPECT_NEAR(0.5f, out[kBlocksPerStep + kBlocksPerStep / 2], 0.01f);
    for (uint32_t b = kBlocksPerStep + 1; b < 2 * kBlocksPerStep; ++b)
        ASSERT_GT(out[b], out[b - 1]) << b;
    EXPECT_GT(out[1], 0.99f) << "step 0 glides down from step 1";
    EXPECT_NEAR(0.5f, out[kBlocksPerStep / 2], 0.01f);
}

TEST(Sequencer, BipolarAndScale)
{
    Rig rig;
    rig.Own(Sequencer::kFirstStepValue, 0.75f);
    rig.Own(Sequencer::kScale, 1.0f);
    EXPECT_FLOAT_EQ(0.75f, rig.runner.RenderFirst(2).back());
    rig.Own(Sequencer::kBipolar, 1.0f);
    EXPECT_FLOAT_EQ(0.5f, rig.runner.RenderFirst(1).back());
    rig.Own(Sequencer::kScale, 0.5f);
    rig.runner.SetModulation(1, 0.25f);
    EXPECT_FLOAT_EQ(0.375f, rig.runner.RenderFirst(1).back());
    EXPECT_EQ(0.0f, rig.OwnValue(Sequencer::kOutCurrentStep));
}

TEST(Sequencer, ShiftsRotateTheFirstStepsAndAllRawDraws)
{
    Rig rig;
    rig.Own(Sequencer::kLength, 4.0f);
    for (uint32_t step = 0; step < Sequencer::kStepCount; ++step)
        rig.Own(Sequencer::kFirstStepValue + step, 0.05f * static_cast<float>(step + 1));
    rig.runner.Run();
    rig.Own(Sequencer::kRandomAmount, 0.5f);
    rig.Press(Sequencer::kRegenerate);
    const auto draws = rig.Draws();
    float values[Sequencer::kStepCount];
    float offsets[Sequencer::kStepCount];
    for (uint32_t step = 0; step < Sequencer::kStepCount; ++step)
    {
        values[step] = rig.OwnValue(Sequencer::kFirstStepValue + step);
        offsets[step] = rig.OwnValue(Sequencer::kFirstStepRandom + step);
        ASSERT_FLOAT_EQ(0.5f * draws[step], offsets[step]);
    }

    const int notified = rig.counter.mStepValues;
    rig.Press(Sequencer::kShiftLeft);
    EXPECT_EQ(notified + 1, rig.counter.mStepValues);
    EXPECT_EQ(2u, rig.counter.mSlot);
    for (uint32_t j = 0; j < 4; ++j)
    {
        EXPECT_FLOAT_EQ(values[(j + 1) % 4], rig.OwnValue(Sequencer::kFirstStepValue + j)) << j;
        EXPECT_FLOAT_EQ(offsets[(j + 1) % 4], rig.OwnValue(Sequencer::kFirstStepRandom + j)) << j;
    }
    EXPECT_FLOAT_EQ(values[7], rig.OwnValue(Sequencer::kFirstStepValue + 7)) << "beyond the length nothing moves";
    for (uint32_t step = 0; step < Sequencer::kStepCount; ++step)
        EXPECT_EQ(draws[(step + 1) % Sequencer::kStepCount], rig.seq.GetRawDraw(step)) << step;

    // The last step of the pattern now takes its offset from another draw.
    rig.Own(Sequencer::kRandomAmount, 1.0f);
    rig.runner.Run();
    EXPECT_FLOAT_EQ(draws[4], rig.OwnValue(Sequencer::kFirstStepRandom + 3));

    rig.Press(Sequencer::kShiftRight);
    EXPECT_EQ(draws, rig.Draws());
    for (uint32_t j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(values[j], rig.OwnValue(Sequencer::kFirstStepValue + j)) << j;
}

TEST(Sequencer, EditingApplyingAndResettingRandomOffsets)
{
    Rig rig;
    rig.runner.Run();
    rig.Own(Sequencer::kRandomAmount, 1.0f);
    rig.Press(Sequencer::kRegenerate);
    const auto draws = rig.Draws();
    ASSERT_NE(0.0f, draws[3]);

    // Editing one step clears only its offset and draw.
    rig.Own(Sequencer::kFirstStepValue + 3, 0.5f);
    rig.runner.Run();
    EXPECT_EQ(0.0f, rig.OwnValue(Sequencer::kFirstStepRandom + 3));
    EXPECT_EQ(0.0f, rig.seq.GetRawDraw(3));
    EXPECT_FLOAT_EQ(draws[4], rig.OwnValue(Sequencer::kFirstStepRandom + 4));

    // Applying bakes the offsets into the values and keeps the draws.
    const float before = rig.seq.GetStepValue(5);
    rig.Press(Sequencer::kApplyRandom);
    EXPECT_FLOAT_EQ(before, rig.OwnValue(Sequencer::kFirstStepValue + 5));
    EXPECT_EQ(0.0f, rig.OwnValue(Sequencer::kFirstStepRandom + 5));
    EXPECT_EQ(draws[5], rig.seq.GetRawDraw(5));
    rig.Own(Sequencer::kRandomAmount, 0.5f);
    rig.runner.Run();
    EXPECT_FLOAT_EQ(0.5f * draws[5], rig.OwnValue(Sequencer::kFirstStepRandom + 5));

    const int randomNotes = rig.counter.mRandomValues;
    rig.Press(Sequencer::kResetRandom);
    EXPECT_GT(rig.counter.mRandomValues, randomNotes);
    for (uint32_t step = 0; step < Sequencer::kStepCount; ++step)
    {
        EXPECT_EQ(0.0f, rig.seq.GetRawDraw(step));
        EXPECT_EQ(0.0f, rig.OwnValue(Sequencer::kFirstStepRandom + step));
    }
}

TEST(Sequencer, RegenerationPeriodsCountBarsFromTheFirstBarTick)
{
    // At 960 beats per minute a bar lasts 187.5 blocks.
    const std::pair<float, int> cases[] = {{0.0f, 0}, {1.0f, 16}, {2.0f, 8}, {3.0f, 4}, {4.0f, 2}};
    for (const auto& [mode, expected] : cases)
    {
        Rig rig;
        rig.runner.mTempo = 960.0f;
        rig.Own(Sequencer::kRegenMode, mode);
        rig.Own(Sequencer::kRandomAmount, 1.0f);
        rig.runner.Run();
        auto previous = rig.Draws();
        int regenerations = 0;
        for (int b = 0; b < 16 * 187 + 100; ++b)
        {
            rig.runner.Run();
            const auto draws = rig.Draws();
            if (draws != previous)
                ++regenerations;
            previous = draws;
        }
        EXPECT_EQ(expected, regenerations) << mode;
        EXPECT_EQ(16, rig.seq.GetBarCount());
    }
}

TEST(Sequencer, FlatParameterIdsAndNames)
{
    Sequencer seq("Sequencer");
    EXPECT_EQ(73u, Sequencer::kParameterCount);
    EXPECT_EQ(73u, seq.GetParameterCount());
    const std::pair<uint32_t, const char*> names[] = {
        {0, "Sequencer_Mode"},
        {10, "Sequencer_GateIn"},
        {14, "Sequencer_BarCounterPhaseHelper_Mode"},
        {27, "Sequencer_BarCounterPhaseHelper_Swing"},
        {28, "Sequencer_Length"},
        {40, "Sequencer_ShiftRight"},
        {41, "Sequencer_Step1_Val"},
        {56, "Sequencer_Step16_Val"},
        {57, "Sequencer_Step1_RandomVal"},
        {72, "Sequencer_Step16_RandomVal"},
    };
    for (const auto& [id, name] : names)
    {
        char buffer[128];
        Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer));
        seq.GetParameterName(id, builder);
        EXPECT_EQ(name, std::string(builder.GetText())) << id;
    }
    EXPECT_EQ(Sequencer::kStepClockGateIn, 10u);
    EXPECT_FLOAT_EQ(1.0f, seq.GetParameterMapped(Sequencer::OwnId(Sequencer::kLength)));
    EXPECT_FLOAT_EQ(2.0f, seq.GetParameterMapped(Sequencer::OwnId(Sequencer::kRegenMode)));
    EXPECT_FLOAT_EQ(-1.0f, seq.GetParameterMapped(Sequencer::StepRandomId(0)));
    EXPECT_FLOAT_EQ(2.0f, seq.GetParameterMapped(IGenerator::kMode));
}
