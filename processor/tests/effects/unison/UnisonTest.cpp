#include "effects/unison/Unison.h"
#include "support/SignalBuffers.h"
#include "tables/UnisonTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::dsp::Unison;
using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

class UnisonFixture : public ::testing::Test
{
protected:
    UnisonFixture()
        : mUnison(8)
        , mInputs(5, kBlock)
    {
    }

    void SetMapped(uint32_t id, float value) { mUnison.SetParameterMapped(id, value); }

    void Run(uint32_t blocks = 1)
    {
        for (uint32_t b = 0; b < blocks; ++b)
        {
            auto context = MakeContext(&mInputs, nullptr, kBlock);
            ASSERT_TRUE(mUnison.RunBlock(context));
        }
    }

    float Cents(uint32_t voice) const { return 1200.0f * std::log2(mUnison.GetRatios()[voice]); }
    float Left(uint32_t voice) const { return mUnison.GetLeftGains(voice)[kBlock - 1]; }
    float Right(uint32_t voice) const { return mUnison.GetRightGains(voice)[kBlock - 1]; }

    Unison mUnison;
    SignalBuffers mInputs;
};

} // namespace

TEST_F(UnisonFixture, OffGivesOneCentredVoiceAtAnyWidth)
{
    SetMapped(Unison::kOn, 0.0f);
    SetMapped(Unison::kVoices, 5.0f);
    SetMapped(Unison::kStereo, 1.0f);
    SetMapped(Unison::kDetune, 1.0f);
    mUnison.Prepare(kRate, kBlock);
    Run(2);
    EXPECT_EQ(1u, mUnison.GetActiveVoices());
    EXPECT_FLOAT_EQ(1.0f, mUnison.GetRatios()[0]);
    EXPECT_FLOAT_EQ(1.0f, Left(0));
    EXPECT_FLOAT_EQ(1.0f, Right(0));
    EXPECT_FALSE(mUnison.IsStereoActive());
}

TEST_F(UnisonFixture, FractionalVoiceCountFadesTheNextVoiceAndSlidesTheInnerOnes)
{
    SetMapped(Unison::kVoices, 2.5f);
    SetMapped(Unison::kDetune, 1.0f);
    SetMapped(Unison::kStereo, 1.0f);
    mUnison.Prepare(kRate, kBlock);
    Run();
    ASSERT_EQ(3u, mUnison.GetActiveVoices());
    EXPECT_EQ(2u, mUnison.GetNewVoices());
    // The outer voices sit at -6 and +6 cents; the middle one halfway from its
    // two-voice place (-6 + 12 = +6) to the centre.
    EXPECT_NEAR(-6.0f, Cents(0), 1e-3f);
    EXPECT_NEAR(6.0f, Cents(2), 1e-3f);
    EXPECT_NEAR(3.0f, Cents(1), 1e-3f);
    // Pans halfway between the 2- and 3-voice columns: 0.75, 0 and 0.5; levels 1, 1, 0.5.
    const float left[] = {0.5f, 2.0f, 0.5f};
    const float right[] = {1.5f, 0.0f, 0.5f};
    for (uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_NEAR(left[v] / std::sqrt(3.0f), Left(v), 1e-5f) << v;
        EXPECT_NEAR(right[v] / std::sqrt(2.0f), Right(v), 1e-5f) << v;
    }
    EXPECT_TRUE(mUnison.IsStereoActive());
}

TEST_F(UnisonFixture, ChordModeStacksTheChordByOctaves)
{
    SetMapped(Unison::kMode, 1.0f);
    SetMapped(Unison::kChord, 5.0f);
    SetMapped(Unison::kVoices, 8.0f);
    mUnison.Prepare(kRate, kBlock);
    Run();
    ASSERT_EQ(8u, mUnison.GetActiveVoices());
    const float semitones[] = {0, 4, 7, 12, 16, 19, 24, 28};
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_NEAR(semitones[v] * 100.0f, Cents(v), 1e-2f) << v;
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_FLOAT_EQ(Orvanta::dsp::UnisonStartPhases[v], mUnison.GetPhases()[v]);
}

TEST_F(UnisonFixture, EnsembleRunsSevenVoicesWithCubicDetuneAndMixLevels)
{
    SetMapped(Unison::kMode, 2.0f);
    SetMapped(Unison::kMix, 1.0f);
    mUnison.Prepare(kRate, kBlock);
    Run();
    ASSERT_EQ(7u, mUnison.GetActiveVoices());
    for (uint32_t v = 0; v < 7; ++v)
        EXPECT_FLOAT_EQ(1.0f, mUnison.GetRatios()[v]) << v;
    // Width 0: every voice centred, left equals right; voice 0 at 0.5, the rest at 0.6.
    for (uint32_t v = 0; v < 7; ++v)
    {
        EXPECT_FLOAT_EQ(Left(v), Right(v));
        EXPECT_NEAR(v == 0 ? 0.5f / std::sqrt(4.1f) : 0.6f / std::sqrt(4.1f), Left(v), 1e-6f) << v;
        EXPECT_GE(mUnison.GetPhases()[v], 0.0f);
        EXPECT_LE(mUnison.GetPhases()[v], 1.0f);
    }

    SetMapped(Unison::kDetune, 1.0f);
    Run();
    const float expected[] = {1.0f, 1.105f, 1.063f, 1.021f, 1.0f - 0.0223125f, 1.0f - 0.0669375f, 1.0f - 0.1115625f};
    for (uint32_t v = 0; v < 7; ++v)
        EXPECT_NEAR(expected[v], mUnison.GetRatios()[v], 1e-6f) << v;
}

TEST_F(UnisonFixture, TwoVoicesAtFullWidthArePannedHardAndNormalised)
{
    SetMapped(Unison::kVoices, 2.0f);
    SetMapped(Unison::kStereo, 1.0f);
    mUnison.Prepare(kRate, kBlock);
    Run();
    EXPECT_NEAR(0.0f, Left(0), 1e-6f);
    EXPECT_NEAR(std::sqrt(2.0f), Left(1), 1e-6f);
    EXPECT_NEAR(std::sqrt(2.0f), Right(0), 1e-6f);
    EXPECT_NEAR(0.0f, Right(1), 1e-6f);

    // Width 0 collapses every pan to the centre.
    SetMapped(Unison::kStereo, 0.0f);
    Run(1000);
    EXPECT_NEAR(Left(0), Right(0), 1e-6f);
    EXPECT_NEAR(Left(1), Right(1), 1e-6f);
}

TEST_F(UnisonFixture, VoiceCountChangeGlidesOverTwoHundredMilliseconds)
{
    SetMapped(Unison::kVoices, 1.0f);
    mUnison.Prepare(kRate, kBlock);
    Run();
    ASSERT_EQ(1u, mUnison.GetActiveVoices());
    SetMapped(Unison::kVoices, 2.0f);
    Run();
    EXPECT_EQ(2u, mUnison.GetActiveVoices());
    EXPECT_EQ(1u, mUnison.GetNewVoices());
    // 0.2 s = 150 blocks of 64 at 48 kHz; width 0, so left = right = gain / sqrt(sum).
    Run(100);
    EXPECT_LT(Left(1), Left(0));
    Run(60);
    EXPECT_NEAR(Left(0), Left(1), 1e-6f);
    EXPECT_EQ(0u, mUnison.GetNewVoices());
}

TEST_F(UnisonFixture, SpreadPhasesFollowPhaseControl)
{
    SetMapped(Unison::kPhaseControl, 0.5f);
    mUnison.Prepare(kRate, kBlock);
    Run();
    EXPECT_FLOAT_EQ(0.125f, mUnison.GetPhases()[1]);
    EXPECT_FLOAT_EQ(0.0f, mUnison.GetPhases()[0]);
}

// Settled gains are constant over the whole block, whatever came before:
// a shorter block, or a glide away and back.
TEST_F(UnisonFixture, SettledGainsFillTheWholeBlockAfterShortBlocksAndGlides)
{
    SetMapped(Unison::kVoices, 3.0f);
    SetMapped(Unison::kStereo, 1.0f);
    Unison reference(8);
    reference.SetParameterMapped(Unison::kVoices, 3.0f);
    reference.SetParameterMapped(Unison::kStereo, 1.0f);
    reference.Prepare(kRate, kBlock);
    auto referenceContext = MakeContext(&mInputs, nullptr, kBlock);
    ASSERT_TRUE(reference.RunBlock(referenceContext));

    const auto expectSettled = [&](const char* when) {
        ASSERT_EQ(3u, mUnison.GetActiveVoices()) << when;
        for (uint32_t v = 0; v < 3; ++v)
        {
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                ASSERT_EQ(reference.GetLeftGains(v)[i], mUnison.GetLeftGains(v)[i]) << when << " voice " << v;
                ASSERT_EQ(reference.GetRightGains(v)[i], mUnison.GetRightGains(v)[i]) << when << " voice " << v;
            }
        }
    };

    mUnison.Prepare(kRate, kBlock);
    auto shortContext = MakeContext(&mInputs, nullptr, 8);
    ASSERT_TRUE(mUnison.RunBlock(shortContext));
    Run();
    expectSettled("after a short block");

    // One block toward four voices and back, the way back starting with a
    // shorter block: the glide ends in the middle of a block.
    SetMapped(Unison::kVoices, 4.0f);
    Run();
    SetMapped(Unison::kVoices, 3.0f);
    auto partContext = MakeContext(&mInputs, nullptr, 20);
    ASSERT_TRUE(mUnison.RunBlock(partContext));
    Run(3);
    expectSettled("after a glide away and back");
}
