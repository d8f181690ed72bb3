#include "effects/distortion/MultiDist.h"
#include "effects/distortion/DistortionCompensation.h"
#include "effects/distortion/DistortionCurves.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Orvanta::dsp::MultiDist;
using Orvanta::dsp::ShapeSample;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr uint32_t kFrames = 64;
constexpr float kSentinel = 12345.0f;

struct Options
{
    bool mAntiAliasing = false;
    bool mOversampling = false;
    bool mCompensation = false;
};

// A distortion with five inputs and four outputs of one block each.
class Rig
{
public:
    explicit Rig(const Options& options = {}, float curve = 2.0f)
    {
        mDist.SetParameter(MultiDist::kConfAntiAl, options.mAntiAliasing ? 1.0f : 0.0f);
        mDist.SetParameter(MultiDist::kConfUpsamp, options.mOversampling ? 1.0f : 0.0f);
        mDist.SetParameter(MultiDist::kAutoComp, options.mCompensation ? 1.0f : 0.0f);
        mDist.SetParameterMapped(MultiDist::kDistType, curve);
        mDist.Prepare(48000.0f, kFrames);
    }

    // One block; returns what the module returned.
    bool Run()
    {
        mOut.Fill(kSentinel);
        Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&mIn, &mOut, kFrames);
        return mDist.RunBlock(context);
    }
    void RunBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(Run());
    }
    void SetInput(uint32_t channel, float value) { std::fill(mIn[channel], mIn[channel] + kFrames, value); }

    MultiDist mDist{"Dist"};
    SignalBuffers mIn{5, kFrames};
    SignalBuffers mOut{4, kFrames};
};

float CompensationGain(float driveDb, uint32_t curve)
{
    return std::pow(10.0f, Orvanta::dsp::CompensationDb(driveDb, curve) / 20.0f);
}

} // namespace

TEST(MultiDist, HardClipMapsTestInputsWithEveryProcessingOption)
{
    for (int mask = 0; mask < 8; ++mask)
    {
        const Options options{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        const float gain = options.mCompensation ? CompensationGain(0.0f, 2) : 1.0f;
        const float tolerance = options.mOversampling ? 1e-3f : 1e-6f;
        const struct
        {
            float x;
            float expected;
        } cases[] = {{0.25f, 0.5f}, {0.8f, 1.0f}, {-0.8f, -1.0f}};
        for (const auto& c : cases)
        {
            Rig rig(options);
            rig.SetInput(0, c.x);
            rig.SetInput(1, -c.x);
            rig.RunBlocks(6);
            for (uint32_t k = kFrames - 8; k < kFrames; ++k)
            {
                ASSERT_NEAR(c.expected * gain, rig.mOut[0][k], tolerance) << "options " << mask << " x " << c.x;
                ASSERT_NEAR(-c.expected * gain, rig.mOut[1][k], tolerance) << "options " << mask << " x " << c.x;
            }
            EXPECT_EQ(kSentinel, rig.mOut[2][0]) << "no feedback send while feedback is off";
        }
    }
}

TEST(MultiDist, OfferedCurvesAreSelectedByPosition)
{
    MultiDist dist("Drive");
    dist.SetAvailableTypes({1, 0, 3, 4, 8});
    const Orvanta::dsp::ModuleParam* type = dist.GetParameterRecord(MultiDist::kDistType);
    EXPECT_EQ(5.0f, type->mSteps);
    EXPECT_EQ(4.0f, type->mMax);
    EXPECT_EQ(0.0f, dist.GetParameterMapped(MultiDist::kDistType));
    EXPECT_EQ(4.0f, dist.GetCurvePosition(8));
    EXPECT_EQ(1.0f, dist.GetCurvePosition(0));
    EXPECT_EQ(-1.0f, dist.GetCurvePosition(2));

    dist.SetParameterMapped(MultiDist::kDistType, 2.0f);
    dist.SetParameter(MultiDist::kConfUpsamp, 0.0f);
    dist.SetParameter(MultiDist::kAutoComp, 0.0f);
    dist.Prepare(44100.0f, kFrames);
    SignalBuffers in(5, kFrames, 0.3f);
    SignalBuffers out(4, kFrames);
    Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&in, &out, kFrames);
    ASSERT_TRUE(dist.RunBlock(context));
    EXPECT_EQ(3u, dist.GetCurve());
    EXPECT_FLOAT_EQ(ShapeSample(0.3f, 3), out[0][kFrames - 1]);
}

TEST(MultiDist, MonoWritesOnlyOutputZero)
{
    Rig rig;
    rig.mDist.SetParameter(MultiDist::kStereo, 0.0f);
    rig.SetInput(0, 0.1f);
    rig.SetInput(1, 0.1f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(1u, rig.mDist.GetChannelCount());
    EXPECT_FLOAT_EQ(0.2f, rig.mOut[0][0]);
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(kSentinel, rig.mOut[1][k]);
}

TEST(MultiDist, CompensationRampsToItsNewTargetWithinOneBlock)
{
    // A small input stays in the 2x part of curves 1 and 2, whose tables differ at 0 dB.
    Rig rig({false, false, true}, 1.0f);
    rig.SetInput(0, 0.01f);
    ASSERT_TRUE(rig.Run());
    const float before = CompensationGain(0.0f, 1);
    EXPECT_NEAR(0.02f * before, rig.mOut[0][kFrames - 1], 1e-7f);

    rig.mDist.SetParameterMapped(MultiDist::kDistType, 2.0f);
    ASSERT_TRUE(rig.Run());
    const float after = CompensationGain(0.0f, 2);
    for (uint32_t k = 0; k < kFrames; ++k)
    {
        const float expected = before + (after - before) * static_cast<float>(k + 1) / kFrames;
        ASSERT_NEAR(0.02f * expected, rig.mOut[0][k], 1e-7f) << k;
    }
    EXPECT_EQ(after, rig.mDist.GetCompensationGain());
    ASSERT_TRUE(rig.Run());
    EXPECT_NEAR(0.02f * after, rig.mOut[0][0], 1e-7f) << "the next block starts at the target";
}

TEST(MultiDist, FeedbackSendsTheShapedSignalAndAddsTheReturn)
{
    Rig rig({false, false, true});
    rig.mDist.SetParameter(MultiDist::kConfFeedbackOn, 1.0f);
    rig.mDist.SetParameterMapped(MultiDist::kOutputGain, -6.0f);
    rig.SetInput(0, 0.1f);
    rig.SetInput(1, 0.05f);
    rig.SetInput(3, 0.1f);
    rig.SetInput(4, -0.05f);
    rig.RunBlocks(4);
    // Send: the curve of input plus return; main: the same after output gain and compensation.
    EXPECT_NEAR(0.4f, rig.mOut[2][kFrames - 1], 1e-6f);
    EXPECT_NEAR(0.0f, rig.mOut[3][kFrames - 1], 1e-6f);
    const float gains = std::pow(10.0f, -6.0f / 20.0f) * CompensationGain(0.0f, 2);
    EXPECT_NEAR(0.4f * gains, rig.mOut[0][kFrames - 1], 1e-5f);
}

TEST(MultiDist, AntialiasedCurveChangeKeepsTheNextSampleOnTheNewCurve)
{
    Rig rig({true, false, false});
    float x = 0.0f;
    const auto fillRamp = [&] {
        for (uint32_t k = 0; k < kFrames; ++k)
        {
            x += 0.001f;
            rig.mIn[0][k] = x;
            rig.mIn[1][k] = -x;
        }
    };
    fillRamp();
    ASSERT_TRUE(rig.Run());
    rig.mDist.SetParameterMapped(MultiDist::kDistType, 3.0f);
    fillRamp();
    ASSERT_TRUE(rig.Run());
    // The mean of curve 3 over the last step is about curve 3 at the step's middle.
    EXPECT_NEAR(ShapeSample(rig.mIn[0][0] - 0.0005f, 3), rig.mOut[0][0], 1e-3f);
    EXPECT_NEAR(ShapeSample(rig.mIn[1][0] + 0.0005f, 3), rig.mOut[1][0], 1e-3f);
}

TEST(MultiDist, AntialiasedFoldTreatsLargeInputsAsTheLimit)
{
    for (bool antiAliasing : {false, true})
    {
        Rig rig({antiAliasing, false, false}, 7.0f);
        rig.SetInput(0, 200.0f);
        rig.RunBlocks(2);
        const float expected = ShapeSample(antiAliasing ? 124.75f : 200.0f, 7);
        EXPECT_EQ(expected, rig.mOut[0][kFrames - 1]) << antiAliasing;
    }
}

// Blocks of +0 take a shortcut; blocks of -0 are shaped sample by sample. Both
// must give the same output, and the same output once the signal returns.
TEST(MultiDist, SilentBlocksContinueAsIfShapedSampleBySample)
{
    for (uint32_t curve = 0; curve < 16; ++curve)
        for (bool antiAliasing : {false, true})
        {
            Rig shortcut({antiAliasing, false, true}, static_cast<float>(curve));
            Rig full({antiAliasing, false, true}, static_cast<float>(curve));
            for (int block = 0; block < 9; ++block)
            {
                const bool silent = block % 4 == 1 || block % 4 == 2;
                for (Rig* rig : {&shortcut, &full})
                {
                    // The drive moves on through the silence.
                    rig->mDist.SetParameterMapped(MultiDist::kDrive, 3.0f * static_cast<float>(block));
                    for (uint32_t k = 0; k < kFrames; ++k)
                    {
                        const float x = 0.6f * std::sin(0.05f * static_cast<float>(block * kFrames + k));
                        const float zero = rig == &shortcut ? 0.0f : -0.0f;
                        rig->mIn[0][k] = silent ? zero : x;
                        rig->mIn[1][k] = silent ? zero : -0.5f * x;
                    }
                    ASSERT_TRUE(rig->Run());
                }
                for (uint32_t channel = 0; channel < 2; ++channel)
                    for (uint32_t k = 0; k < kFrames; ++k)
                        ASSERT_EQ(full.mOut[channel][k], shortcut.mOut[channel][k])
                            << "curve " << curve << " anti-aliasing " << antiAliasing << " block " << block
                            << " channel " << channel << " sample " << k;
            }
        }
}

TEST(MultiDist, NonFiniteInputIsClearedByAReset)
{
    Rig rig({true, true, true});
    rig.SetInput(0, std::numeric_limits<float>::quiet_NaN());
    rig.SetInput(1, std::numeric_limits<float>::infinity());
    rig.RunBlocks(1);
    rig.mDist.Reset(false);
    rig.SetInput(0, 0.3f);
    rig.SetInput(1, -0.3f);
    rig.RunBlocks(1);
    for (uint32_t channel = 0; channel < 2; ++channel)
        for (uint32_t k = 0; k < kFrames; ++k)
            ASSERT_TRUE(std::isfinite(rig.mOut[channel][k])) << channel << " " << k;
}

TEST(MultiDist, ProcessingAllocatesNothing)
{
    Rig rig({true, true, true});
    rig.mDist.SetParameter(MultiDist::kConfFeedbackOn, 1.0f);
    rig.SetInput(0, 0.5f);
    ProcessorTest::AllocationCounter allocations;
    for (float curve = 0.0f; curve < 16.0f; curve += 1.0f)
    {
        rig.mDist.SetParameterMapped(MultiDist::kDistType, curve);
        rig.mDist.SetParameterMapped(MultiDist::kDrive, curve * 3.0f);
        rig.RunBlocks(2);
    }
    EXPECT_EQ(0u, allocations.Count());
}

TEST(MultiDist, RefusesBlocksLongerThanPrepared)
{
    Rig rig;
    SignalBuffers in(5, 2 * kFrames, 0.1f);
    SignalBuffers out(4, 2 * kFrames, kSentinel);
    Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&in, &out, 2 * kFrames);
    EXPECT_FALSE(rig.mDist.RunBlock(context));
    EXPECT_EQ(kSentinel, out[0][0]);
}
