#include "dsp/DADSR.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <vector>

using Orvanta::dsp::ADSR;
using Orvanta::dsp::DADSR;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct Rig
{
    Rig()
        : runner(env, 12, 1, kBlock)
    {
        env.SetParameterMapped(ADSR::kAttackCurve, 0.0f);
        env.SetParameterMapped(ADSR::kDecayCurve, 0.0f);
        env.SetParameterMapped(ADSR::kReleaseCurve, 0.0f);
        env.SetParameterMapped(ADSR::kAttack, 0.0f);
        env.SetParameterMapped(ADSR::kDecay, 0.8f);
        env.SetParameterMapped(ADSR::kSustain, 0.0f);
        env.SetParameterMapped(ADSR::kRelease, 0.1f);
        env.Prepare(kRate, kBlock);
    }
    void Gate(bool on) { env.SetParameter(DADSR::kDADSRGate, on ? 1.0f : 0.0f); }
    // Control rate: the first value of each block.
    std::vector<float> Blocks(uint32_t count) { return runner.RenderFirst(count); }

    DADSR env{"Env"};
    BlockRunner runner;
};

size_t FirstNonZero(const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != 0.0f)
            return i;
    return values.size();
}

} // namespace

TEST(DADSR, DelayHoldsTheOutputAtZeroThenTheAttackStarts)
{
    Rig rig;
    rig.env.SetParameterMapped(DADSR::kDelayTime, 0.1f); // 75 blocks
    rig.Gate(true);
    const std::vector<float> out = rig.Blocks(100);
    const size_t start = FirstNonZero(out);
    EXPECT_GE(start, 75u);
    EXPECT_LE(start, 76u);
    EXPECT_EQ(1.0f, out[start]);
    EXPECT_EQ(DADSR::kEnvelopeRunning, rig.env.GetDelayState());
}

TEST(DADSR, GateOffDuringTheDelayDropsThePendingEnvelope)
{
    Rig rig;
    rig.env.SetParameterMapped(DADSR::kDelayTime, 0.1f);
    rig.Gate(true);
    rig.Blocks(30);
    rig.Gate(false);
    const std::vector<float> out = rig.Blocks(100);
    EXPECT_EQ(out.size(), FirstNonZero(out));
    EXPECT_EQ(ADSR::kIdle, rig.env.GetStage());
    EXPECT_EQ(DADSR::kDelayIdle, rig.env.GetDelayState());
    rig.Gate(true);
    const std::vector<float> again = rig.Blocks(100);
    EXPECT_NEAR(75.0, static_cast<double>(FirstNonZero(again)), 1.0);
}

TEST(DADSR, RetriggerBehaviourChoosesBetweenAnImmediateRegateAndADelayedOne)
{
    for (const float behaviour : {0.0f, 1.0f})
    {
        Rig rig;
        rig.env.SetParameterMapped(ADSR::kSustain, 0.5f);
        rig.env.SetParameterMapped(ADSR::kDecay, 0.01f);
        rig.env.SetParameter(ADSR::kHardRetrig, 0.0f);
        rig.env.SetParameterMapped(DADSR::kConfRetrigBehavior, behaviour);
        rig.env.SetParameterMapped(DADSR::kDelayTime, 0.1f);
        rig.Gate(true);
        rig.Blocks(120);
        ASSERT_EQ(ADSR::kSustainStage, rig.env.GetStage());
        rig.Gate(false);
        rig.Gate(true);
        const std::vector<float> out = rig.Blocks(10);
        if (behaviour == 0.0f)
        {
            EXPECT_EQ(DADSR::kEnvelopeRunning, rig.env.GetDelayState());
            EXPECT_EQ(1.0f, out[0]) << "re-gated at once: a zero attack reaches the top";
        }
        else
        {
            EXPECT_EQ(DADSR::kDelayRunning, rig.env.GetDelayState());
            EXPECT_NEAR(0.5f, out[5], 1e-3f) << "the previous envelope goes on, unscaled";
        }
    }
}

TEST(DADSR, KeyAndVelocityShiftTheDecayTimeAndVelocityScalesTheOutput)
{
    const auto decayBlocks = [](float note, bool keyboard) {
        Rig rig;
        rig.env.SetParameter(DADSR::kKeyboardOn, keyboard ? 1.0f : 0.0f);
        rig.env.SetParameterMapped(DADSR::kKeyboardTimeAmount, 0.5f);
        rig.env.SetParameterMapped(DADSR::kKeyboardNote, note);
        rig.Gate(true);
        const std::vector<float> out = rig.Blocks(1000);
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] == 0.0f)
                return i;
        return out.size();
    };
    // The decay starts in the block after the (zero) attack; 0.8 s is 600
    // blocks, and three octaves up shortens the normalized time by 0.5.
    EXPECT_NEAR(601.0, static_cast<double>(decayBlocks(96.0f, false)), 1.0);
    EXPECT_NEAR(226.0, static_cast<double>(decayBlocks(96.0f, true)), 1.0);
    EXPECT_NEAR(601.0, static_cast<double>(decayBlocks(60.0f, true)), 1.0);

    Rig rig;
    rig.env.SetParameterMapped(ADSR::kSustain, 1.0f);
    rig.env.SetParameter(DADSR::kVelocityOn, 1.0f);
    rig.env.SetParameterMapped(DADSR::kVelocityValue, 64.0f);
    rig.env.SetParameterMapped(DADSR::kVelocityScaleAmount, 1.0f);
    rig.env.SetParameterMapped(DADSR::kVelocityTimeAmount, 0.0f);
    rig.Gate(true);
    const std::vector<float> out = rig.Blocks(100);
    EXPECT_NEAR(64.0f / 127.0f, out.back(), 1e-4f);
}

TEST(DADSR, ScaleInputAndGateOffRelease)
{
    Rig rig;
    rig.env.SetParameterMapped(ADSR::kSustain, 1.0f);
    rig.env.SetParameterMapped(DADSR::kScale, 0.5f);
    rig.runner.SetModulation(8, 0.25f);
    rig.Gate(true);
    EXPECT_NEAR(0.75f, rig.Blocks(100).back(), 1e-4f);
    rig.Gate(false);
    const std::vector<float> out = rig.Blocks(100);
    EXPECT_EQ(0.0f, out.back());
    EXPECT_EQ(DADSR::kDelayIdle, rig.env.GetDelayState());
}
