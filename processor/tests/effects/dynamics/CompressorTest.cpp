#include "effects/dynamics/Compressor.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using Orvanta::dsp::Compressor;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

using Settings = std::vector<std::pair<Compressor::Parameter, float>>;

// Fast ballistics, no output attenuation, fully wet; settings on top.
void Configure(Compressor& compressor, const Settings& settings)
{
    compressor.SetParameterMapped(Compressor::kOutputGain, 0.0f);
    compressor.SetParameterMapped(Compressor::kWet, 1.0f);
    compressor.SetParameterMapped(Compressor::kAttack, 0.01f);
    compressor.SetParameterMapped(Compressor::kRelease, 1.0f);
    for (const auto& [id, value] : settings)
        compressor.SetParameterMapped(id, value);
    compressor.Prepare(kRate, kBlock);
}

float FromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// The gain in dB at the end of a steady input of the given level.
double SteadyGainDb(Compressor& compressor, float levelDb, uint32_t frames = 4800)
{
    const Signal in(frames, FromDb(levelDb));
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    return ToDecibels(out[0].back() / in.back());
}

} // namespace

TEST(Compressor, StaticCurveFollowsThresholdRatioAndKnee)
{
    struct Case
    {
        float mThreshold;
        float mRatio;
        bool mInfinite;
        float mKnee;
        float mLevel;
        float mExpectedDb;
    };
    const Case cases[] = {
        {-20.0f, 4.0f, false, 0.0f, -10.0f, -7.5f},     // (1 - 1/R)(level - T)
        {-20.0f, 4.0f, false, 0.0f, -30.0f, 0.0f},      // below the threshold
        {-20.0f, 4.0f, false, 0.0f, -20.0f, 0.0f},      // at the threshold
        {-40.0f, 2.0f, false, 0.0f, -4.0f, -18.0f},
        {-30.0f, 1.0f, true, 0.0f, -6.0f, -24.0f},      // pinned at the threshold
        {-20.0f, 4.0f, false, 10.0f, -20.0f, -0.9375f}, // middle of the knee: W/8 (1 - 1/R)
        {-20.0f, 4.0f, false, 10.0f, -10.0f, -7.5f},    // above the knee
        {-20.0f, 4.0f, false, 10.0f, -25.5f, 0.0f},     // below the knee
    };
    for (const Case& c : cases)
    {
        Compressor compressor("Compressor");
        Configure(compressor, {{Compressor::kThreshold, c.mThreshold},
                           {Compressor::kRatio, c.mRatio},
                           {Compressor::kRatioInfinite, c.mInfinite ? 1.0f : 0.0f},
                           {Compressor::kKneeWidth, c.mKnee}});
        EXPECT_NEAR(c.mExpectedDb, SteadyGainDb(compressor, c.mLevel), 0.01)
            << "T " << c.mThreshold << " R " << c.mRatio << " knee " << c.mKnee << " level " << c.mLevel;
    }
}

TEST(Compressor, MeterReadsTheReductionAndAMakeupRestoresPartOfIt)
{
    Compressor compressor("Compressor");
    Configure(compressor, {{Compressor::kThreshold, -40.0f}, {Compressor::kRatioInfinite, 1.0f}});
    EXPECT_NEAR(-20.0, SteadyGainDb(compressor, -20.0f), 0.01);
    // The meter's curve at 20 dB of reduction.
    EXPECT_NEAR(0.5205, compressor.GetParameterMapped(Compressor::kOutGainReduction), 1e-3);

    Compressor makeup("Compressor");
    Configure(makeup, {{Compressor::kThreshold, -20.0f}, {Compressor::kRatio, 4.0f}, {Compressor::kMakeup, 1.0f}});
    EXPECT_NEAR(10.6066, SteadyGainDb(makeup, -40.0f), 0.01);
}

TEST(Compressor, GainReductionLimitHoldsTheGainAtItsFloor)
{
    Compressor compressor("Compressor");
    Configure(compressor, {{Compressor::kThreshold, -60.0f},
                       {Compressor::kRatioInfinite, 1.0f},
                       {Compressor::kGRLimitEnable, 1.0f},
                       {Compressor::kGRLimit, -6.0f}});
    const Signal in = Sine(200.0f, kRate, 9600);
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    for (uint32_t i = 0; i < in.size(); ++i)
        ASSERT_LE(std::fabs(in[i]) * FromDb(-6.0f) - 1e-6f, std::fabs(out[0][i])) << i;
    EXPECT_NEAR(-6.0, SteadyGainDb(compressor, 0.0f), 0.01);
}

TEST(Compressor, AttackAndReleaseTimesAreTheTimeConstantsOfTheReduction)
{
    Compressor compressor("Compressor");
    Configure(compressor, {{Compressor::kThreshold, -40.0f},
                       {Compressor::kRatioInfinite, 1.0f},
                       {Compressor::kAttack, 10.0f},
                       {Compressor::kRelease, 100.0f}});
    // 20 dB of reduction arrives at 0.1 s and leaves at 0.3 s.
    Signal in(28800, FromDb(-60.0f));
    std::fill(in.begin() + 4800, in.begin() + 14400, FromDb(-20.0f));
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    const auto gainDb = [&](uint32_t i) { return ToDecibels(out[0][i] / in[i]); };
    EXPECT_NEAR(-20.0 * (1.0 - std::exp(-1.0)), gainDb(4800 + 480 - 1), 0.1) << "one attack time";
    EXPECT_NEAR(-20.0, gainDb(14399), 0.01);
    EXPECT_NEAR(-20.0 * std::exp(-1.0), gainDb(14400 + 4800 - 1), 0.1) << "one release time";
}

TEST(Compressor, DryMixPassesTheInputEvenWithLookahead)
{
    Compressor compressor("Compressor");
    Configure(compressor, {{Compressor::kThreshold, -60.0f},
                       {Compressor::kRatioInfinite, 1.0f},
                       {Compressor::kWet, 0.0f},
                       {Compressor::kLookaheadEnable, 1.0f},
                       {Compressor::kLookaheadTimeMs, 2.0f}});
    const Signal in = Sine(440.0f, kRate, 4800);
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    const uint32_t delay = compressor.GetLookaheadSamples();
    ASSERT_GT(delay, 90u);
    for (uint32_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(i < delay ? 0.0f : in[i - delay], out[1][i]) << i;
}

TEST(Compressor, LookaheadRampsTheReductionInBeforeTheStepLeaves)
{
    Compressor compressor("Compressor");
    Configure(compressor, {{Compressor::kThreshold, -30.0f},
                       {Compressor::kRatioInfinite, 1.0f},
                       {Compressor::kLookaheadEnable, 1.0f},
                       {Compressor::kLookaheadTimeMs, 1.0f}});
    const uint32_t step = 2000;
    Signal in(4000, 0.01f);
    std::fill(in.begin() + step, in.end(), 1.0f);
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    const uint32_t delay = compressor.GetLookaheadSamples();
    ASSERT_GT(delay, 40u);

    EXPECT_FLOAT_EQ(0.01f, out[0][step]) << "quiet samples leave unchanged before the ramp";
    // The reduction that entered with the step (one attack step of 30 dB).
    const float entered = FromDb(-30.0f * (1.0f - std::exp(-1.0f / (0.01f * 0.001f * kRate))));
    EXPECT_NEAR(entered, out[0][step + delay], entered * 0.01f);
    // The quiet samples before it already carry a falling gain.
    float previous = 1.0f;
    for (uint32_t i = step + 1; i < step + delay; ++i)
    {
        const float gain = out[0][i] / 0.01f;
        ASSERT_LT(gain, previous) << i;
        previous = gain;
    }
    EXPECT_LT(previous, 0.2f);
    EXPECT_GT(previous, entered);
}

TEST(Compressor, LinkedChannelsShareTheLouderChannelsGain)
{
    const Signal loud(4800, FromDb(-10.0f));
    const Signal quiet(4800, FromDb(-30.0f));
    for (bool linked : {false, true})
    {
        Compressor compressor("Compressor");
        Configure(compressor, {{Compressor::kThreshold, -20.0f},
                           {Compressor::kRatioInfinite, 1.0f},
                           {Compressor::kStereoMode, linked ? 1.0f : 0.0f}});
        const Channels out = Render(compressor, {loud, quiet}, 2, kBlock);
        EXPECT_NEAR(-10.0, ToDecibels(out[0].back() / loud.back()), 0.01);
        EXPECT_NEAR(linked ? -10.0 : 0.0, ToDecibels(out[1].back() / quiet.back()), 0.01);
    }
}

TEST(Compressor, MonoWritesOnlyTheFirstOutput)
{
    const Signal in(256, 0.5f);
    Compressor monoSetting("Compressor");
    Configure(monoSetting, {{Compressor::kConfStereo, 0.0f}});
    Channels out = Render(monoSetting, {in, in}, 2, kBlock, {}, 7.0f);
    EXPECT_EQ(7.0f, out[1][100]);
    EXPECT_FLOAT_EQ(0.5f, out[0][100]);

    Compressor monoInput("Compressor");
    Configure(monoInput, {});
    out = Render(monoInput, {in}, 2, kBlock, {}, 7.0f);
    EXPECT_EQ(7.0f, out[1][100]);
    EXPECT_FLOAT_EQ(0.5f, out[0][100]);
}

TEST(Compressor, SideChainDrivesTheReductionAndAMissingOneReadsAsSilence)
{
    const Signal main(4800, FromDb(-30.0f));
    const Signal key(4800, FromDb(-6.0f));
    const Signal none(4800, 0.0f);
    const Settings settings{{Compressor::kThreshold, -20.0f},
                            {Compressor::kRatioInfinite, 1.0f},
                            {Compressor::kSideChain, 1.0f}};
    Compressor withKey("Compressor");
    Configure(withKey, settings);
    Channels out = Render(withKey, {main, main, none, none, none, none, key, key}, 2, kBlock);
    EXPECT_NEAR(-14.0, ToDecibels(out[0].back() / main.back()), 0.01);
    EXPECT_NEAR(-14.0, ToDecibels(out[1].back() / main.back()), 0.01);

    Compressor monoKey("Compressor");
    Configure(monoKey, settings);
    out = Render(monoKey, {main, main, none, none, none, none, key}, 2, kBlock);
    EXPECT_NEAR(-14.0, ToDecibels(out[0].back() / main.back()), 0.01);

    Compressor withoutKey("Compressor");
    Configure(withoutKey, settings);
    out = Render(withoutKey, {main, main}, 2, kBlock);
    EXPECT_FLOAT_EQ(main.back(), out[0].back());
}

TEST(Compressor, ProcessingAllocatesNothing)
{
    Compressor compressor("Compressor");
    Configure(compressor, {{Compressor::kThreshold, -30.0f}, {Compressor::kLookaheadEnable, 1.0f}});
    SignalBuffers in(8, kBlock, 0.5f);
    for (uint32_t c = 2; c < 6; ++c)
        in.SetActive(c, true);
    SignalBuffers out(2, kBlock);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 64; ++block)
    {
        compressor.SetParameter(1 + block % 22, static_cast<float>(block % 5) / 4.0f);
        auto context = MakeContext(&in, &out, kBlock);
        compressor.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}
