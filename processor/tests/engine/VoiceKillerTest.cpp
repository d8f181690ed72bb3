#include "engine/ModuleCloner.h"
#include "engine/VoiceKiller.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Orvanta::engine::VoiceKiller;
using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr uint32_t kBlock = 32;

// Runs one in-place block over a pair of constant channels (1 and 0.5) and
// returns them.
struct InPlaceRun
{
    explicit InPlaceRun(VoiceKiller& killer)
        : mKiller(killer)
        , mAudio(2, kBlock)
    {
    }

    void Block()
    {
        std::fill_n(mAudio[0], kBlock, 1.0f);
        std::fill_n(mAudio[1], kBlock, 0.5f);
        auto context = MakeContext(&mAudio, &mAudio, kBlock);
        ASSERT_TRUE(mKiller.RunBlock(context));
    }

    float State() { return mKiller.GetParameterMapped(VoiceKiller::kState); }

    VoiceKiller& mKiller;
    SignalBuffers mAudio;
};

} // namespace

class VoiceKillerFadeLength : public ::testing::TestWithParam<std::pair<float, uint32_t>>
{
};

TEST_P(VoiceKillerFadeLength, FadesLinearlyToSilenceInSixMilliseconds)
{
    const auto [rate, expected] = GetParam();
    VoiceKiller killer("VoiceKiller");
    killer.Prepare(rate, kBlock);
    InPlaceRun run(killer);
    run.Block();
    killer.SetParameterMapped(VoiceKiller::kState, 1.0f);

    std::vector<float> left;
    std::vector<float> states;
    for (uint32_t block = 0; block < 40; ++block)
    {
        run.Block();
        left.insert(left.end(), run.mAudio[0], run.mAudio[0] + kBlock);
        states.push_back(run.State());
    }
    const size_t silent = static_cast<size_t>(std::find(left.begin(), left.end(), 0.0f) - left.begin());
    EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(silent + 1), 1.0);
    // Linear: half way down at half the length.
    EXPECT_NEAR(0.5, left[silent / 2], 0.01);
    for (size_t i = silent; i < left.size(); ++i)
        ASSERT_EQ(0.0f, left[i]) << i;
    // "State" becomes 2 in the block in which the gain reaches 0, never earlier.
    const size_t endBlock = silent / kBlock;
    for (size_t block = 0; block < states.size(); ++block)
        EXPECT_EQ(block < endBlock ? 1.0f : 2.0f, states[block]) << block;
}

INSTANTIATE_TEST_SUITE_P(Rates, VoiceKillerFadeLength,
                         ::testing::Values(std::make_pair(44100.0f, 265u), std::make_pair(48000.0f, 288u),
                                           std::make_pair(96000.0f, 576u)));

TEST(VoiceKiller, PassesTheVoiceUntouchedUntilAskedToFade)
{
    VoiceKiller killer("VoiceKiller");
    killer.Prepare(48000.0f, kBlock);
    InPlaceRun run(killer);
    for (int block = 0; block < 3; ++block)
        run.Block();
    EXPECT_EQ(1.0f, run.mAudio[0][kBlock - 1]);
    EXPECT_EQ(0.5f, run.mAudio[1][kBlock - 1]);
    EXPECT_EQ(0.0f, run.State());
}

TEST(VoiceKiller, WithStereoOffOnlyChannelZeroFadesAndFallsSilent)
{
    VoiceKiller killer("VoiceKiller");
    killer.Prepare(48000.0f, kBlock);
    killer.SetParameterMapped(VoiceKiller::kStereo, 0.0f);
    InPlaceRun run(killer);
    run.Block();
    killer.SetParameterMapped(VoiceKiller::kState, 1.0f);
    run.Block();
    EXPECT_LT(run.mAudio[0][kBlock - 1], 1.0f);
    EXPECT_EQ(0.5f, run.mAudio[1][kBlock - 1]);
    for (int block = 0; block < 10; ++block)
        run.Block();
    EXPECT_EQ(2.0f, run.State());
    EXPECT_EQ(0.0f, run.mAudio[0][0]);
    EXPECT_EQ(0.5f, run.mAudio[1][0]);
}

TEST(VoiceKiller, AskingTwiceDoesNotRestartARunningFade)
{
    VoiceKiller killer("VoiceKiller");
    killer.Prepare(48000.0f, kBlock);
    InPlaceRun run(killer);
    killer.SetParameterMapped(VoiceKiller::kState, 1.0f);
    run.Block();
    run.Block();
    const float reached = run.mAudio[0][kBlock - 1];
    killer.SetParameterMapped(VoiceKiller::kState, 1.0f);
    run.Block();
    EXPECT_LT(run.mAudio[0][0], reached);
}

TEST(VoiceKiller, ResetDuringAFadePassesTheAudioAgain)
{
    VoiceKiller killer("VoiceKiller");
    killer.Prepare(48000.0f, kBlock);
    InPlaceRun run(killer);
    killer.SetParameterMapped(VoiceKiller::kState, 1.0f);
    run.Block();
    run.Block();
    killer.ResetState(false);
    run.Block();
    EXPECT_EQ(0.0f, run.State());
    EXPECT_EQ(1.0f, run.mAudio[0][0]);
    EXPECT_EQ(0.5f, run.mAudio[1][kBlock - 1]);
    // A later fade starts from full gain again.
    killer.SetParameterMapped(VoiceKiller::kState, 1.0f);
    run.Block();
    EXPECT_NEAR(1.0f - 1.0f / 288.0f, run.mAudio[0][0], 1e-5f);
}

TEST(VoiceKiller, ClonesShareTheModuleNameInTheirParameterNames)
{
    Orvanta::engine::ModuleCloner<VoiceKiller, 17, 0, 0> killers("", "VoiceKiller");
    char name[64];
    Orvanta::dsp::FixedStringBuilder builder(name, sizeof(name));
    killers.GetParameterName(VoiceKiller::kState, builder);
    EXPECT_EQ("VoiceKiller_State", builder.GetText());
    EXPECT_EQ(1.0f, killers.GetCopy(16).GetParameterMapped(VoiceKiller::kStereo));
}
