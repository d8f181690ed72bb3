#include "effects/gate/BarReseter.h"
#include "support/BlockRunner.h"
#include "tables/SyncLengths.h"

#include <gtest/gtest.h>

#include <vector>

using Orvanta::dsp::BarReseter;
using Orvanta::dsp::IGenerator;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Set up as the trance gate's step clock does, with a period of bars.
void ConfigureBars(BarReseter& bars, float periodIndex)
{
    bars.SetTable(Orvanta::dsp::TranceGateResetPeriods);
    bars.SetParameterMapped(IGenerator::kMode, 2.0f);
    for (const uint32_t on : {IGenerator::kMidiSync, IGenerator::kGateIn, IGenerator::kControlRate,
                              IGenerator::kSppHardFollow})
        bars.SetParameter(on, 1.0f);
    bars.SetParameterMapped(IGenerator::kRateSynced, periodIndex);
    bars.Prepare(kRate, kBlock);
}

// Blocks whose bar-start flag was raised.
std::vector<uint32_t> FlaggedBlocks(float tempo, float periodIndex, uint32_t blocks)
{
    BarReseter bars("BarReseter");
    ConfigureBars(bars, periodIndex);
    BlockRunner runner(bars, 0, 0, kBlock);
    runner.mTempo = tempo;
    runner.mPlaying = true;
    const double blockBeats = tempo / 60.0 * kBlock / kRate;
    std::vector<uint32_t> flagged;
    for (uint32_t b = 0; b < blocks; ++b)
    {
        runner.mSongPosition = static_cast<float>(b * blockBeats);
        runner.Run();
        if (bars.IsBarStart())
            flagged.push_back(b);
    }
    return flagged;
}

} // namespace

TEST(BarReseter, BarStartIsFlaggedForOneBlockPerBar)
{
    // At control rate a bar is seen at the first block that starts on or after it.
    struct Case
    {
        float mTempo;
        float mPeriodIndex;
        std::vector<uint32_t> mExpected;
    };
    const Case cases[] = {
        // 120 BPM: a bar is 96000 samples, 1500 blocks of 64.
        {120.0f, 1.0f, {0, 1500, 3000}},
        {120.0f, 2.0f, {0, 3000}},
        // 121 BPM: bars at samples 95206.6 and 190413.2, inside blocks 1487 and 2975.
        {121.0f, 1.0f, {0, 1488, 2976}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mExpected, FlaggedBlocks(c.mTempo, c.mPeriodIndex, 3200)) << c.mTempo << " " << c.mPeriodIndex;
    // A period of 0 never completes a cycle.
    EXPECT_LE(FlaggedBlocks(120.0f, 0.0f, 3200).size(), 1u);
}

TEST(BarReseter, RestartIsReportedOnceAndOnlyWhileFollowingAValidSongPosition)
{
    struct Case
    {
        float mSongPosition;
        bool mHardFollow;
        bool mExpected;
    };
    const Case cases[] = {{0.0f, true, true}, {8.0f, true, true}, {-1.0f, true, false}, {0.0f, false, false}};
    for (const Case& c : cases)
    {
        BarReseter bars("BarReseter");
        ConfigureBars(bars, 1.0f);
        bars.SetParameter(IGenerator::kSppHardFollow, c.mHardFollow ? 1.0f : 0.0f);
        BlockRunner runner(bars, 0, 0, kBlock);
        runner.mSongPosition = c.mSongPosition;
        runner.Run();
        runner.Run();
        ASSERT_FALSE(bars.IsRestartSynced()) << c.mSongPosition;

        bars.ResetPhase();
        runner.Run();
        EXPECT_EQ(c.mExpected, bars.IsRestartSynced()) << c.mSongPosition << " " << c.mHardFollow;

        // The restart is consumed by that block, whatever it reported.
        bars.SetParameter(IGenerator::kSppHardFollow, 1.0f);
        runner.Run();
        EXPECT_FALSE(bars.IsRestartSynced()) << c.mSongPosition << " " << c.mHardFollow;
    }
}
