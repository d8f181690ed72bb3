#include "effects/bitcrusher/BitCrusher.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

using Orvanta::dsp::BitCrusher;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 44100.0f;
constexpr uint32_t kBlock = 64;

using Settings = std::vector<std::pair<BitCrusher::Parameter, float>>;

// Fully wet, 16 bits, no rate reduction, sample and hold; settings on top.
void Configure(BitCrusher& crusher, const Settings& settings, float rate = kRate)
{
    crusher.SetParameterMapped(BitCrusher::kWet, 1.0f);
    crusher.SetParameterMapped(BitCrusher::kBitdepth, 16.0f);
    crusher.SetParameterMapped(BitCrusher::kDownsample, 1.0f);
    crusher.SetParameterMapped(BitCrusher::kMode, 1.0f);
    for (const auto& [id, value] : settings)
        crusher.SetParameterMapped(id, value);
    crusher.Prepare(rate, kBlock);
}

Channels Crush(const Settings& settings, const Signal& left, const Signal& right, float rate = kRate)
{
    BitCrusher crusher("BitCrusher", 1234u);
    Configure(crusher, settings, rate);
    return Render(crusher, {left, right}, 2, kBlock);
}

// Lengths of the runs of equal consecutive values, without the first and last.
std::vector<uint32_t> RunLengths(const Signal& signal)
{
    std::vector<uint32_t> changes;
    for (uint32_t i = 1; i < signal.size(); ++i)
        if (signal[i] != signal[i - 1])
            changes.push_back(i);
    std::vector<uint32_t> lengths;
    for (size_t k = 1; k < changes.size(); ++k)
        lengths.push_back(changes[k] - changes[k - 1]);
    return lengths;
}

double RmsError(const Signal& a, const Signal& b, uint32_t begin)
{
    double sum = 0.0;
    for (uint32_t i = begin; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size() - begin));
}

} // namespace

TEST(BitCrusher, OutputLevelsAreTheOddMultiplesOfOneOverTwoToTheBits)
{
    const Signal tone = Sine(1000.0f, kRate, 4410, 0.9f);
    for (float bits : {2.0f, 3.0f, 4.0f, 8.0f, 12.0f})
    {
        const Channels out = Crush({{BitCrusher::kBitdepth, bits}}, tone, tone);
        const float levels = std::exp2(bits);
        float largest = 0.0f;
        for (float q : out[0])
        {
            const float scaled = q * levels;
            const bool onGrid = std::fabs(scaled - std::round(scaled)) < 1e-3f * levels &&
                                std::lround(scaled) % 2 != 0;
            ASSERT_TRUE(q == 0.0f || std::fabs(q) == 1.0f || onGrid) << bits << " bits: " << q;
            largest = std::max(largest, std::fabs(q));
        }
        // The DC blocker's start-up adds about 1 % at first.
        EXPECT_NEAR(0.9f, largest, 0.01f + 2.0f / levels) << bits;
    }

    // 1.5 bits: below 1/sqrt(2) the level is 1/sqrt(8), above it full scale.
    const Channels out = Crush({{BitCrusher::kBitdepth, 1.5f}}, tone, tone);
    std::set<float> seen(out[0].begin(), out[0].end());
    const std::set<float> expected{-1.0f, -0.35355339f, 0.0f, 0.35355339f, 1.0f};
    for (float q : seen)
        EXPECT_TRUE(expected.count(q) == 1) << q;
    EXPECT_EQ(1u, seen.count(0.35355339f));
    EXPECT_EQ(1u, seen.count(1.0f));
}

TEST(BitCrusher, QuietSamplesFallIntoTheDeadZone)
{
    struct Case
    {
        float mBits;
        float mAmplitude;
        bool mSilent;
    };
    for (const Case& c : {Case{16.0f, 0.0f, true}, Case{4.0f, 0.0f, true}, Case{8.0f, 0.003f, true},
                          Case{16.0f, 0.003f, false}, Case{10.0f, 0.0008f, true}, Case{10.0f, 0.003f, false}})
    {
        const Signal tone = Sine(500.0f, kRate, 2048, c.mAmplitude);
        const Channels out = Crush({{BitCrusher::kBitdepth, c.mBits}}, tone, tone);
        const bool silent = std::all_of(out[0].begin(), out[0].end(), [](float q) { return q == 0.0f; });
        EXPECT_EQ(c.mSilent, silent) << c.mBits << " bits, amplitude " << c.mAmplitude;
    }
}

TEST(BitCrusher, HoldsEachCapturedSampleForOnePeriodOfTheTargetRate)
{
    struct Case
    {
        Settings mSettings;
        float mRate;
        double mExpectedRun;
    };
    const Case cases[] = {
        {{{BitCrusher::kDownsample, 4.0f}}, kRate, 4.0},
        {{{BitCrusher::kDownsample, 8.0f}}, kRate, 8.0},
        {{{BitCrusher::kConfDownSample, 1.0f}, {BitCrusher::kFrequency, 11025.0f}}, kRate, 4.0},
        {{}, 48000.0f, 48000.0 / 44100.0}, // the target rate stays 44100 Hz
    };
    for (const Case& c : cases)
    {
        const Signal tone = Sine(300.0f, c.mRate, 8192, 0.5f);
        const std::vector<uint32_t> runs = RunLengths(Crush(c.mSettings, tone, tone, c.mRate)[0]);
        ASSERT_FALSE(runs.empty());
        double total = 0.0;
        for (uint32_t run : runs)
        {
            total += run;
            ASSERT_LE(std::fabs(run - c.mExpectedRun), 1.0) << run;
        }
        EXPECT_NEAR(c.mExpectedRun, total / runs.size(), 0.02);
    }
}

TEST(BitCrusher, AtTheFullRateBothModesFollowTheInput)
{
    // A sample of lag would be off by 0.28 at this frequency.
    const Signal tone = Sine(4000.0f, kRate, 4410, 0.5f);
    for (float mode : {0.0f, 1.0f})
    {
        const Channels out = Crush({{BitCrusher::kMode, mode}}, tone, tone);
        // Only the 10 Hz DC blocker's phase shift and start-up, and the 16-bit steps remain.
        for (uint32_t i = 1; i < tone.size(); ++i)
            ASSERT_NEAR(tone[i], out[0][i], 3e-3) << "mode " << mode << " at " << i;
    }
}

TEST(BitCrusher, SlewModeMovesInStraightLinesBetweenCaptures)
{
    const Signal tone = Sine(200.0f, kRate, 4096, 0.5f);
    const Channels out = Crush({{BitCrusher::kMode, 0.0f}, {BitCrusher::kDownsample, 4.0f}}, tone, tone);
    uint32_t straight = 0;
    for (uint32_t i = 100; i + 2 < out[0].size(); ++i)
        if (std::fabs(out[0][i + 2] - 2.0f * out[0][i + 1] + out[0][i]) < 1e-4f)
            ++straight;
    // Three of every four steps keep the slope; the fourth starts a new one.
    EXPECT_NEAR(0.75, straight / static_cast<double>(out[0].size() - 102), 0.02);
    EXPECT_TRUE(RunLengths(out[0]).size() > 2000) << "no held plateaus";
}

TEST(BitCrusher, MonoLeavesTheSecondOutput)
{
    const Signal tone = Sine(1000.0f, kRate, 256);
    BitCrusher crusher("BitCrusher", 1u);
    Configure(crusher, {{BitCrusher::kStereoBC, 0.0f}});
    const Channels out = Render(crusher, {tone, tone}, 2, kBlock, {}, 7.0f);
    EXPECT_TRUE(std::all_of(out[1].begin(), out[1].end(), [](float x) { return x == 7.0f; }));
    EXPECT_NE(7.0f, out[0][10]);
}

TEST(BitCrusher, BlockJitterStretchesMostPeriodsAndFollowsItsSeed)
{
    BitCrusher crusher("BitCrusher", 99u);
    Configure(crusher, {{BitCrusher::kDownsample, 10.0f}, {BitCrusher::kJitter, 100.0f}, {BitCrusher::kJitterMode, 1.0f}});
    SignalBuffers in(2, kBlock, 0.1f);
    SignalBuffers out(2, kBlock);
    uint32_t stretched = 0;
    const uint32_t blocks = 2000;
    for (uint32_t block = 0; block < blocks; ++block)
    {
        auto context = MakeContext(&in, &out, kBlock);
        crusher.RunBlock(context);
        for (uint32_t c = 0; c < 2; ++c)
        {
            const float factor = crusher.GetHoldPeriod(c) / 10.0f;
            if (factor != 1.0f)
            {
                ++stretched;
                ASSERT_GE(factor, 1.1f - 1e-5f);
                ASSERT_LE(factor, 2.3f + 1e-5f);
            }
        }
    }
    EXPECT_NEAR(0.9, stretched / (2.0 * blocks), 0.03);

    const Signal tone = Sine(300.0f, kRate, 4096, 0.5f);
    const Settings jitter{{BitCrusher::kDownsample, 6.0f}, {BitCrusher::kJitter, 60.0f}};
    const auto render = [&](uint32_t seed) {
        BitCrusher seeded("BitCrusher", seed);
        Configure(seeded, jitter);
        return Render(seeded, {tone, tone}, 2, kBlock)[0];
    };
    EXPECT_EQ(render(7u), render(7u));
    EXPECT_NE(render(7u), render(8u));
}

TEST(BitCrusher, InputCompensationDrivesTheQuantiserAndIsUndoneAfterwards)
{
    const Signal quiet = Sine(1000.0f, kRate, 4410, 0.005f);
    const Channels plain = Crush({{BitCrusher::kBitdepth, 8.0f}}, quiet, quiet);
    const Channels driven = Crush({{BitCrusher::kBitdepth, 8.0f}, {BitCrusher::kInGainCompensated, 40.0f}}, quiet, quiet);
    EXPECT_NEAR(0.005, ToneAmplitude(driven[0], 441, 4410, 1000.0, kRate), 5e-5);
    EXPECT_LT(RmsError(driven[0], quiet, 441), 0.05 * RmsError(plain[0], quiet, 441));
}

TEST(BitCrusher, CompandingRefinesQuietLevelsUnlessScaleIsAtItsMinimum)
{
    const Signal quiet = Sine(1000.0f, kRate, 4410, 0.05f);
    const Settings fourBits{{BitCrusher::kBitdepth, 4.0f}};
    Settings minimum = fourBits;
    minimum.push_back({BitCrusher::kConfScale, 1.0f});
    minimum.push_back({BitCrusher::kScale, 0.1f});
    Settings companded = fourBits;
    companded.push_back({BitCrusher::kConfScale, 1.0f});
    companded.push_back({BitCrusher::kScale, 255.0f});

    const Channels linear = Crush(fourBits, quiet, quiet);
    EXPECT_EQ(linear[0], Crush(minimum, quiet, quiet)[0]);
    EXPECT_LT(RmsError(Crush(companded, quiet, quiet)[0], quiet, 441), 0.5 * RmsError(linear[0], quiet, 441));
}

TEST(BitCrusher, FeedbackUsesOnlyTheChannelsTheContextCarries)
{
    const Signal tone = Sine(1000.0f, kRate, 512, 0.5f);
    const Signal none(512, 0.0f);
    const Settings settings{{BitCrusher::kWet, 0.0f}, {BitCrusher::kBitdepth, 4.0f}, {BitCrusher::kConfFeedbackOn, 1.0f}};

    BitCrusher full("BitCrusher", 1u);
    Configure(full, settings);
    Channels out = Render(full, {tone, tone, none, none, none, none, none, none, none, none}, 4, kBlock);
    EXPECT_EQ(tone, out[0]) << "dry";
    EXPECT_NEAR(0.5, ToneAmplitude(out[2], 64, 512, 1000.0, kRate), 0.1) << "the crushed send";
    EXPECT_NE(tone, out[2]);

    BitCrusher bare("BitCrusher", 1u);
    Configure(bare, settings);
    out = Render(bare, {tone, tone}, 2, kBlock);
    EXPECT_EQ(tone, out[1]);
}

TEST(BitCrusher, ProcessingAllocatesNothing)
{
    BitCrusher crusher("BitCrusher", 5u);
    Configure(crusher, {{BitCrusher::kConfAliasing, 1.0f}, {BitCrusher::kConfScale, 1.0f}, {BitCrusher::kJitter, 50.0f}});
    SignalBuffers in(10, kBlock, 0.3f);
    for (uint32_t c = 2; c < 8; ++c)
        in.SetActive(c, true);
    SignalBuffers out(4, kBlock);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 64; ++block)
    {
        crusher.SetParameter(block % BitCrusher::kParameterCount, static_cast<float>(block % 5) / 4.0f);
        auto context = MakeContext(&in, &out, kBlock);
        crusher.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}
