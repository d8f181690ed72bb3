#include "dsp/IGenerator.h"
#include "support/BlockRunner.h"
#include "tables/GeneratorTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::dsp::IGenerator;
using ProcessorTest::BlockRunner;

namespace
{

// Records the phase, trigger and count buffers of every step.
class PhaseProbe : public IGenerator
{
public:
    static constexpr uint32_t kParameterCount = kGeneratorParameterCount;

    PhaseProbe()
        : IGenerator("Probe", 1, 0, kParameterCount)
    {
    }

    bool Generate(Orvanta::dsp::ProcessContext& context) override
    {
        for (uint32_t i = 0; i < context.mNumFrames; ++i)
        {
            mPhases.push_back(GetPhaseBuffer()[i]);
            mTriggers.push_back(GetTriggerBuffer()[i]);
            mCounts.push_back(GetCountBuffer()[i]);
        }
        return true;
    }

    // Steps (0-based) at which a trigger was produced.
    std::vector<size_t> TriggerSteps() const
    {
        std::vector<size_t> steps;
        for (size_t i = 0; i < mTriggers.size(); ++i)
            if (mTriggers[i] != 0.0f)
                steps.push_back(i);
        return steps;
    }

    using IGenerator::SetRateInput;

    std::vector<float> mPhases;
    std::vector<float> mTriggers;
    std::vector<float> mCounts;
};

struct Harness
{
    explicit Harness(float sampleRate, uint32_t block = 64)
        : runner(probe, 1, 0, block)
    {
        runner.mSampleRate = sampleRate;
        probe.Prepare(sampleRate, block);
    }

    void Blocks(uint32_t count)
    {
        for (uint32_t b = 0; b < count; ++b)
            runner.Run();
    }

    PhaseProbe probe;
    BlockRunner runner;
};

} // namespace

class FreeGeneratorTest : public ::testing::TestWithParam<std::tuple<float, float>>
{
};

TEST_P(FreeGeneratorTest, FirstStepLandsOnTheOffsetWithATriggerAndCyclesLastOneSecondAtOneHertz)
{
    const auto [rate, degrees] = GetParam();
    Harness h(rate);
    h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kPhaseInit, degrees);
    h.Blocks(static_cast<uint32_t>(rate * 3.1f / 64.0f));

    const float offset = degrees / 360.0f;
    EXPECT_NEAR(offset, h.probe.mPhases[0], 1e-6f);
    const std::vector<size_t> triggers = h.probe.TriggerSteps();
    ASSERT_EQ(4u, triggers.size());
    for (size_t k = 0; k < triggers.size(); ++k)
        EXPECT_EQ(static_cast<size_t>(rate) * k, triggers[k]) << "cycle " << k;
    // The phase advances 1 / rate per sample and wraps at the trigger.
    const size_t probeStep = 1000;
    EXPECT_NEAR(std::fmod(offset + probeStep / rate, 1.0f), h.probe.mPhases[probeStep], 1e-5f);
    EXPECT_EQ(0.0f, h.probe.mCounts[10]);
    EXPECT_EQ(1.0f, h.probe.mCounts[static_cast<size_t>(rate) + 10]);
}

INSTANTIATE_TEST_SUITE_P(RatesAndOffsets, FreeGeneratorTest,
                         ::testing::Combine(::testing::Values(44100.0f, 48000.0f),
                                            ::testing::Values(0.0f, 90.0f, 200.0f)));

TEST(IGenerator, OneShotRunsOneCycleFromTheGateThenRestsBelowTheOffset)
{
    for (const float rate : {44100.0f, 48000.0f})
    {
        Harness h(rate);
        h.probe.SetParameterMapped(IGenerator::kMode, 0.0f);
        h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 10.0f);
        h.probe.SetParameterMapped(IGenerator::kPhaseInit, 90.0f);
        h.Blocks(4);
        h.probe.mPhases.clear();
        h.probe.mTriggers.clear();
        h.probe.mCounts.clear();
        h.probe.SetParameter(IGenerator::kGateIn, 1.0f);
        h.Blocks(static_cast<uint32_t>(rate / 64.0f)); // ten cycles' worth

        EXPECT_EQ(std::vector<size_t>{0}, h.probe.TriggerSteps()) << rate;
        EXPECT_FLOAT_EQ(0.25f, h.probe.mPhases[0]);
        // The step that ends the cycle still reports count 1; then it rests.
        const size_t cycle = static_cast<size_t>(rate / 10.0f) + 1;
        EXPECT_TRUE(h.probe.IsFinished());
        for (size_t i = cycle; i < h.probe.mPhases.size(); ++i)
        {
            ASSERT_NEAR(0.25f, h.probe.mPhases[i], 2e-6f) << i;
            ASSERT_LT(h.probe.mPhases[i], 0.25f) << i;
            ASSERT_EQ(0.0f, h.probe.mCounts[i]) << i;
        }
        // A new gate runs it again.
        h.probe.mTriggers.clear();
        h.probe.SetParameter(IGenerator::kGateIn, 0.0f);
        h.Blocks(1);
        h.probe.SetParameter(IGenerator::kGateIn, 1.0f);
        h.Blocks(1);
        EXPECT_EQ(1.0f, h.probe.mTriggers[64]);
        EXPECT_FALSE(h.probe.IsFinished());
    }
}

TEST(IGenerator, SyncedCycleLengthsFollowTempoAndRateType)
{
    // Cycle starts at 120 beats per minute for one whole note: straight every
    // 2 s, dotted every 3 s, triplet every 2 s x 0.6666667 (the single-precision
    // multiplier makes it 1.3333334 s, so each start falls just after a sample).
    struct Case
    {
        float rate;
        float type;
        size_t first;
        size_t second;
    };
    const Case cases[] = {
        {48000.0f, 0.0f, 96000, 192000}, {48000.0f, 1.0f, 64001, 128001}, {48000.0f, 2.0f, 144000, 288000},
        {44100.0f, 0.0f, 88200, 176400}, {44100.0f, 1.0f, 58801, 117601}, {44100.0f, 2.0f, 132300, 264600},
    };
    for (const Case& c : cases)
    {
        Harness h(c.rate);
        h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
        h.probe.SetParameter(IGenerator::kMidiSync, 1.0f);
        h.probe.SetParameterMapped(IGenerator::kRateSynced, 3.0f);
        h.probe.SetParameterMapped(IGenerator::kRateSyncedType, c.type);
        h.Blocks(static_cast<uint32_t>(c.second / 64 + 2));
        const std::vector<size_t> triggers = h.probe.TriggerSteps();
        ASSERT_GE(triggers.size(), 3u) << c.rate << " " << c.type;
        EXPECT_EQ(0u, triggers[0]);
        EXPECT_EQ(c.first, triggers[1]) << c.rate << " " << c.type;
        EXPECT_EQ(c.second, triggers[2]) << c.rate << " " << c.type;
    }
}

TEST(IGenerator, SyncTypeSelectorReadsTheAllRatesTable)
{
    Harness h(48000.0f);
    h.probe.SetSyncTypeSelector(1);
    h.probe.ConfigureSteppedParameter(IGenerator::kRateSyncedType, 5, 0.0f, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateSyncedType, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kAllRateSynced, 0.0f);
    h.Blocks(1);
    EXPECT_TRUE(h.probe.IsSynced());
    EXPECT_FLOAT_EQ(12.0f, h.probe.GetRate());
    ASSERT_EQ(27u, h.probe.GetAllRatesTable().size());
    EXPECT_NEAR(0.0208333f, h.probe.GetAllRatesTable().back(), 1e-6f);
    EXPECT_EQ(9u, static_cast<uint32_t>(h.probe.GetParameterRecord(IGenerator::kRateSynced)->mSteps));

    // Type 0 is the free rate; 4 the dotted straight lengths.
    h.probe.SetParameterMapped(IGenerator::kRateSyncedType, 0.0f);
    h.Blocks(1);
    EXPECT_FALSE(h.probe.IsSynced());
    h.probe.SetParameterMapped(IGenerator::kRateSyncedType, 4.0f);
    h.probe.SetParameterMapped(IGenerator::kRateSynced, 3.0f);
    h.Blocks(1);
    EXPECT_FLOAT_EQ(1.5f, h.probe.GetRate());
}

TEST(IGenerator, ControlRateProducesOnePhasePerBlockAdvancingAWholeBlock)
{
    Harness h(48000.0f, 64);
    h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 30.0f); // 25 blocks per cycle
    h.probe.SetParameter(IGenerator::kControlRate, 1.0f);
    h.Blocks(100);
    ASSERT_EQ(100u, h.probe.mPhases.size());
    for (size_t b = 1; b < 100; ++b)
        EXPECT_NEAR(std::fmod(b * 64 * 30.0 / 48000.0, 1.0), h.probe.mPhases[b], 1e-5) << b;
    EXPECT_EQ(std::vector<size_t>({0, 25, 50, 75}), h.probe.TriggerSteps());
}

TEST(IGenerator, HostJumpBackKeepsTheRetriggeredPhaseAndMovesTheTransportLockedOne)
{
    for (const float mode : {1.0f, 2.0f})
    {
        Harness h(48000.0f);
        h.probe.SetParameterMapped(IGenerator::kMode, mode);
        h.probe.SetParameter(IGenerator::kMidiSync, 1.0f);
        h.probe.SetParameterMapped(IGenerator::kRateSynced, 3.0f); // one cycle = 4 beats
        h.runner.mPlaying = true;
        h.runner.mSongPosition = 0.0f;
        h.Blocks(300); // 0.4 s = 0.8 beats
        const float before = h.probe.mPhases.back();
        h.runner.mSongPosition = 0.0f; // loop back
        h.probe.mPhases.clear();
        h.Blocks(1);
        const float after = h.probe.mPhases.front();
        const float step = 1.0f / 96000.0f;
        if (mode == 1.0f)
            EXPECT_NEAR(before + step, after, 1e-5f);
        else
            EXPECT_NEAR(0.0f, after, 1e-5f);
    }
}

TEST(IGenerator, TransportLockedPhaseFollowsTheSongPosition)
{
    Harness h(48000.0f);
    h.probe.SetParameterMapped(IGenerator::kMode, 2.0f);
    h.probe.SetParameter(IGenerator::kMidiSync, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateSynced, 3.0f);
    h.runner.mPlaying = true;
    h.runner.mSongPosition = 3.0f; // three beats into a four-beat cycle
    h.Blocks(1);
    EXPECT_NEAR(0.75f, h.probe.mPhases.front(), 1e-5f);
    EXPECT_EQ(0.0f, h.probe.mTriggers.front());
}

TEST(IGenerator, KeyTrackingScalesTheRateAndRoundsToOctavesWhenSynced)
{
    struct Case
    {
        bool synced;
        float amount;
        float frequency;
        double factor;
    };
    const Case cases[] = {
        {false, 100.0f, 523.25f, std::exp2(std::log2(523.25 * 0.003822256))},
        {true, 40.0f, 1046.5f, 2.0},
        {true, 20.0f, 1046.5f, 1.0},
    };
    for (const Case& c : cases)
    {
        Harness h(48000.0f);
        h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
        if (c.synced)
        {
            h.probe.SetParameter(IGenerator::kMidiSync, 1.0f);
            h.probe.SetParameterMapped(IGenerator::kRateSynced, 6.0f); // 1/8: 0.25 s at 120 bpm
        }
        else
            h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 4.0f);
        h.probe.SetParameter(IGenerator::kKbTracking, 1.0f);
        h.probe.SetParameterMapped(IGenerator::kKbTrackingAmount, c.amount);
        h.probe.SetParameterMapped(IGenerator::kKbTrackingFreq, c.frequency);
        h.Blocks(1000);
        const std::vector<size_t> triggers = h.probe.TriggerSteps();
        ASSERT_GE(triggers.size(), 3u);
        EXPECT_NEAR(12000.0 / c.factor, static_cast<double>(triggers[2] - triggers[1]), 1.0) << c.amount;
    }
}

TEST(IGenerator, SwingMakesEvenSyncedCyclesLongerAndOddOnesShorter)
{
    Harness h(48000.0f);
    h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
    h.probe.SetParameter(IGenerator::kMidiSync, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateSynced, 6.0f); // 12000 samples straight
    h.probe.SetParameterMapped(IGenerator::kSwing, 75.0f);
    h.Blocks(1000);
    const std::vector<size_t> triggers = h.probe.TriggerSteps();
    ASSERT_GE(triggers.size(), 5u);
    EXPECT_EQ(std::vector<size_t>({0, 18000, 24000, 42000, 48000}),
              std::vector<size_t>(triggers.begin(), triggers.begin() + 5));
}

TEST(IGenerator, PhaseOutputStaysWithinZeroAndTheLimitAndRateZeroStands)
{
    Harness h(48000.0f);
    h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 0.999f * 48000.0f);
    h.Blocks(20);
    for (const float phase : h.probe.mPhases)
    {
        ASSERT_GE(phase, 0.0f);
        ASSERT_LE(phase, Orvanta::dsp::GeneratorPhaseLimit);
    }
    h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 0.0f);
    h.Blocks(1);
    h.probe.mPhases.clear();
    h.Blocks(2);
    EXPECT_EQ(h.probe.mPhases.front(), h.probe.mPhases.back());
}

TEST(IGenerator, RateModulationPerBlockReadsTheModulatedRate)
{
    Harness h(48000.0f);
    h.probe.SetRateInput(IGenerator::kRateInputPerBlock, 0);
    h.probe.ConfigureParameter(IGenerator::kRateUnSynced, 1, 0.0f, 100.0f, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kMode, 1.0f);
    h.probe.SetParameterMapped(IGenerator::kRateUnSynced, 10.0f);
    h.runner.SetModulation(0, 0.1f); // +10 Hz
    h.Blocks(2);
    EXPECT_FLOAT_EQ(20.0f, h.probe.GetRateBuffer()[0]);
    h.runner.SetModulation(0, 0.1f, false);
    h.Blocks(1);
    EXPECT_FLOAT_EQ(10.0f, h.probe.GetRateBuffer()[0]);
}
