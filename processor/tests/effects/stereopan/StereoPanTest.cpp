#include "effects/stereopan/StereoPan.h"

#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using Orvanta::dsp::LFO;
using Orvanta::dsp::StereoPan;
using ProcessorTest::NameOf;
using ProcessorTest::Render;
using ProcessorTest::Rms;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kOwn = StereoPan::kChildParameterCount;

struct PanSetup
{
    float mPan = 0.0f;
    float mAmount = 0.0f;
    int mLaw = StereoPan::kLinearLaw;
    bool mInvert = false;
    int mWaveform = LFO::kSine;
};

// A panner whose LFO runs freely at 1 Hz.
void Configure(StereoPan& pan, const PanSetup& setup)
{
    pan.SetParameterMapped(kOwn + StereoPan::kPan, setup.mPan);
    pan.SetParameterMapped(kOwn + StereoPan::kAmount, setup.mAmount);
    pan.SetParameterMapped(kOwn + StereoPan::kPanMode, static_cast<float>(setup.mLaw));
    pan.SetParameterMapped(kOwn + StereoPan::kInvert, setup.mInvert ? 1.0f : 0.0f);
    pan.SetParameterMapped(LFO::kMode, 1.0f);
    pan.SetParameterMapped(StereoPan::kLFORateUnSynced, 1.0f);
    pan.SetParameterMapped(LFO::kWaveform, static_cast<float>(setup.mWaveform));
    pan.Prepare(kRate, kBlock);
}

std::vector<Signal> RenderPan(StereoPan& pan, const Signal& left, const Signal& right)
{
    return Render(pan, {left, right}, StereoPan::kInputCount, 2, kBlock);
}

} // namespace

TEST(StereoPan, ParametersFollowTheChildren)
{
    StereoPan pan("StereoPan");
    EXPECT_EQ(36u, pan.GetParameterCount());
    EXPECT_EQ("StereoPan_LFO_RateUnSynced", NameOf(pan, 2));
    EXPECT_EQ("StereoPan_MultibandSplitter_LowMidCrossover", NameOf(pan, 25));
    EXPECT_EQ("StereoPan_Amount", NameOf(pan, 30));
    EXPECT_EQ("StereoPan_Invert", NameOf(pan, 35));
    EXPECT_FLOAT_EQ(150.0f, pan.GetParameterMapped(kOwn + StereoPan::kLoMonoCutoff));
    EXPECT_FLOAT_EQ(0.5f, pan.GetParameterNormalized(kOwn + StereoPan::kPan));
    EXPECT_FLOAT_EQ(180.0f, pan.GetParameterMapped(LFO::kStereoSpread));
}

TEST(StereoPan, CentreWithoutModulationPassesTheSignal)
{
    const Signal left = Sine(440.0, kRate, 4096, 0.7f);
    const Signal right = Sine(660.0, kRate, 4096, 0.3f);
    for (const int law : {StereoPan::kLinearLaw, StereoPan::kSineLaw})
    {
        StereoPan pan("StereoPan");
        Configure(pan, {0.0f, 0.0f, law});
        const auto out = RenderPan(pan, left, right);
        EXPECT_EQ(left, out[0]) << "law " << law;
        EXPECT_EQ(right, out[1]) << "law " << law;
    }
}

TEST(StereoPan, FullPanGainsOfBothLaws)
{
    struct LawCase
    {
        int mLaw;
        float mPan;
        float mLeft;
        float mRight;
    };
    for (const LawCase c : {LawCase{StereoPan::kLinearLaw, 1.0f, 0.0f, 2.0f},
                            LawCase{StereoPan::kLinearLaw, -1.0f, 2.0f, 0.0f},
                            LawCase{StereoPan::kSineLaw, 1.0f, 0.0f, 1.0f},
                            LawCase{StereoPan::kSineLaw, -1.0f, 1.0f, 0.0f},
                            LawCase{StereoPan::kSineLaw, 0.5f, 0.41421356f, 1.0f}})
    {
        StereoPan pan("StereoPan");
        Configure(pan, {c.mPan, 0.0f, c.mLaw});
        const auto out = RenderPan(pan, Signal(1024, 1.0f), Signal(1024, 1.0f));
        EXPECT_NEAR(c.mLeft, out[0][1000], 1e-5f) << "law " << c.mLaw << " pan " << c.mPan;
        EXPECT_NEAR(c.mRight, out[1][1000], 1e-5f) << "law " << c.mLaw << " pan " << c.mPan;
    }
}

TEST(StereoPan, PanLimitsTheModulationToTheFarSide)
{
    // A 1 Hz square: with full amount at half pan the left gain swings 0..1,
    // the right one 1..2 (the LFOs run in opposite phase).
    StereoPan pan("StereoPan");
    Configure(pan, {0.5f, 1.0f, StereoPan::kLinearLaw, false, LFO::kSquare});
    const size_t length = static_cast<size_t>(2.0f * kRate);
    const auto out = RenderPan(pan, Signal(length, 1.0f), Signal(length, 1.0f));
    const auto [leftMin, leftMax] = std::minmax_element(out[0].begin() + length / 4, out[0].end());
    const auto [rightMin, rightMax] = std::minmax_element(out[1].begin() + length / 4, out[1].end());
    EXPECT_NEAR(0.0f, *leftMin, 1e-3f);
    EXPECT_NEAR(1.0f, *leftMax, 1e-3f);
    EXPECT_NEAR(1.0f, *rightMin, 1e-3f);
    EXPECT_NEAR(2.0f, *rightMax, 1e-3f);
}

TEST(StereoPan, InvertReversesTheMovement)
{
    auto render = [](bool invert) {
        StereoPan pan("StereoPan");
        Configure(pan, {0.0f, 1.0f, StereoPan::kLinearLaw, invert});
        const size_t length = static_cast<size_t>(kRate);
        return RenderPan(pan, Signal(length, 1.0f), Signal(length, 1.0f));
    };
    const auto normal = render(false);
    const auto inverted = render(true);
    for (size_t i = 0; i < normal[0].size(); i += 997)
    {
        EXPECT_NEAR(2.0f - normal[0][i], inverted[0][i], 1e-5f);
        EXPECT_NEAR(2.0f - normal[1][i], inverted[1][i], 1e-5f);
    }
    EXPECT_GT(*std::max_element(normal[0].begin(), normal[0].end()), 1.9f) << "the LFO moves the gain";
}

TEST(StereoPan, LoMonoKeepsTheLowsCentredWhateverThePan)
{
    // A 25 Hz tone on the left only, panned hard left: the lows reach both
    // sides at half level; a 4 kHz tone on the right is panned away.
    StereoPan pan("StereoPan");
    pan.SetParameterMapped(kOwn + StereoPan::kLoMono, 1.0f);
    Configure(pan, {-1.0f, 0.0f, StereoPan::kSineLaw});
    const size_t length = 48000;
    const auto low = RenderPan(pan, Sine(25.0, kRate, length), Signal(length, 0.0f));
    EXPECT_NEAR(0.5 * Rms(Sine(25.0, kRate, length), 0, length), Rms(low[0], length / 2, length), 0.03);
    EXPECT_NEAR(Rms(low[0], length / 2, length), Rms(low[1], length / 2, length), 1e-3);

    pan.Reset(true);
    const auto high = RenderPan(pan, Signal(length, 0.0f), Sine(4000.0, kRate, length));
    EXPECT_LT(Rms(high[1], length / 2, length), 0.01) << "panned left";
    EXPECT_NEAR(Rms(high[0], length / 2, length), 0.0, 0.01) << "the right input goes nowhere";
}

TEST(StereoPan, ProcessingAllocatesNothing)
{
    StereoPan pan("StereoPan");
    pan.SetParameterMapped(kOwn + StereoPan::kLoMono, 1.0f);
    Configure(pan, {0.3f, 0.7f, StereoPan::kSineLaw});
    SignalBuffers inputs(StereoPan::kInputCount, kBlock, 0.5f);
    inputs.SetActive(StereoPan::kInputPanModulation, true);
    SignalBuffers outputs(2, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (int b = 0; b < 50; ++b)
    {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        pan.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}
