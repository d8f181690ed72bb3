#include "engine/ModuleCloner.h"
#include "product/DustlineNoise.h"
#include "product/EngineVariantTestKit.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ProcessorTest
{
namespace
{

using Orvanta::dsp::FixedStringBuilder;
using Orvanta::Processor::DustlineNoise;
using Sampler = DustlineNoise::Sampler;

constexpr uint32_t Own(uint32_t own)
{
    return DustlineNoise::kOwnId + own;
}
constexpr uint32_t SamplerId(uint32_t local)
{
    return DustlineNoise::kSamplerId + local;
}

class DustlineNoiseTest : public testing::Test
{
protected:
    DustlineNoiseTest()
    {
        // Noise at its root pitch and 0 dB, unchanged width.
        mNoise.SetParameter(SamplerId(Sampler::kCoarse), 0.5f);
        mNoise.SetParameterMapped(SamplerId(Sampler::kMainVolume), 0.0f);
        mNoise.SetParameterMapped(SamplerId(Sampler::SlotParameter(Sampler::kGain, 0)), 0.0f);
        mNoise.SetParameterMapped(SamplerId(Sampler::SlotParameter(Sampler::kGain, 1)), 0.0f);
        mNoise.SetParameterMapped(DustlineNoise::kEnhancerId + Orvanta::dsp::StereoEnhancer::kMidSideMix, 0.5f);
        mNoise.GetSampler().SetSlotSample(mLooped.get(), DustlineNoise::kLoopedSlot);
        mNoise.GetSampler().SetSlotSample(mOneShot.get(), DustlineNoise::kOneShotSlot);
        mNoise.Prepare(kEngineRate, kEngineBlock);
    }

    void Set(uint32_t id, float value) { mNoise.SetParameterMapped(id, value); }
    double Position() { return mNoise.GetSampler().GetPosition(0); }
    std::vector<float> Render(uint32_t blocks, uint32_t output = 0) { return mRunner.Render(blocks, output); }

    // A stereo loop (1 kHz left, 1.5 kHz right) and a 0.1 s one-shot.
    std::unique_ptr<Orvanta::dsp::SampleData> mLooped = SineSample(1000.0f, 48000, 1500.0f);
    std::unique_ptr<Orvanta::dsp::SampleData> mOneShot = SineSample(1000.0f, 4800);
    DustlineNoise mNoise{""};
    BlockRunner mRunner{mNoise, DustlineNoise::kInputCount, 2, kEngineBlock};
};

TEST_F(DustlineNoiseTest, OwnParametersFollowTheChildren)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {18, "Noise_Slot1_LoopOn"}, {47, "Noise_PhaseRetrigMode"},  {54, "StereoEnhancer_MidSideMix"},
        {57, "EngineFilters_LPFCutoff"}, {58, "OffOn"}, {60, "Keytrack"},
    };
    for (const auto& [id, name] : cases)
    {
        char buffer[128] = {};
        FixedStringBuilder builder(buffer, sizeof(buffer));
        mNoise.GetParameterName(id, builder);
        EXPECT_STREQ(buffer, name) << id;
    }
}

TEST(DustlineNoise, ClonedCopiesAreNamedUnderTheNoiseEngine)
{
    auto noise = std::make_unique<Orvanta::engine::ModuleCloner<DustlineNoise, 16, 1, 0>>("NoiseEngine", "");
    const std::pair<uint32_t, const char*> cases[] = {{58, "NoiseEngine_OffOn"}, {45, "NoiseEngine_Noise_MainVolume"}};
    for (const auto& [id, name] : cases)
    {
        char buffer[128] = {};
        FixedStringBuilder builder(buffer, sizeof(buffer));
        noise->GetParameterName(id, builder);
        EXPECT_STREQ(buffer, name) << id;
    }
}

TEST_F(DustlineNoiseTest, OffIsSilentAndHoldsThePlayPosition)
{
    mNoise.Reset(false);
    const double before = Position();
    for (float sample : Render(20))
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(Position(), before);
}

TEST_F(DustlineNoiseTest, SwitchingOnRestartsAtFullGainAndOffRampsInTenSamples)
{
    Set(Own(DustlineNoise::kOffOn), 1.0f);
    std::vector<float> on = Render(1);
    EXPECT_EQ(mNoise.GetRamp().GetCurrent(), 1.0f);
    // Restarted at the sample's beginning with no fade-in: the first cycle is there at once.
    EXPECT_GT(std::fabs(on[12]), 0.2f);
    Render(50);

    Set(Own(DustlineNoise::kOffOn), 0.0f);
    mRunner.Run();
    const float* left = mRunner.Outputs()[0];
    // With 48-sample blocks at 48 kHz the gain falls by 0.1 per sample.
    const double playing = Position();
    for (uint32_t i = 10; i < kEngineBlock; ++i)
        EXPECT_EQ(left[i], 0.0f) << i;
    EXPECT_NE(left[3], 0.0f);
    Render(5);
    EXPECT_EQ(Position(), playing);
}

TEST_F(DustlineNoiseTest, HalfwayRampsWithoutRestarting)
{
    Set(Own(DustlineNoise::kOffOn), 1.0f);
    const double full = RmsOf(Render(100), 2400);
    const double position = Position();
    Set(Own(DustlineNoise::kOffOn), 0.5f);
    const std::vector<float> half = Render(100);
    EXPECT_GT(Position(), position);
    EXPECT_NEAR(RmsOf(half, 240) / full, 0.5, 0.01);
}

TEST_F(DustlineNoiseTest, PitchFollowsKeytrackAndCoarseModulation)
{
    struct PitchCase
    {
        float mKeytrack;
        float mFreq;
        float mCoarseModulation;
        double mExpected;
    };
    const PitchCase cases[] = {
        {1.0f, 2.0f * kMiddleCHz, 0.0f, 2000.0},
        {0.0f, 2.0f * kMiddleCHz, 0.0f, 1000.0},
        {0.0f, kMiddleCHz, 1.0f / 72.0f, 1000.0 * std::exp2(1.0 / 12.0)},
    };
    for (const PitchCase& row : cases)
    {
        Set(Own(DustlineNoise::kKeytrack), row.mKeytrack);
        Set(SamplerId(Sampler::kFreq), row.mFreq);
        mRunner.SetModulation(DustlineNoise::kCoarseInput, row.mCoarseModulation, row.mCoarseModulation != 0.0f);
        Set(Own(DustlineNoise::kOffOn), 0.0f);
        Render(1);
        Set(Own(DustlineNoise::kOffOn), 1.0f);
        EXPECT_NEAR(PeakOfTail(Render(400)), row.mExpected, row.mExpected * 2e-3) << row.mKeytrack;
    }
}

TEST_F(DustlineNoiseTest, LowestVolumeIsSilence)
{
    mNoise.SetParameter(SamplerId(Sampler::kMainVolume), 0.0f);
    Set(Own(DustlineNoise::kOffOn), 1.0f);
    EXPECT_LT(RmsOf(Render(100), 2400), 1e-6);
}

TEST_F(DustlineNoiseTest, OneShotSlotPlaysOncePerVoiceStart)
{
    Set(SamplerId(Sampler::kSelectedSlot), 1.0f);
    Set(Own(DustlineNoise::kOffOn), 1.0f);
    for (int voice = 0; voice < 2; ++voice)
    {
        mNoise.Reset(false);
        const std::vector<float> left = Render(200);
        EXPECT_GT(RmsOf(left, 0, 4000), 0.1) << voice;
        EXPECT_LT(RmsOf(left, 6000), 1e-4) << voice;
    }
}

TEST_F(DustlineNoiseTest, WidthStageShapesTheNoiseWithoutAllocating)
{
    Set(Own(DustlineNoise::kOffOn), 1.0f);
    struct WidthCase
    {
        float mWidth;
        bool mMono;
    };
    for (const WidthCase& row : {WidthCase{0.5f, false}, WidthCase{0.0f, true}})
    {
        Set(DustlineNoise::kEnhancerId + Orvanta::dsp::StereoEnhancer::kMidSideMix, row.mWidth);
        Render(50);
        size_t allocations = 0;
        double difference = 0.0;
        {
            AllocationCounter counter;
            for (int block = 0; block < 50; ++block)
            {
                mRunner.Run();
                for (uint32_t i = 0; i < kEngineBlock; ++i)
                    difference = std::max(difference,
                                          static_cast<double>(std::fabs(mRunner.Outputs()[0][i] - mRunner.Outputs()[1][i])));
            }
            allocations = counter.Count();
        }
        EXPECT_EQ(allocations, 0u);
        if (row.mMono)
        {
            EXPECT_LT(difference, 1e-5) << row.mWidth;
        }
        else
        {
            EXPECT_GT(difference, 0.1) << row.mWidth;
        }
    }
}

} // namespace
} // namespace ProcessorTest
