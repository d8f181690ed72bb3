#include "product/EngineFilters.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::Processor::EngineFilters;
using ProcessorTest::BlockRunner;

namespace
{

constexpr uint32_t kBlock = 48;

// Runs a sine through the filters in place on their input buffers and
// returns the output RMS of each block, relative to the input's.
class FilterRig
{
public:
    explicit FilterRig(float rate = 48000.0f)
        : mRate(rate)
    {
        mFilters.Prepare(rate, kBlock);
    }

    // One block; the output RMS relative to the input's.
    float RunBlock(float hz)
    {
        auto& in = mRunner.Inputs();
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            const float phase = 2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(mFrame++) / mRate;
            in[0][i] = in[1][i] = std::sin(phase);
        }
        // Outputs are the inputs: the filters run in place.
        auto context = ProcessorTest::MakeContext(&in, &in, kBlock);
        context.mNumOutputs = 2;
        mFilters.RunBlock(context);
        double sum = 0.0;
        for (uint32_t i = 0; i < kBlock; ++i)
            sum += static_cast<double>(in[1][i]) * in[1][i];
        return static_cast<float>(std::sqrt(2.0 * sum / kBlock));
    }

    std::vector<float> BlockGains(float hz, uint32_t blocks)
    {
        std::vector<float> gains;
        for (uint32_t b = 0; b < blocks; ++b)
            gains.push_back(RunBlock(hz));
        return gains;
    }

    float SettledGain(float hz)
    {
        const std::vector<float> gains = BlockGains(hz, 400);
        double sum = 0.0;
        for (size_t b = 200; b < gains.size(); ++b)
            sum += static_cast<double>(gains[b]) * gains[b];
        return static_cast<float>(std::sqrt(sum / 200.0));
    }

    float mRate;
    uint64_t mFrame = 0;
    EngineFilters mFilters{"Filters"};
    BlockRunner mRunner{mFilters, 4, 2, kBlock};
};

float Decibels(float gain)
{
    return 20.0f * std::log10(gain);
}

} // namespace

TEST(EngineFiltersTest, CutoffsSetTheBand)
{
    struct Case
    {
        const char* mWhat;
        float mHighPass, mLowPass, mHz;
        float mMinDb, mMaxDb;
    };
    const Case cases[] = {
        {"open: bass", 20, 20000, 100, -0.1f, 0.05f},
        {"open: middle", 20, 20000, 1000, -0.1f, 0.05f},
        {"open: treble", 20, 20000, 10000, -0.5f, 0.05f},
        {"band-pass at the shared cut-off", 1000, 1000, 1000, -6.3f, -5.7f},
        {"band-pass below", 1000, 1000, 100, -80.0f, -35.0f},
        {"band-pass above", 1000, 1000, 10000, -80.0f, -35.0f},
        {"low-pass cut-off is -3 dB", 20, 2000, 2000, -3.3f, -2.7f},
        {"low-pass falls 12 dB per octave", 20, 1000, 4000, -25.0f, -23.0f},
        {"high-pass falls 12 dB per octave", 4000, 20000, 1000, -25.0f, -23.0f},
    };
    for (const Case& c : cases)
    {
        FilterRig rig;
        rig.mFilters.SetParameterMapped(EngineFilters::kHPFCutoff, c.mHighPass);
        rig.mFilters.SetParameterMapped(EngineFilters::kLPFCutoff, c.mLowPass);
        const float db = Decibels(rig.SettledGain(c.mHz));
        EXPECT_GE(db, c.mMinDb) << c.mWhat;
        EXPECT_LE(db, c.mMaxDb) << c.mWhat;
    }
}

TEST(EngineFiltersTest, CutoffChangesGlideOverFiftyMillisecondsButJumpAtANoteStart)
{
    FilterRig rig;
    rig.BlockGains(2000.0f, 50);
    rig.mFilters.SetParameterMapped(EngineFilters::kLPFCutoff, 200.0f);
    const std::vector<float> gains = rig.BlockGains(2000.0f, 200);
    // One block after the change the filter is still mostly open; after
    // 0.05 s (50 blocks) it has nearly reached its new cut-off.
    EXPECT_GT(gains[1], 0.5f);
    for (size_t b = 2; b < 50; ++b)
        EXPECT_LE(gains[b], gains[b - 2] * 1.02f) << b;
    const float settled = std::pow(10.0f, -40.0f / 20.0f);
    EXPECT_LT(gains[80], 2.0f * settled);

    FilterRig restarted;
    restarted.BlockGains(2000.0f, 50);
    restarted.mFilters.SetParameterMapped(EngineFilters::kLPFCutoff, 200.0f);
    restarted.mFilters.Reset(false);
    const std::vector<float> jumped = restarted.BlockGains(2000.0f, 20);
    EXPECT_LT(jumped[10], 2.0f * settled);
}

TEST(EngineFiltersTest, ModulationMovesTheCutoff)
{
    FilterRig rig;
    rig.mFilters.SetParameterMapped(EngineFilters::kLPFCutoff, 20000.0f);
    // A full negative offset on the low-pass input closes it to 20 Hz.
    rig.mRunner.Inputs().SetActive(EngineFilters::kLPFInput, true);
    std::fill(rig.mRunner.Inputs()[EngineFilters::kLPFInput],
              rig.mRunner.Inputs()[EngineFilters::kLPFInput] + kBlock, -1.0f);
    rig.mFilters.Reset(false);
    EXPECT_LT(Decibels(rig.SettledGain(1000.0f)), -60.0f);
}

TEST(EngineFiltersTest, StaysFiniteNearNyquistAndAllocatesNothing)
{
    FilterRig rig(44100.0f);
    rig.mFilters.SetParameterMapped(EngineFilters::kLPFCutoff, 20000.0f);
    rig.mFilters.SetParameterMapped(EngineFilters::kHPFCutoff, 20000.0f);
    float gain = 0.0f;
    ProcessorTest::AllocationCounter counter;
    for (int block = 0; block < 400; ++block)
    {
        gain = rig.RunBlock(21000.0f);
        ASSERT_TRUE(std::isfinite(gain));
    }
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_LT(gain, 2.0f);
}
