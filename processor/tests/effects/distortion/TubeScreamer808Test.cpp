#include "effects/distortion/TubeScreamer808.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using Orvanta::dsp::TubeScreamer808;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr uint32_t kFrames = 64;
constexpr float kSentinel = 12345.0f;
constexpr float kRate = 48000.0f;

class Rig
{
public:
    explicit Rig(float drive = 0.5f, float tone = 0.5f, float dryWet = 1.0f)
    {
        mPedal.SetParameter(TubeScreamer808::kDryWet, dryWet);
        mPedal.SetParameter(TubeScreamer808::kDrive, drive);
        mPedal.SetParameter(TubeScreamer808::kTone, tone);
        mPedal.SetParameter(TubeScreamer808::kLevel, 1.0f);
        mPedal.Prepare(kRate, kFrames);
    }

    bool Run()
    {
        mOut.Fill(kSentinel);
        Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&mIn, &mOut, kFrames);
        return mPedal.RunBlock(context);
    }
    // count blocks of a sine of amplitude at frequency; returns the RMS of
    // output 0 over the last half of them.
    double RunSine(float amplitude, double frequency, int count)
    {
        double sum = 0.0;
        for (int block = 0; block < count; ++block)
        {
            for (uint32_t k = 0; k < kFrames; ++k)
            {
                const double phase = 2.0 * std::numbers::pi * frequency * (mTime++) / kRate;
                mIn[0][k] = mIn[1][k] = amplitude * static_cast<float>(std::sin(phase));
            }
            EXPECT_TRUE(Run());
            if (block >= count / 2)
                for (uint32_t k = 0; k < kFrames; ++k)
                    sum += double(mOut[0][k]) * mOut[0][k];
        }
        return std::sqrt(sum / ((count - count / 2) * kFrames));
    }

    TubeScreamer808 mPedal;
    SignalBuffers mIn{6, kFrames};
    SignalBuffers mOut{2, kFrames};
    uint64_t mTime = 0;
};

} // namespace

TEST(TubeScreamer808, DryMixPassesTheInputExactly)
{
    Rig rig(1.0f, 0.7f, 0.0f);
    rig.RunSine(0.8f, 440.0, 4);
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(rig.mIn[0][k], rig.mOut[0][k]) << k;
}

TEST(TubeScreamer808, MonoLeavesOutputOneAlone)
{
    Rig rig;
    rig.mPedal.SetParameter(TubeScreamer808::kStereo, 0.0f);
    rig.RunSine(0.5f, 440.0, 2);
    EXPECT_EQ(1u, rig.mPedal.GetChannelCount());
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(kSentinel, rig.mOut[1][k]);
}

TEST(TubeScreamer808, DriveSetsTheClippingStageResistance)
{
    for (float drive : {0.0f, 0.5f, 1.0f})
    {
        Rig rig(drive);
        ASSERT_TRUE(rig.Run());
        EXPECT_FLOAT_EQ(51000.0f + 500000.0f * drive, rig.mPedal.GetDriveResistance()) << drive;
    }
}

TEST(TubeScreamer808, ClippingCompressesLoudInput)
{
    // Once the diodes conduct, 60 dB more input gives at least 20 dB less than
    // 60 dB more output.
    Rig quiet(1.0f);
    Rig loud(1.0f);
    const double ratio = loud.RunSine(1.0f, 440.0, 200) / quiet.RunSine(0.001f, 440.0, 200);
    EXPECT_GT(ratio, 1.0);
    EXPECT_LT(20.0 * std::log10(ratio), 40.0);
}

TEST(TubeScreamer808, ResetRestoresTheToneNetworkOfItsToneSetting)
{
    Rig used(0.5f, 1.0f);
    used.RunSine(0.5f, 1000.0, 20);
    used.mPedal.SetParameter(TubeScreamer808::kTone, 0.0f);
    used.mPedal.Reset(true);
    Rig fresh(0.5f, 0.0f);
    used.mTime = fresh.mTime = 0;
    used.RunSine(0.5f, 1000.0, 3);
    fresh.RunSine(0.5f, 1000.0, 3);
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(fresh.mOut[0][k], used.mOut[0][k]) << k;
}

TEST(TubeScreamer808, WrightOmegaApproximation)
{
    EXPECT_FLOAT_EQ(0.56714326f, TubeScreamer808::WrightOmega(0.0f));
    EXPECT_FLOAT_EQ(30.0f - std::log(30.0f), TubeScreamer808::WrightOmega(30.0f));
    EXPECT_EQ(0.0f, TubeScreamer808::WrightOmega(-7.5f));
    // Within 2 % of w + ln w = x solved by Newton steps.
    for (double x = -7.0; x <= 20.0; x += 0.125)
    {
        double w = x > 1.0 ? x - std::log(x) : std::exp(x);
        for (int i = 0; i < 50; ++i)
            w -= (w + std::log(w) - x) / (1.0 + 1.0 / w);
        EXPECT_NEAR(w, TubeScreamer808::WrightOmega(static_cast<float>(x)), 0.02 * std::max(1.0, w)) << x;
    }
}

TEST(TubeScreamer808, ClippingIndicatorFollowsDriveAndLevel)
{
    Rig silent(1.0f);
    silent.RunSine(0.0f, 440.0, 10);
    EXPECT_EQ(0.0f, silent.mPedal.GetParameterNormalized(TubeScreamer808::kClippingLED));

    Rig loud(1.0f);
    loud.RunSine(0.9f, 440.0, 100);
    EXPECT_GT(loud.mPedal.GetParameterNormalized(TubeScreamer808::kClippingLED), 0.5f);
    loud.mPedal.Reset(false);
    EXPECT_EQ(0.0f, loud.mPedal.GetParameterNormalized(TubeScreamer808::kClippingLED));
}

TEST(TubeScreamer808, NonFiniteInputIsClearedByAReset)
{
    Rig rig(1.0f);
    std::fill(rig.mIn[0], rig.mIn[0] + kFrames, std::numeric_limits<float>::quiet_NaN());
    std::fill(rig.mIn[1], rig.mIn[1] + kFrames, std::numeric_limits<float>::infinity());
    ASSERT_TRUE(rig.Run());
    rig.mPedal.Reset(false);
    rig.RunSine(0.5f, 440.0, 2);
    for (uint32_t channel = 0; channel < 2; ++channel)
        for (uint32_t k = 0; k < kFrames; ++k)
            ASSERT_TRUE(std::isfinite(rig.mOut[channel][k])) << channel << " " << k;
    EXPECT_TRUE(std::isfinite(rig.mPedal.GetParameterNormalized(TubeScreamer808::kClippingLED)));
}

TEST(TubeScreamer808, ProcessingAllocatesNothing)
{
    Rig rig(0.3f);
    ProcessorTest::AllocationCounter allocations;
    for (float drive = 0.0f; drive <= 1.0f; drive += 0.25f)
    {
        rig.mPedal.SetParameter(TubeScreamer808::kDrive, drive);
        rig.mPedal.SetParameter(TubeScreamer808::kTone, 1.0f - drive);
        rig.RunSine(0.5f, 440.0, 2);
    }
    EXPECT_EQ(0u, allocations.Count());
}
