#include "engine/VoiceModulator.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::engine::VoiceModulator8;
using Orvanta::engine::VoiceModulatorListener;
using ProcessorTest::BlockRunner;

namespace
{

using Modulator = VoiceModulator8<16>;

class Counter : public VoiceModulatorListener
{
public:
    void OnValuesRandomized(uint32_t slot) override
    {
        ++mCalls;
        mSlot = slot;
    }
    int mCalls = 0;
    uint32_t mSlot = 0;
};

struct Rig
{
    Rig()
        : runner(modulator, 1, 16, 64)
    {
        for (uint32_t i = 0; i < 8; ++i)
            modulator.SetParameterMapped(Modulator::kFirstValue + i, 0.1f * static_cast<float>(i + 1));
        modulator.SetRandomSeed(3);
        modulator.Prepare(48000.0f, 64);
        runner.Run();
    }
    float Output(uint32_t voice) { return runner.Outputs()[voice][0]; }
    // The value index of each note-on, in order, for voices 0, 1, 2, ...
    std::vector<uint32_t> Assign(const std::vector<uint32_t>& notes)
    {
        std::vector<uint32_t> indices;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const uint32_t voice = static_cast<uint32_t>(i % 16);
            modulator.AssignVoice(voice, notes[i]);
            indices.push_back(modulator.GetAssignment(voice));
        }
        return indices;
    }

    Modulator modulator{"VoiceModulator"};
    BlockRunner runner;
};

} // namespace

TEST(VoiceModulator, RoundRobinCyclesThroughTheValuesWhateverTheVoices)
{
    Rig rig;
    rig.modulator.SetParameterMapped(Modulator::kValuesNb, 3.0f);
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 0, 1, 2, 0}), rig.Assign({60, 60, 61, 62, 60, 64, 65}));
    rig.runner.Run();
    EXPECT_FLOAT_EQ(0.1f, rig.Output(0));
    EXPECT_FLOAT_EQ(0.2f, rig.Output(1));
    EXPECT_FLOAT_EQ(0.3f, rig.Output(2));
}

TEST(VoiceModulator, ByNoteReplaysTheSameIndexAndTakesTheLeastRecentlyUsedOtherwise)
{
    Rig rig;
    rig.modulator.SetParameterMapped(Modulator::kAssignMode, 1.0f);
    rig.modulator.SetParameterMapped(Modulator::kValuesNb, 3.0f);
    // 60, 62, 64 fill the three values; 60 again reuses 0; 65 takes the oldest (1).
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 0, 1, 1, 2}), rig.Assign({60, 62, 64, 60, 65, 65, 67}));
}

TEST(VoiceModulator, RandomChoicesStayAmongTheValuesAndRepeatFromTheSeed)
{
    const auto draw = [](uint32_t seed) {
        Rig rig;
        rig.modulator.SetParameterMapped(Modulator::kAssignMode, 2.0f);
        rig.modulator.SetParameterMapped(Modulator::kValuesNb, 5.0f);
        rig.modulator.SetRandomSeed(seed);
        return rig.Assign(std::vector<uint32_t>(200, 60));
    };
    const std::vector<uint32_t> a = draw(11);
    std::vector<int> histogram(8, 0);
    for (const uint32_t index : a)
        ++histogram[index];
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_GT(histogram[i], 20) << i;
    EXPECT_EQ(0, histogram[5] + histogram[6] + histogram[7]);
    EXPECT_EQ(a, draw(11));
    EXPECT_NE(a, draw(12));
}

TEST(VoiceModulator, ValuesNbOneBipolarScaleAndPolyphony)
{
    Rig rig;
    rig.Assign({60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75});
    rig.modulator.SetParameterMapped(Modulator::kValuesNb, 1.0f);
    rig.runner.Run();
    for (uint32_t v = 0; v < 16; ++v)
        EXPECT_FLOAT_EQ(0.1f, rig.Output(v)) << v;

    rig.modulator.SetParameterMapped(Modulator::kBipolar, 1.0f);
    rig.modulator.SetParameterMapped(Modulator::kPolyphony, 4.0f);
    rig.runner.Run();
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_FLOAT_EQ(-0.8f, rig.Output(v)) << v;
    for (uint32_t v = 4; v < 16; ++v)
        EXPECT_EQ(BlockRunner::kUnwritten, rig.Output(v)) << v;

    rig.modulator.SetParameter(Modulator::kScale, 0.0f);
    rig.runner.Run();
    EXPECT_EQ(0.0f, std::fabs(rig.Output(0)));
}

TEST(VoiceModulator, OutputsAreWrittenOnlyWhenSomethingChanged)
{
    Rig rig;
    rig.runner.Run();
    EXPECT_EQ(BlockRunner::kUnwritten, rig.Output(0));
    rig.modulator.AssignVoice(0, 60);
    rig.runner.Run();
    EXPECT_NE(BlockRunner::kUnwritten, rig.Output(0));
    rig.runner.SetModulation(0, -0.5f);
    rig.runner.Run();
    EXPECT_NE(BlockRunner::kUnwritten, rig.Output(0));
}

TEST(VoiceModulator, RandomizeFillsTheValuesOncePerRisingSwitch)
{
    Rig rig;
    Counter counter;
    rig.modulator.SetListener(&counter);
    rig.modulator.SetSlotIndex(1);
    rig.modulator.SetParameterMapped(Modulator::kRandomize, 1.0f);
    rig.runner.Run();
    EXPECT_EQ(1, counter.mCalls);
    EXPECT_EQ(1u, counter.mSlot);
    const float first = rig.modulator.GetParameterMapped(Modulator::kFirstValue);
    EXPECT_NE(0.1f, first);
    rig.runner.Run();
    EXPECT_EQ(1, counter.mCalls) << "staying at 1 does not randomize again";

    // A restored state with "Randomize" at 1 keeps its values in the first block.
    rig.modulator.Prepare(48000.0f, 64);
    rig.runner.Run();
    EXPECT_EQ(1, counter.mCalls);
    EXPECT_EQ(first, rig.modulator.GetParameterMapped(Modulator::kFirstValue));
}

TEST(VoiceModulator, AssignModeChangeResetsTheRotation)
{
    Rig rig;
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), rig.Assign({60, 61, 62}));
    rig.modulator.SetParameterMapped(Modulator::kAssignMode, 1.0f);
    rig.modulator.SetParameterMapped(Modulator::kAssignMode, 0.0f);
    EXPECT_EQ(std::vector<uint32_t>({0, 1}), rig.Assign({60, 61}));
    EXPECT_EQ(0u, rig.modulator.GetCachedAssignMode());
}
