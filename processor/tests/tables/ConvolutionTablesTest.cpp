#include "tables/ConvolutionTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace
{

using Orvanta::dsp::ConvoEngineConfig;
using Orvanta::dsp::ConvoEngineStage;

uint64_t Covered(const ConvoEngineConfig& config)
{
    uint64_t covered = config.mHeadLength;
    for (const ConvoEngineStage& stage : config.mLevels)
        covered += stage.mSize * stage.mCount;
    return covered;
}

// One worker thread per distinct worker group.
size_t WorkerCount(const ConvoEngineConfig& config)
{
    std::set<uint64_t> groups;
    for (const ConvoEngineStage& stage : config.mLevels)
        groups.insert(stage.mWorkerGroup);
    return groups.size();
}

struct PlanCase
{
    uint64_t impulseLength;
    uint64_t blockSize;
    uint64_t headLength;
    std::vector<ConvoEngineStage> stages;
    uint64_t covered;
    size_t workers;
};

class ConvolutionReverbPlan : public testing::TestWithParam<PlanCase>
{
};

TEST_P(ConvolutionReverbPlan, SplitsTheResponseIntoHeadStagesAndWorkers)
{
    const PlanCase& c = GetParam();
    const ConvoEngineConfig config = Orvanta::dsp::MakeDefaultEngineConfig(c.impulseLength, c.blockSize, 48000.0f);
    EXPECT_EQ(c.headLength, config.mHeadLength);
    EXPECT_EQ(c.stages, config.mLevels);
    EXPECT_EQ(c.covered, Covered(config));
    EXPECT_GE(Covered(config), c.impulseLength);
    EXPECT_EQ(c.workers, WorkerCount(config));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvolutionReverbPlan,
    testing::Values(
        // A response no longer than the smallest head is all head.
        PlanCase{1500, 512, 1500, {}, 1500, 0}, PlanCase{1500, 8192, 1500, {}, 1500, 0},
        PlanCase{2048, 512, 2048, {}, 2048, 0}, PlanCase{0, 512, 0, {}, 0, 0},
        // A head of twice the block already covers the response.
        PlanCase{3000, 2048, 4096, {}, 4096, 0},
        // One sample past the head takes one partition of the first row.
        PlanCase{2049, 512, 2048, {{1024, 1, 0}}, 3072, 1},
        PlanCase{48000, 512, 2048, {{1024, 4, 0}, {4096, 8, 0}, {32768, 1, 1}}, 71680, 2},
        // The stages end exactly with the second row, then one partition more.
        PlanCase{38912, 512, 2048, {{1024, 4, 0}, {4096, 8, 0}}, 38912, 1},
        PlanCase{38913, 512, 2048, {{1024, 4, 0}, {4096, 8, 0}, {32768, 1, 1}}, 71680, 2},
        // Beyond the table the last row grows past its 8 partitions.
        PlanCase{1000000, 512, 2048, {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 11, 1}}, 1021952, 2},
        PlanCase{2048 + 4096 + 32768 + 262144 + 524288,
                 512,
                 2048,
                 {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 8, 1}},
                 825344,
                 2},
        // A larger block makes a longer head; the stages follow it.
        PlanCase{48000, 4096, 8192, {{1024, 4, 0}, {4096, 8, 0}, {32768, 1, 1}}, 77824, 2}));

TEST(ConvolutionReverbPlanner, PlannerKeepsItsOwnTableAndIgnoresItsThirdArgument)
{
    // The reverb keeps the planner in a function object of its own.
    const std::function<ConvoEngineConfig(uint64_t, uint64_t, float)> planner = Orvanta::dsp::MakeDefaultEngineConfig;
    EXPECT_EQ(planner(48000, 512, 0.0f), planner(48000, 512, 96000.0f));
    EXPECT_EQ(planner(48000, 512, 0.0f),
              Orvanta::dsp::PlanConvoEngine(Orvanta::dsp::DefaultPartitionLevels, 2048, 48000, 512));
}

TEST(ConvolutionReverbPlanner, DegenerateTablesStopWithoutLooping)
{
    // No rows: the head is all there is.
    const ConvoEngineConfig empty = Orvanta::dsp::PlanConvoEngine({}, 2048, 100000, 512);
    EXPECT_EQ(2048u, empty.mHeadLength);
    EXPECT_TRUE(empty.mLevels.empty());

    // Rows of empty partitions are passed over.
    const std::vector<ConvoEngineStage> rows{{0, 4, 0}, {1024, 0, 2}, {4096, 1, 3}};
    const ConvoEngineConfig config = Orvanta::dsp::PlanConvoEngine(rows, 2048, 20000, 512);
    EXPECT_EQ((std::vector<ConvoEngineStage>{{4096, 5, 3}}), config.mLevels);
}

} // namespace
