#include "dsp/RandomAndHold.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvanta::dsp::RandomAndHold;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct Rig
{
    explicit Rig(float frequency, uint32_t seed = 7)
        : runner(generator, 5, 1, kBlock)
    {
        generator.SetParameterMapped(RandomAndHold::kRateUnSynced, frequency);
        generator.SetParameterMapped(RandomAndHold::kUnipolar, 1.0f);
        generator.Prepare(kRate, kBlock);
        generator.SeedRandom(seed);
    }
    // The held value of each cycle (cycles of a whole number of samples).
    std::vector<float> Cycles(uint32_t count, uint32_t samplesPerCycle)
    {
        const std::vector<float> out = runner.Render(count * samplesPerCycle / kBlock + 1);
        std::vector<float> held;
        for (uint32_t c = 0; c < count; ++c)
            held.push_back(out[c * samplesPerCycle + samplesPerCycle / 2]);
        return held;
    }

    RandomAndHold generator{"RandomAndHold"};
    BlockRunner runner;
};

} // namespace

TEST(RandomAndHold, DistanceScaleIsTheTableMapping)
{
    RandomAndHold generator("R");
    const std::pair<float, float> points[] = {{0.5f, 1.0f}, {0.45f, 0.7f}, {0.05f, 0.01f}, {0.95f, 1.64f}, {1.0f, 2.0f}};
    for (const auto& [normalized, distance] : points)
    {
        generator.SetParameter(RandomAndHold::kDistance, normalized);
        EXPECT_NEAR(distance, generator.GetParameterMapped(RandomAndHold::kDistance), 1e-5f) << normalized;
    }
    generator.SetParameterMapped(RandomAndHold::kDistance, 0.4f);
    EXPECT_NEAR(0.4f, generator.GetParameterNormalized(RandomAndHold::kDistance), 1e-6f);
    generator.SetParameterMapped(RandomAndHold::kDistance, 1.14f);
    EXPECT_NEAR(0.75f, generator.GetParameterNormalized(RandomAndHold::kDistance), 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, RandomAndHold("R").GetParameterMapped(RandomAndHold::kDistance));
}

TEST(RandomAndHold, NewValuesKeepWithinOrBeyondTheDistance)
{
    struct Case
    {
        float distance;
        float most;
        float least;
    };
    const Case cases[] = {{0.2f, 0.2f, 0.0f}, {0.08f, 0.08f, 0.0f}, {1.5f, 1.0f, 0.5f}, {1.28f, 1.0f, 0.28f}};
    for (const Case& c : cases)
    {
        Rig rig(100.0f);
        rig.generator.SetParameterMapped(RandomAndHold::kDistance, c.distance);
        const std::vector<float> held = rig.Cycles(400, 480);
        float largest = 0.0f;
        for (size_t i = 1; i < held.size(); ++i)
        {
            const float step = std::fabs(held[i] - held[i - 1]);
            ASSERT_LE(step, c.most + 1e-6f) << c.distance << " cycle " << i;
            ASSERT_GE(step, c.least - 1e-6f) << c.distance << " cycle " << i;
            ASSERT_GE(held[i], 0.0f);
            ASSERT_LE(held[i], 1.0f);
            largest = std::max(largest, step);
        }
        EXPECT_GT(largest, c.most * 0.8f) << c.distance;
    }
    // Distance 2 leaves no room: the value flips between the ends.
    Rig rig(100.0f);
    rig.generator.SetParameterMapped(RandomAndHold::kDistance, 2.0f);
    const std::vector<float> held = rig.Cycles(10, 480);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(i % 2 == 0 ? 1.0f : 0.0f, held[i]) << i;
}

// Cycles of 512 samples start on block boundaries (a new value applies from
// the start of the block in which its cycle starts).
constexpr float kAligned = kRate / 512.0f;

TEST(RandomAndHold, WithoutSmoothingTheOutputStepsAndWithSmoothOneTheGlideLastsACycle)
{
    Rig steps(kAligned);
    const std::vector<float> out = steps.runner.Render(32);
    for (size_t i = 1; i < out.size(); ++i)
        if (i % 512 != 0)
        {
            ASSERT_EQ(out[i - 1], out[i]) << i;
        }
    EXPECT_NE(out[511], out[512]);

    Rig glide(kAligned);
    glide.generator.SetParameterMapped(RandomAndHold::kSmooth, 1.0f);
    const std::vector<float> smooth = glide.runner.Render(32);
    for (const size_t start : {512u, 1024u, 1536u})
    {
        const float from = smooth[start - 1];
        const float to = smooth[start + 511];
        EXPECT_NE(from, to);
        EXPECT_NE(to, smooth[start + 510]) << "arrives on the cycle's last sample";
        EXPECT_NEAR((from + to) / 2.0f, smooth[start + 255], 2e-3f) << start;
        for (size_t i = start + 1; i < start + 512; ++i)
            ASSERT_LE(std::fabs(smooth[i] - from), std::fabs(to - from) + 1e-4f); // rational cosine
    }
    EXPECT_EQ(smooth[0], smooth[100]) << "the first value after a reset is taken without a glide";
}

TEST(RandomAndHold, JitterDelaysTheNewValueWithinTheJitterShareOfACycle)
{
    Rig rig(kAligned);
    rig.generator.SetParameterMapped(RandomAndHold::kJitter, 0.5f);
    const std::vector<float> out = rig.runner.Render(400);
    std::vector<size_t> delays;
    for (size_t start = 512; start + 512 < out.size(); start += 512)
    {
        size_t change = start;
        while (change < start + 512 && out[change] == out[start - 1])
            ++change;
        ASSERT_LE(change, start + 256) << start;
        delays.push_back(change - start);
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays.front() + 50, delays.back()) << "the delay follows the random draws";
}

TEST(RandomAndHold, GateOutIsOpenForTheFirstHalfOfEachCycle)
{
    Rig rig(kRate / (kBlock * 8.0f)); // eight blocks per cycle
    rig.generator.SetParameter(RandomAndHold::kControlRate, 1.0f);
    std::vector<float> gates;
    for (int b = 0; b < 32; ++b)
    {
        rig.runner.Run();
        gates.push_back(rig.generator.GetParameterMapped(RandomAndHold::kGateOut));
    }
    for (size_t b = 0; b < gates.size(); ++b)
        EXPECT_EQ(b % 8 < 4 ? 1.0f : 0.0f, gates[b]) << b;
}

TEST(RandomAndHold, SequencesRepeatFromTheSameSeed)
{
    Rig a(50.0f, 42);
    Rig b(50.0f, 42);
    Rig c(50.0f, 43);
    const std::vector<float> x = a.runner.Render(100);
    EXPECT_EQ(x, b.runner.Render(100));
    EXPECT_NE(x, c.runner.Render(100));
}

TEST(RandomAndHold, SyncedRateInHertzFollowsTheTempo)
{
    Rig rig(1.0f);
    rig.generator.SetParameter(RandomAndHold::kMidiSync, 1.0f);
    rig.runner.mTempo = 120.0f;
    rig.runner.Run();
    EXPECT_FLOAT_EQ(4.0f, rig.generator.FrequencyHz()); // an eighth note at 120 bpm
}
