#include "effects/distortion/Waveshaper.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Orvanta::dsp::Waveshaper;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr uint32_t kFrames = 64;
constexpr float kSentinel = 12345.0f;

float Clip(float v)
{
    return std::fabs(v) <= 1.0f ? 1.5f * v - 0.5f * v * v * v : (v > 0.0f ? 1.0f : -1.0f);
}

// A waveshaper as the distortion effect configures it: drive 0..48 dB,
// output gain -24..3 dB, fully wet.
class Rig
{
public:
    explicit Rig(float driveDb = 0.0f, bool stereo = true)
    {
        mShaper.ConfigureParameter(Waveshaper::kDrive, 1, 0.0f, 48.0f, 0.0f);
        mShaper.ConfigureParameter(Waveshaper::kOutGain, 1, -24.0f, 3.0f, 0.0f);
        mShaper.SetParameterMapped(Waveshaper::kDrive, driveDb);
        mShaper.SetParameterMapped(Waveshaper::kOutGain, 0.0f);
        mShaper.SetParameter(Waveshaper::kWet, 1.0f);
        mShaper.SetParameter(Waveshaper::kStereo, stereo ? 1.0f : 0.0f);
        mShaper.Prepare(48000.0f, kFrames);
    }

    bool Run()
    {
        mOut.Fill(kSentinel);
        Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&mIn, &mOut, kFrames);
        return mShaper.RunBlock(context);
    }
    void RunBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(Run());
    }
    void SetInput(uint32_t channel, float value) { std::fill(mIn[channel], mIn[channel] + kFrames, value); }

    Waveshaper mShaper;
    SignalBuffers mIn{4, kFrames};
    SignalBuffers mOut{2, kFrames};
};

} // namespace

TEST(Waveshaper, ConstantInputSettlesToTheClippedDrivenValue)
{
    const struct
    {
        float driveDb;
        float x;
    } cases[] = {{0.0f, 0.5f}, {0.0f, -0.3f}, {6.0206f, 0.25f}, {20.0f, 0.5f}, {12.0f, -0.9f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        Rig rig(c.driveDb);
        rig.SetInput(0, c.x);
        rig.SetInput(1, -c.x);
        rig.RunBlocks(20);
        const float driven = std::pow(10.0f, c.driveDb / 20.0f) * c.x;
        EXPECT_NEAR(Clip(driven), rig.mOut[0][kFrames - 1], 1e-4f) << c.driveDb << " dB, " << c.x;
        EXPECT_NEAR(-Clip(driven), rig.mOut[1][kFrames - 1], 1e-4f) << c.driveDb << " dB, " << c.x;
    }
}

TEST(Waveshaper, MonoLeavesOutputOneAlone)
{
    Rig rig(0.0f, false);
    rig.SetInput(0, 0.2f);
    rig.SetInput(1, 0.2f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(1u, rig.mShaper.GetChannelCount());
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(kSentinel, rig.mOut[1][k]);
}

TEST(Waveshaper, OverloadFollowsTheDrivenEnvelopeAndClearsOnReset)
{
    Rig rig(12.0f);
    rig.SetInput(0, 0.01f);
    rig.RunBlocks(10);
    EXPECT_EQ(0.0f, rig.mShaper.GetParameterNormalized(Waveshaper::kOverload));
    rig.SetInput(0, 0.5f);
    rig.RunBlocks(60);
    EXPECT_EQ(1.0f, rig.mShaper.GetParameterNormalized(Waveshaper::kOverload));
    rig.mShaper.Reset(false);
    EXPECT_EQ(0.0f, rig.mShaper.GetParameterNormalized(Waveshaper::kOverload));
}

TEST(Waveshaper, AutoCompensationAtZeroDriveLowersTheLevel)
{
    Rig rig;
    rig.mShaper.SetParameter(Waveshaper::kAutoComp, 1.0f);
    rig.SetInput(0, 0.4f);
    rig.RunBlocks(20);
    EXPECT_NEAR(Clip(0.4f) * std::pow(10.0f, -2.939394f / 20.0f), rig.mOut[0][kFrames - 1], 1e-4f);
}

TEST(Waveshaper, DryMixPassesTheInputExactly)
{
    Rig rig(24.0f);
    rig.mShaper.SetParameter(Waveshaper::kWet, 0.0f);
    rig.mShaper.Reset(true);
    for (uint32_t k = 0; k < kFrames; ++k)
        rig.mIn[0][k] = std::sin(0.1f * static_cast<float>(k));
    ASSERT_TRUE(rig.Run());
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(rig.mIn[0][k], rig.mOut[0][k]) << k;
}

TEST(Waveshaper, ShapeAveragesBetweenSamplesAndNeverDividesByANearZeroStep)
{
    EXPECT_EQ(Clip(0.5f), Waveshaper::Shape(0.5f, 0.5f));
    EXPECT_NEAR(Clip(0.500025f), Waveshaper::Shape(0.5f, 0.50005f), 1e-6f);
    EXPECT_EQ(1.0f, Waveshaper::Shape(3.0f, 3.00005f));
    EXPECT_EQ(-1.0f, Waveshaper::Shape(-3.0f, -3.0f));
    EXPECT_NEAR(0.0f, Waveshaper::Shape(1.0f, -1.0f), 1e-7f);
    EXPECT_NEAR(0.8125f, Waveshaper::Shape(2.0f, 0.0f), 1e-6f);
}

TEST(Waveshaper, NonFiniteInputIsClearedByAReset)
{
    Rig rig(6.0f);
    rig.SetInput(0, std::numeric_limits<float>::infinity());
    rig.SetInput(1, std::numeric_limits<float>::quiet_NaN());
    rig.RunBlocks(1);
    rig.mShaper.Reset(false);
    rig.SetInput(0, 0.3f);
    rig.SetInput(1, 0.3f);
    rig.RunBlocks(1);
    for (uint32_t channel = 0; channel < 2; ++channel)
        for (uint32_t k = 0; k < kFrames; ++k)
            ASSERT_TRUE(std::isfinite(rig.mOut[channel][k])) << channel << " " << k;
}

TEST(Waveshaper, ProcessingAllocatesNothing)
{
    Rig rig(12.0f);
    rig.mShaper.SetParameter(Waveshaper::kAutoComp, 1.0f);
    rig.SetInput(0, 0.5f);
    ProcessorTest::AllocationCounter allocations;
    for (float drive = 0.0f; drive < 48.0f; drive += 6.0f)
    {
        rig.mShaper.SetParameterMapped(Waveshaper::kDrive, drive);
        rig.RunBlocks(2);
    }
    EXPECT_EQ(0u, allocations.Count());
}
