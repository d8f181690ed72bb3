#include "product/DustlineEnv.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::dsp::ADSR;
using Orvanta::dsp::ADSRDisp;
using Orvanta::Processor::DustlineEnv;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

template <typename Envelope>
void Configure(Envelope& env)
{
    env.SetParameterMapped(ADSR::kAttackCurve, 0.0f);
    env.SetParameterMapped(ADSR::kDecayCurve, 0.0f);
    env.SetParameterMapped(ADSR::kReleaseCurve, 0.0f);
    env.SetParameterMapped(ADSR::kAttack, 0.01f);
    env.SetParameterMapped(ADSR::kDecay, 0.2f);
    env.SetParameterMapped(ADSR::kSustain, 0.5f);
    env.SetParameterMapped(ADSR::kRelease, 0.2f);
    env.Prepare(kRate, kBlock);
}

size_t FirstEqual(const std::vector<float>& values, float target, size_t from = 0)
{
    for (size_t i = from; i < values.size(); ++i)
        if (values[i] == target)
            return i;
    return values.size();
}

} // namespace

TEST(DustlineEnv, WithoutVelocityAmountTheOutputIsTheDispersedEnvelope)
{
    DustlineEnv env("Env");
    ADSRDisp plain("Env");
    Configure(env);
    Configure(plain);
    env.SetParameterMapped(DustlineEnv::kVelocityValue, 0.2f);
    BlockRunner a(env, 7, 1, kBlock);
    BlockRunner b(plain, 7, 1, kBlock);
    env.SetParameter(ADSR::kGateIn, 1.0f);
    plain.SetParameter(ADSR::kGateIn, 1.0f);
    const std::vector<float> x = a.Render(300);
    const std::vector<float> y = b.Render(300);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-6f) << i;
}

TEST(DustlineEnv, VelocityGainSettlesAndGlidesInAboutFiftyMilliseconds)
{
    DustlineEnv env("Env");
    env.SetParameterMapped(DustlineEnv::kVelocityAmount, 1.0f);
    env.SetParameterMapped(DustlineEnv::kVelocityValue, 0.5f);
    Configure(env);
    BlockRunner runner(env, 7, 1, kBlock);
    env.SetParameter(ADSR::kGateIn, 1.0f);
    std::vector<float> out = runner.Render(400);
    EXPECT_NEAR(0.25f, out.back(), 1e-5f) << "half of the sustain level";

    env.SetParameterMapped(DustlineEnv::kVelocityValue, 1.0f);
    out = runner.Render(100);
    // e^-5 of the change is left after 0.05 s.
    EXPECT_NEAR(0.5f - 0.25f * std::exp(-5.0f), out[2400], 2e-3f);
    EXPECT_LT(out[240], 0.45f);
    EXPECT_NEAR(0.5f, out.back(), 1e-4f);
}

TEST(DustlineEnv, VelocityLengthensDecayAndReleaseButNotTheAttack)
{
    DustlineEnv env("Env");
    env.SetParameterMapped(DustlineEnv::kVelocityAmount, 1.0f);
    env.SetParameterMapped(DustlineEnv::kVelocityValue, 1.0f);
    env.SetParameterMapped(DustlineEnv::kVelocityTimeAmount, 1.0f);
    Configure(env);
    BlockRunner runner(env, 7, 1, kBlock);
    env.SetParameter(ADSR::kGateIn, 1.0f);
    const std::vector<float> out = runner.Render(1000);
    const size_t peak = FirstEqual(out, 1.0f);
    EXPECT_NEAR(480.0, static_cast<double>(peak), 1.0);
    // The normalized decay time 0.2 + 1 is clamped to 1: one second (the
    // single-precision stage phase drifts by well under 0.1 % over it).
    EXPECT_NEAR(48000.0, static_cast<double>(FirstEqual(out, 0.5f, peak) - peak), 48.0);
    EXPECT_FLOAT_EQ(1.0f, env.GetTimeOffset());
}

TEST(DustlineEnv, ControlRateScalesOnlyTheFirstValue)
{
    DustlineEnv env("Env");
    env.SetParameter(ADSR::kControlRate, 1.0f);
    env.SetParameterMapped(DustlineEnv::kVelocityAmount, 1.0f);
    env.SetParameterMapped(DustlineEnv::kVelocityValue, 0.5f);
    Configure(env);
    BlockRunner runner(env, 7, 1, kBlock);
    env.SetParameter(ADSR::kGateIn, 1.0f);
    runner.Run();
    runner.Run();
    EXPECT_GT(runner.Outputs()[0][0], 0.0f);
    for (uint32_t i = 1; i < kBlock; ++i)
        ASSERT_EQ(BlockRunner::kUnwritten, runner.Outputs()[0][i]);
}
