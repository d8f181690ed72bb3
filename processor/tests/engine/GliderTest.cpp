#include "dsp/Smoother.h"
#include "engine/Glider.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;

namespace
{

using TestGlider = Orvanta::engine::Glider<16, Orvanta::dsp::SmootherSRL>;
constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 32;

// The glide as the product configures it: on, constant time, "Time" 0..10 s.
class GlideRig
{
public:
    explicit GlideRig(float seconds)
        : mGlider("Glider")
        , mTimeModulation(1, kBlock)
    {
        mGlider.SetParameterMapped(TestGlider::kOn, 1.0f);
        mGlider.SetParameterMapped(TestGlider::kSpeed, 0.0f);
        mGlider.ConfigureParameter(TestGlider::kTime, 4, 0.0f, 10.0f, 5.0f, 0.5f);
        mGlider.SetParameterMapped(TestGlider::kTime, seconds);
        mGlider.Prepare(kRate, kBlock);
        Block();
    }

    void Block()
    {
        auto context = MakeContext(&mTimeModulation, nullptr, kBlock);
        ASSERT_TRUE(mGlider.RunBlock(context));
    }

    // Blocks until voice reaches pitch (or limit).
    uint32_t BlocksToReach(uint32_t voice, float pitch, uint32_t limit = 10000)
    {
        uint32_t blocks = 0;
        while (mGlider.GlideOutput(voice) != pitch && blocks < limit)
        {
            Block();
            ++blocks;
        }
        return blocks;
    }

    TestGlider mGlider;
    SignalBuffers mTimeModulation;
};

} // namespace

TEST(Glider, FirstNoteAfterResetSoundsAtOnce)
{
    GlideRig rig(0.5f);
    rig.mGlider.GlideNoteOn(3, 64.0f, nullptr, 0);
    EXPECT_EQ(64.0f, rig.mGlider.GlideOutput(3));
    rig.mGlider.GlideNoteOn(5, 72.0f, nullptr, 0);
    EXPECT_EQ(64.0f, rig.mGlider.GlideOutput(5)); // starts where the first note is
    rig.mGlider.ResetState(true);
    rig.mGlider.GlideNoteOn(5, 50.0f, nullptr, 0);
    EXPECT_EQ(50.0f, rig.mGlider.GlideOutput(5));
    EXPECT_EQ(-1.0f, rig.mGlider.GlideOutput(16));
}

struct GlideTimeCase
{
    float mSpeed;
    float mSeconds;
    float mInterval;
    float mExpectedSeconds;
};

class GlideTime : public ::testing::TestWithParam<GlideTimeCase>
{
};

TEST_P(GlideTime, GlideLastsAsTheSpeedModeSays)
{
    const GlideTimeCase c = GetParam();
    GlideRig rig(c.mSeconds);
    rig.mGlider.SetParameterMapped(TestGlider::kSpeed, c.mSpeed);
    rig.Block();
    rig.mGlider.GlideNoteOn(0, 60.0f, nullptr, 0);
    rig.Block();
    rig.mGlider.GlideNoteOn(1, 60.0f + c.mInterval, nullptr, 0);
    EXPECT_EQ(60.0f, rig.mGlider.GlideOutput(1));
    const uint32_t blocks = rig.BlocksToReach(1, 60.0f + c.mInterval);
    const double expected = std::ceil(c.mExpectedSeconds * kRate / kBlock);
    EXPECT_NEAR(expected, blocks, 1.0);
}

INSTANTIATE_TEST_SUITE_P(SpeedModes, GlideTime,
                         ::testing::Values(GlideTimeCase{0.0f, 0.1f, 12.0f, 0.1f}, GlideTimeCase{0.0f, 0.1f, 24.0f, 0.1f},
                                           GlideTimeCase{0.0f, 0.1f, -7.0f, 0.1f},
                                           GlideTimeCase{1.0f, 1.0f, 12.0f, 1.0f},
                                           GlideTimeCase{1.0f, 1.0f, 24.0f, 2.0f}));

TEST(Glider, NotesOfOneBlockGlideFromTheEarlierPitchUnlessFromLastTarget)
{
    for (const bool fromLastTarget : {false, true})
    {
        GlideRig rig(0.2f);
        rig.mGlider.SetParameterMapped(TestGlider::kStartFromLastTarget, fromLastTarget ? 1.0f : 0.0f);
        rig.mGlider.GlideNoteOn(0, 48.0f, nullptr, 0);
        rig.Block();
        rig.mGlider.GlideNoteOn(1, 60.0f, nullptr, 0);
        rig.mGlider.GlideNoteOn(2, 67.0f, nullptr, 0);
        EXPECT_EQ(48.0f, rig.mGlider.GlideOutput(1));
        EXPECT_EQ(fromLastTarget ? 60.0f : 48.0f, rig.mGlider.GlideOutput(2)) << fromLastTarget;
    }
}

TEST(Glider, QuantizedGlideMovesInWholeSemitonesRoundedAwayFromTheTarget)
{
    for (const float target : {64.0f, 56.0f})
    {
        GlideRig rig(0.05f);
        rig.mGlider.SetParameterMapped(TestGlider::kQuantize, 1.0f);
        rig.mGlider.GlideNoteOn(0, 60.0f, nullptr, 0);
        rig.Block();
        rig.mGlider.GlideNoteOn(1, target, nullptr, 0);
        std::vector<float> steps{rig.mGlider.GlideOutput(1)};
        for (int block = 0; block < 200; ++block)
        {
            rig.Block();
            const float output = rig.mGlider.GlideOutput(1);
            EXPECT_EQ(std::round(output), output);
            if (output != steps.back())
                steps.push_back(output);
        }
        const std::vector<float> expected = target > 60.0f ? std::vector<float>{60, 61, 62, 63, 64}
                                                           : std::vector<float>{60, 59, 58, 57, 56};
        EXPECT_EQ(expected, steps);
    }
}

TEST(Glider, SwitchedOffTheOutputIsTheNoteAtOnce)
{
    GlideRig rig(1.0f);
    rig.mGlider.GlideNoteOn(0, 60.0f, nullptr, 0);
    rig.Block();
    rig.mGlider.SetParameterMapped(TestGlider::kOn, 0.0f);
    rig.mGlider.GlideNoteOn(1, 72.0f, nullptr, 0);
    EXPECT_EQ(72.0f, rig.mGlider.GlideOutput(1));
    rig.Block();
    // Start pitches are no longer updated: a third note starts where voice 0 was.
    EXPECT_EQ(60.0f, rig.mGlider.GetLastTarget(5));
}

TEST(Glider, PitchesOutsideTheMidiRangeAreClamped)
{
    GlideRig rig(0.0f);
    rig.mGlider.GlideNoteOn(0, 200.0f, nullptr, 3);
    EXPECT_EQ(127.0f, rig.mGlider.GlideOutput(0));
    EXPECT_EQ(3 * 256 + 127, rig.mGlider.GetNoteKey(0));
    rig.mGlider.GlideNoteOn(1, -12.0f, nullptr, 0);
    rig.BlocksToReach(1, 0.0f, 10);
    EXPECT_EQ(0.0f, rig.mGlider.GlideOutput(1));
    rig.mGlider.GlideNoteOn(99, 60.0f, nullptr, 0); // refused
}

TEST(Glider, ModulatedTimeChangesTheGlideSpeed)
{
    GlideRig rig(0.1f);
    rig.mGlider.GlideNoteOn(0, 60.0f, nullptr, 0);
    rig.Block();
    rig.mGlider.GlideNoteOn(1, 72.0f, nullptr, 0);
    // +0.2 on the normalized time makes the glide longer.
    rig.mTimeModulation.SetActive(0, true);
    rig.mTimeModulation.Fill(0.2f);
    const uint32_t blocks = rig.BlocksToReach(1, 72.0f);
    EXPECT_GT(blocks, 2u * static_cast<uint32_t>(std::ceil(0.1f * kRate / kBlock)));
}
