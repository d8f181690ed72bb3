#include "effects/dynamics/CompressorUpDown.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using Orvanta::dsp::CompressorUpDown;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

using Settings = std::vector<std::pair<CompressorUpDown::Parameter, float>>;

// Hard knee, fast ballistics, the floor the multiband compressor uses; settings on top.
void Configure(CompressorUpDown& compressor, const Settings& settings)
{
    compressor.SetFloorPolynomial(-36.2f, -29.1f, -76.2f);
    compressor.SetParameterMapped(CompressorUpDown::kKneeWidth, 0.0f);
    compressor.SetParameterMapped(CompressorUpDown::kAttack, 1.0f);
    compressor.SetParameterMapped(CompressorUpDown::kRelease, 1.0f);
    compressor.SetParameterMapped(CompressorUpDown::kAttackGR, 1.0f);
    compressor.SetParameterMapped(CompressorUpDown::kReleaseGR, 1.0f);
    for (const auto& [id, value] : settings)
        compressor.SetParameterMapped(id, value);
    compressor.Prepare(kRate, kBlock);
}

float FromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// The gain in dB at the end of a steady input; key: the level of the key
// inputs in dB, or none.
double SteadyGainDb(const Settings& settings, float levelDb, const float* keyDb = nullptr)
{
    CompressorUpDown compressor("Band");
    Configure(compressor, settings);
    const Signal in(9600, FromDb(levelDb));
    Channels inputs{in, in};
    if (keyDb != nullptr)
    {
        const Signal key(in.size(), *keyDb < -200.0f ? 0.0f : FromDb(*keyDb));
        inputs.push_back(key);
        inputs.push_back(key);
    }
    const Channels out = Render(compressor, inputs, 2, kBlock);
    return ToDecibels(out[0].back() / in.back());
}

} // namespace

TEST(CompressorUpDown, RatiosOfOneLeaveEveryLevelAlone)
{
    for (float level : {-90.0f, -60.0f, -30.0f, -3.0f})
        for (float rms : {0.0f, 1.0f})
            EXPECT_NEAR(0.0, SteadyGainDb({{CompressorUpDown::kBelowEnabled, 1.0f}, {CompressorUpDown::kRms, rms}}, level),
                        1e-3)
                << level;
}

TEST(CompressorUpDown, AboveTheUpperThresholdTheRatioSetsTheSlope)
{
    struct Case
    {
        float mRatio;
        float mKnee;
        float mRms;
        float mLevel;
        float mExpectedDb;
    };
    const Case cases[] = {
        {4.0f, 0.0f, 0.0f, -10.0f, -7.5f},
        {4.0f, 0.0f, 1.0f, -10.0f, -7.5f},
        {4.0f, 0.0f, 0.0f, -25.0f, 0.0f},
        {101.0f, 0.0f, 0.0f, -8.0f, -12.0f},   // beyond 100: infinite
        {0.75f, 0.0f, 0.0f, -5.0f, 5.0f},      // upward expansion
        {4.0f, 20.0f, 0.0f, -20.0f, -1.875f},  // middle of the knee
        {4.0f, 20.0f, 0.0f, -5.0f, -11.25f},   // above the knee
    };
    for (const Case& c : cases)
    {
        const Settings settings{{CompressorUpDown::kRatioAbove, c.mRatio},
                                {CompressorUpDown::kKneeWidth, c.mKnee},
                                {CompressorUpDown::kRms, c.mRms}};
        EXPECT_NEAR(c.mExpectedDb, SteadyGainDb(settings, c.mLevel), 0.05)
            << "ratio " << c.mRatio << " knee " << c.mKnee << " level " << c.mLevel;
    }
}

TEST(CompressorUpDown, BelowTheLowerThresholdQuietLevelsAreRaisedDownToTheFloor)
{
    const Settings upward{{CompressorUpDown::kBelowEnabled, 1.0f},
                          {CompressorUpDown::kRatioBelow, 4.0f},
                          {CompressorUpDown::kRms, 0.0f}};
    EXPECT_NEAR(7.5, SteadyGainDb(upward, -70.0f), 0.05);
    EXPECT_NEAR(0.0, SteadyGainDb(upward, -50.0f), 0.05);
    // The floor lies 48.2 dB below the threshold, but never below -100 dB.
    EXPECT_NEAR(30.0, SteadyGainDb(upward, -130.0f), 0.05);
    Settings higher = upward;
    higher.push_back({CompressorUpDown::kThresholdBelow, -40.0f});
    EXPECT_NEAR(0.75 * 48.24, SteadyGainDb(higher, -130.0f), 0.05);

    Settings expander = upward;
    expander.push_back({CompressorUpDown::kRatioBelow, 0.5f});
    EXPECT_NEAR(-10.0, SteadyGainDb(expander, -70.0f), 0.05);

    Settings disabled = upward;
    disabled.push_back({CompressorUpDown::kBelowEnabled, 0.0f});
    EXPECT_NEAR(0.0, SteadyGainDb(disabled, -70.0f), 0.01);
}

TEST(CompressorUpDown, InMeanSquareModeASilentKeyKeepsQuietLevelsDown)
{
    const Settings settings{{CompressorUpDown::kBelowEnabled, 1.0f}, {CompressorUpDown::kRatioBelow, 4.0f}};
    const float silent = -1000.0f;
    const float nearFloor = -80.0f;
    Settings peak = settings;
    peak.push_back({CompressorUpDown::kRms, 0.0f});
    EXPECT_NEAR(0.0, SteadyGainDb(settings, -70.0f, &silent), 0.01);
    EXPECT_NEAR(7.5, SteadyGainDb(peak, -70.0f, &silent), 0.05);
    EXPECT_NEAR(7.5, SteadyGainDb(settings, -70.0f, &nearFloor), 0.05);
    // Without key inputs the signal keys itself.
    EXPECT_NEAR(7.5, SteadyGainDb(settings, -70.0f), 0.05);
}

TEST(CompressorUpDown, AmountZeroIsNeutralIncludingTheGains)
{
    const Settings settings{{CompressorUpDown::kAmount, 0.0f},
                            {CompressorUpDown::kRatioAbove, 8.0f},
                            {CompressorUpDown::kRatioBelow, 8.0f},
                            {CompressorUpDown::kBelowEnabled, 1.0f},
                            {CompressorUpDown::kInputGain, 12.0f},
                            {CompressorUpDown::kOutputGain, -9.0f}};
    for (float level : {-70.0f, -40.0f, -6.0f})
        EXPECT_NEAR(0.0, SteadyGainDb(settings, level), 1e-3) << level;
}

TEST(CompressorUpDown, GrowingGainsFollowTheAttackAndShrinkingOnesTheRelease)
{
    // 500 ms and 5 ms, scaled to time constants of 54 ms and 0.54 ms.
    const Settings settings{{CompressorUpDown::kBelowEnabled, 1.0f},
                            {CompressorUpDown::kRatioBelow, 4.0f},
                            {CompressorUpDown::kRatioAbove, 4.0f},
                            {CompressorUpDown::kRms, 0.0f},
                            {CompressorUpDown::kAttackGR, 500.0f},
                            {CompressorUpDown::kReleaseGR, 5.0f}};
    const uint32_t tau = static_cast<uint32_t>(0.5f * 0.10811f * kRate);
    // Middle, loud (-7.5 dB), middle, quiet (+7.5 dB), middle.
    const float levels[] = {-40.0f, -10.0f, -40.0f, -70.0f, -40.0f};
    Signal in;
    for (float level : levels)
        in.insert(in.end(), 19200, FromDb(level));
    CompressorUpDown compressor("Band");
    Configure(compressor, settings);
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    const auto gainDb = [&](uint32_t i) { return ToDecibels(out[0][i] / in[i]); };
    const double reached = 1.0 - std::exp(-1.0);
    EXPECT_NEAR(-7.5 * reached, gainDb(19200 + tau), 0.3) << "more cut: attack";
    EXPECT_NEAR(0.0, gainDb(2 * 19200 + 240), 0.05) << "less cut: release";
    EXPECT_NEAR(7.5 * reached, gainDb(3 * 19200 + tau), 0.3) << "more boost: attack";
    EXPECT_NEAR(0.0, gainDb(4 * 19200 + 240), 0.05) << "less boost: release";
}

TEST(CompressorUpDown, MetersShowTheInputAndOutputLevels)
{
    CompressorUpDown compressor("Band");
    Configure(compressor, {{CompressorUpDown::kRatioAbove, 4.0f}, {CompressorUpDown::kRms, 0.0f}});
    const Signal in(9600, FromDb(-10.0f));
    Render(compressor, {in}, 2, kBlock);
    EXPECT_NEAR(-10.0, compressor.GetParameterMapped(CompressorUpDown::kOutInputLevelL), 0.05);
    EXPECT_NEAR(-17.5, compressor.GetParameterMapped(CompressorUpDown::kOutOutputLevelL), 0.05);
    EXPECT_NEAR(-10.0, compressor.GetParameterMapped(CompressorUpDown::kOutInputLevelR), 0.05) << "mono shows on both";
}

TEST(CompressorUpDown, MonoAppliesItsGainToTheFirstChannelOnly)
{
    CompressorUpDown compressor("Band");
    Configure(compressor, {{CompressorUpDown::kRatioAbove, 4.0f}, {CompressorUpDown::kRms, 0.0f}});
    const Signal in(4800, FromDb(-10.0f));
    const Channels out = Render(compressor, {in}, 2, kBlock, {}, 7.0f);
    EXPECT_EQ(7.0f, out[1].back());
    EXPECT_NEAR(-7.5, ToDecibels(out[0].back() / in.back()), 0.05);
}

TEST(CompressorUpDown, ProcessingAllocatesNothing)
{
    CompressorUpDown compressor("Band");
    Configure(compressor, {});
    SignalBuffers in(5, kBlock, 0.01f);
    in.SetActive(4, true);
    SignalBuffers out(2, kBlock);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 64; ++block)
    {
        compressor.SetParameter(1 + block % 23, static_cast<float>(block % 5) / 4.0f);
        auto context = MakeContext(&in, &out, kBlock);
        compressor.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}
