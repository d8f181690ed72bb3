#include "engine/ModFunction.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using ProcessorTest::BlockRunner;
using Function = Orvanta::engine::ModFunction<72, 1>;

namespace
{

constexpr float kRate = 48000.0f;

// An envelope drawn over one second: up to 1 at 0.25, down to 0.6 at 0.5,
// down to 0 at 1; sustain at the third point.
struct Envelope
{
    explicit Envelope(bool envelopeMode = true)
        : runner(function, 2, 1, 64)
    {
        const float xs[] = {0.0f, 0.25f, 0.5f, 1.0f};
        const float ys[] = {0.0f, 1.0f, 0.6f, 0.0f};
        function.SetParameterMapped(Function::kLastActivePointIndex, 3.0f);
        for (uint32_t i = 0; i < 4; ++i)
        {
            function.SetParameterMapped(Function::PointX(i), xs[i]);
            function.SetParameterMapped(Function::PointY(i), ys[i]);
            function.SetParameterMapped(Function::Tension(i), 0.0f);
        }
        function.SetParameterMapped(Function::kRateUnSynced, 1.0f);
        function.SetParameterMapped(Function::kEnvMode, envelopeMode ? 1.0f : 0.0f);
        function.SetParameterMapped(Function::kSustainPoint, 3.0f);
        function.Prepare(kRate, 64);
        runner.Run();
    }

    void Gate(bool on)
    {
        function.SetParameter(Function::kGateIn, on ? 1.0f : 0.0f);
    }
    std::vector<float> Seconds(float seconds) { return runner.Render(static_cast<uint32_t>(seconds * kRate / 64)); }

    Function function{"ModFunction"};
    BlockRunner runner;
};

} // namespace

TEST(ModFunction, EnvelopeHoldsAtTheSustainPointAndReleasesToTheEnd)
{
    Envelope env;
    ASSERT_TRUE(env.function.IsEnvelopeMode());
    env.Gate(true);
    const std::vector<float> held = env.Seconds(2.0f);
    EXPECT_NEAR(0.5f, held[6000], 1e-3f);   // 0.125 s: half-way up
    EXPECT_NEAR(1.0f, held[12000], 1e-3f);  // peak
    EXPECT_NEAR(0.8f, held[18000], 1e-3f);  // half-way down to the sustain level
    for (size_t i = 24100; i < held.size(); ++i)
        ASSERT_NEAR(0.6f, held[i], 1e-5f) << i;
    EXPECT_EQ(1.0f, env.function.GetParameterMapped(Function::kGateOut));
    EXPECT_EQ(3.0f, env.function.GetParameterMapped(Function::kFeedbackNextPoint));

    env.Gate(false);
    const std::vector<float> release = env.Seconds(1.0f);
    EXPECT_NEAR(0.6f, release[0], 1e-3f);
    EXPECT_NEAR(0.3f, release[12000], 1e-3f);
    EXPECT_NEAR(0.0f, release[23990], 1e-3f);
    for (size_t i = 24100; i < release.size(); ++i)
        ASSERT_NEAR(0.0f, release[i], 1e-3f) << i;
    EXPECT_EQ(0.0f, env.function.GetParameterMapped(Function::kGateOut));
}

TEST(ModFunction, ReleaseBeforeTheSustainPointContinuesFromTheLevelReached)
{
    Envelope env;
    env.Gate(true);
    const std::vector<float> attack = env.Seconds(0.1f);
    const float reached = attack.back();
    EXPECT_NEAR(0.4f, reached, 0.01f);
    env.Gate(false);
    const std::vector<float> release = env.Seconds(0.6f);
    EXPECT_NEAR(reached, release[0], 0.002f) << "no jump";
    // From the sustain point's x the release segment runs from that level to 0.
    EXPECT_NEAR(reached * 0.5f, release[12000], 0.002f);
    EXPECT_NEAR(0.0f, release.back(), 0.002f);
}

TEST(ModFunction, LoopRunsBetweenLoopStartAndSustainWhileTheGateIsOn)
{
    Envelope env;
    env.function.SetParameterMapped(Function::kLoopOn, 1.0f);
    env.function.SetParameterMapped(Function::kLoopStartPoint, 2.0f);
    env.Gate(true);
    const std::vector<float> out = env.Seconds(2.0f);
    for (size_t i = 12100; i < out.size(); ++i)
    {
        ASSERT_GE(out[i], 0.6f - 1e-4f) << i;
        ASSERT_LE(out[i], 1.0f + 1e-4f) << i;
    }
    // One loop lasts 0.25 s.
    for (size_t i = 30000; i < 60000; i += 997)
        ASSERT_NEAR(out[i], out[i + 12000], 2e-3f) << i;
    std::vector<float> gates;
    for (int b = 0; b < 400; ++b)
    {
        env.runner.Run();
        gates.push_back(env.function.GetParameterMapped(Function::kGateOut));
    }
    EXPECT_NE(gates.end(), std::find(gates.begin(), gates.end(), 0.0f));
    EXPECT_NE(gates.end(), std::find(gates.begin(), gates.end(), 1.0f));
    env.Gate(false);
    const std::vector<float> release = env.Seconds(1.0f);
    EXPECT_NEAR(0.0f, release.back(), 1e-3f);
}

TEST(ModFunction, FinishedOneShotWithItsLastPointAtOneHoldsThatValue)
{
    Envelope env(false);
    env.function.SetParameterMapped(Function::PointY(3), 0.3f);
    env.Gate(true);
    env.Seconds(1.5f);
    const std::vector<float> after = env.Seconds(0.5f);
    for (const float value : after)
        ASSERT_FLOAT_EQ(0.3f, value);
    EXPECT_EQ(0.0f, env.function.GetParameterMapped(Function::kGateOut));
}

TEST(ModFunction, OutputLowPassSmoothsWithItsTime)
{
    Envelope env;
    env.function.SetParameterMapped(Function::kLPFSmoothTime, 0.1f);
    // Flat at 0 up to x = 0.25, then a jump to 1 that stays.
    const float ys[] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i)
        env.function.SetParameterMapped(Function::PointY(i), ys[i]);
    env.function.SetParameterMapped(Function::Tension(1), -1000.0f);
    env.Gate(true);
    const std::vector<float> out = env.Seconds(0.5f);
    const size_t jump = 12000;
    EXPECT_NEAR(0.0f, out[jump - 10], 1e-6f);
    EXPECT_LT(out[jump + 480], 0.95f);
    // After the smoothing time e^-5 of the step is left.
    EXPECT_NEAR(1.0f - std::exp(-5.0f), out[jump + 4800], 0.01f);
}
