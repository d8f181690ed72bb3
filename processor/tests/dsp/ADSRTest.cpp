#include "dsp/ADSR.h"
#include "dsp/ADSRDisp.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvanta::dsp::ADSR;
using Orvanta::dsp::ADSRDisp;
using ProcessorTest::BlockRunner;

namespace
{

constexpr uint32_t kBlock = 64;

struct Times
{
    float attack;
    float decay;
    float sustain;
    float release;
    float curve = 0.0f;
};

void Configure(ADSR& env, const Times& t)
{
    env.SetParameterMapped(ADSR::kAttack, t.attack);
    env.SetParameterMapped(ADSR::kDecay, t.decay);
    env.SetParameterMapped(ADSR::kSustain, t.sustain);
    env.SetParameterMapped(ADSR::kRelease, t.release);
    env.SetParameterMapped(ADSR::kAttackCurve, t.curve);
    env.SetParameterMapped(ADSR::kDecayCurve, t.curve);
    env.SetParameterMapped(ADSR::kReleaseCurve, t.curve);
}

// First index at or after from where the predicate holds, or the size.
template <typename Predicate>
size_t FirstWhere(const std::vector<float>& values, size_t from, Predicate predicate)
{
    for (size_t i = from; i < values.size(); ++i)
        if (predicate(values[i]))
            return i;
    return values.size();
}

template <typename Envelope>
struct Rig
{
    Rig(float rate, const Times& times)
        : env("Env")
        , runner(env, 7, 1, kBlock)
    {
        Configure(env, times);
        env.Prepare(rate, kBlock);
        runner.mSampleRate = rate;
    }
    std::vector<float> Blocks(uint32_t count) { return runner.Render(count); }

    Envelope env;
    BlockRunner runner;
};

} // namespace

class ADSRTiming : public ::testing::TestWithParam<float>
{
};

TEST_P(ADSRTiming, StageTimesMeasuredOnTheOutput)
{
    const float rate = GetParam();
    const Times t{0.01f, 0.02f, 0.5f, 0.03f};
    Rig<ADSR> rig(rate, t);
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    std::vector<float> out = rig.Blocks(60);
    const size_t peak = FirstWhere(out, 0, [](float v) { return v == 1.0f; });
    EXPECT_NEAR(t.attack * rate, static_cast<double>(peak), 1.0);
    EXPECT_NEAR(0.5f, out[static_cast<size_t>(t.attack * rate / 2)], 0.01f);
    const size_t sustain = FirstWhere(out, peak, [](float v) { return v == 0.5f; });
    EXPECT_NEAR(t.decay * rate, static_cast<double>(sustain - peak), 1.0);
    EXPECT_NEAR(0.75f, out[peak + static_cast<size_t>(t.decay * rate / 2)], 0.01f);

    rig.env.SetParameter(ADSR::kGateIn, 0.0f);
    out = rig.Blocks(40);
    EXPECT_NEAR(0.5f, out[0], 1e-6f);
    const size_t silent = FirstWhere(out, 0, [](float v) { return v == 0.0f; });
    EXPECT_NEAR(t.release * rate, static_cast<double>(silent), 1.0);
    EXPECT_EQ(ADSR::kIdle, rig.env.GetStage());
}

INSTANTIATE_TEST_SUITE_P(Rates, ADSRTiming, ::testing::Values(44100.0f, 48000.0f));

TEST(ADSR, ZeroAttackGivesOneOnTheFirstSampleThenDecays)
{
    Rig<ADSR> rig(48000.0f, {0.0f, 0.01f, 0.2f, 0.1f});
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    const std::vector<float> out = rig.Blocks(2);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(1.0f, out[1]) << "the decay starts at its top";
    EXPECT_LT(out[2], 1.0f);
}

TEST(ADSR, SoftRetriggerContinuesTheAttackFromThePresentLevel)
{
    for (const float curve : {0.0f, 4.0f})
    {
        Rig<ADSR> rig(48000.0f, {0.05f, 0.01f, 1.0f, 0.2f, curve});
        rig.env.SetParameter(ADSR::kHardRetrig, 0.0f);
        rig.env.SetParameter(ADSR::kGateIn, 1.0f);
        rig.Blocks(100);
        rig.env.SetParameter(ADSR::kGateIn, 0.0f);
        std::vector<float> release;
        while (release.empty() || release.back() > 0.5f)
        {
            const std::vector<float> block = rig.Blocks(1);
            release.insert(release.end(), block.begin(), block.end());
        }
        const float level = release.back();
        rig.env.SetParameter(ADSR::kGateIn, 1.0f);
        const std::vector<float> again = rig.Blocks(2);
        EXPECT_NEAR(level, again[0], 2e-3f) << curve;
        EXPECT_GT(again[10], again[0]) << curve;
        EXPECT_EQ(ADSR::kAttackStage, rig.env.GetStage());
    }
    Rig<ADSR> hard(48000.0f, {0.05f, 0.01f, 1.0f, 0.2f});
    hard.env.SetParameter(ADSR::kGateIn, 1.0f);
    hard.Blocks(100);
    hard.env.SetParameter(ADSR::kGateIn, 0.0f);
    hard.Blocks(10);
    hard.env.SetParameter(ADSR::kGateIn, 1.0f);
    EXPECT_EQ(0.0f, hard.Blocks(1)[0]);
}

TEST(ADSR, ADRModeIgnoresTheGateOffAndReleasesFromTheSustainLevel)
{
    const float rate = 48000.0f;
    Rig<ADSR> rig(rate, {0.01f, 0.01f, 0.4f, 0.01f});
    rig.env.SetParameter(ADSR::kADRMode, 1.0f);
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    std::vector<float> out = rig.Blocks(1);
    rig.env.SetParameter(ADSR::kGateIn, 0.0f);
    const std::vector<float> rest = rig.Blocks(40);
    out.insert(out.end(), rest.begin(), rest.end());
    const size_t peak = FirstWhere(out, 0, [](float v) { return v == 1.0f; });
    EXPECT_NEAR(480.0, static_cast<double>(peak), 1.0);
    // The decay ends at the sustain level and the release starts from there.
    EXPECT_NEAR(0.4f, out[peak + 480], 2e-3f);
    EXPECT_NEAR(0.2f, out[peak + 480 + 240], 2e-3f);
    EXPECT_EQ(0.0f, out[peak + 480 + 482]);
}

TEST(ADSR, ReleaseLinkUsesTheDecayTimeAndCurve)
{
    Rig<ADSR> rig(48000.0f, {0.0f, 0.01f, 1.0f, 1.0f});
    rig.env.SetParameterMapped(ADSR::kReleaseLink, 1.0f);
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    rig.Blocks(20);
    rig.env.SetParameter(ADSR::kGateIn, 0.0f);
    const std::vector<float> out = rig.Blocks(20);
    EXPECT_NEAR(480.0, static_cast<double>(FirstWhere(out, 0, [](float v) { return v == 0.0f; })), 1.0);
}

TEST(ADSR, CurvesBendTheAttack)
{
    const auto halfway = [](float curve) {
        Rig<ADSR> rig(48000.0f, {0.02f, 0.01f, 1.0f, 0.1f, curve});
        rig.env.SetParameter(ADSR::kGateIn, 1.0f);
        return rig.Blocks(10)[480];
    };
    EXPECT_NEAR(0.5f, halfway(0.0f), 1e-3f);
    EXPECT_LT(halfway(4.0f), 0.2f);
    EXPECT_GT(halfway(-4.0f), 0.8f);
    EXPECT_NEAR(0.5f, halfway(0.005f), 1e-3f) << "below 0.01 the curve is linear";
}

TEST(ADSR, ControlRateWritesOneValuePerBlockAndAdvancesAWholeBlock)
{
    Rig<ADSR> rig(48000.0f, {64.0f * 10 / 48000.0f, 0.1f, 0.5f, 0.1f});
    rig.env.SetParameter(ADSR::kControlRate, 1.0f);
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    std::vector<float> firsts;
    for (int b = 0; b < 12; ++b)
    {
        rig.runner.Run();
        firsts.push_back(rig.runner.Outputs()[0][0]);
        for (uint32_t i = 1; i < kBlock; ++i)
            ASSERT_EQ(BlockRunner::kUnwritten, rig.runner.Outputs()[0][i]);
    }
    EXPECT_NEAR(0.5f, firsts[5], 1e-5f);
    EXPECT_EQ(1.0f, firsts[10]);
}

TEST(ADSR, OutStateAndPhaseFollowTheStages)
{
    Rig<ADSR> rig(48000.0f, {0.01f, 0.01f, 0.5f, 0.01f});
    std::vector<float> states;
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    for (int b = 0; b < 30; ++b)
    {
        rig.runner.Run();
        states.push_back(rig.env.GetParameterMapped(ADSR::kOutState));
        const float phase = rig.env.GetParameterMapped(ADSR::kOutStatePhase);
        ASSERT_GE(phase, 0.0f);
        ASSERT_LE(phase, 1.0f);
    }
    rig.env.SetParameter(ADSR::kGateIn, 0.0f);
    for (int b = 0; b < 20; ++b)
    {
        rig.runner.Run();
        states.push_back(rig.env.GetParameterMapped(ADSR::kOutState));
    }
    states.erase(std::unique(states.begin(), states.end()), states.end());
    EXPECT_EQ(std::vector<float>({1.0f, 2.0f, 3.0f, 4.0f, 0.0f}), states);
}

TEST(ADSRDisp, DispersionStretchesOrShortensEachStage)
{
    const float rate = 48000.0f;
    Rig<ADSRDisp> rig(rate, {0.01f, 0.01f, 0.0f, 0.01f});
    rig.env.SetParameterMapped(ADSRDisp::kDispersionAttack, 1.0f);
    rig.env.SetParameterMapped(ADSRDisp::kDispersionDecay, -1.0f);
    rig.env.SetParameterMapped(ADSRDisp::kDispersionAmount, 1.0f);
    rig.env.SetParameter(ADSR::kGateIn, 1.0f);
    const std::vector<float> out = rig.Blocks(30);
    const size_t peak = FirstWhere(out, 0, [](float v) { return v == 1.0f; });
    EXPECT_NEAR(720.0, static_cast<double>(peak), 1.0);
    const size_t bottom = FirstWhere(out, peak, [](float v) { return v == 0.0f; });
    EXPECT_NEAR(240.0, static_cast<double>(bottom - peak), 1.0);
    EXPECT_FLOAT_EQ(1.5f, rig.env.GetAttackFactor());
    EXPECT_FLOAT_EQ(0.5f, rig.env.GetReleaseFactor()) << "an unset dispersion reads -1";
}
