#include "effects/wavefolder/Wavefolder.h"

#include "basictools/math/mapping/MappingTools.h"
#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Orvanta::dsp::Wavefolder;
using ProcessorTest::Render;
using ProcessorTest::Rms;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

struct FolderSetup
{
    bool mTriangle = false;
    float mDriveDb = 0.0f;
    float mOutputDb = 0.0f;
    float mWet = 1.0f;
    bool mOversampling = false;
    bool mAntialiasing = false;
    bool mCompensation = false;
    bool mStereo = true;
};

// Ranged as the distortion variant ranges it.
void Configure(Wavefolder& folder, const FolderSetup& setup)
{
    folder.ConfigureParameter(Wavefolder::kDrive, Orvanta::MappingTools::kLinearMapping, 0.0f, 48.0f, 0.0f);
    folder.ConfigureParameter(Wavefolder::kOutputGain, Orvanta::MappingTools::kLinearMapping, -24.0f, 3.0f, 0.0f);
    folder.SetParameterMapped(Wavefolder::kType, setup.mTriangle ? 1.0f : 0.0f);
    folder.SetParameterMapped(Wavefolder::kDrive, setup.mDriveDb);
    folder.SetParameterMapped(Wavefolder::kOutputGain, setup.mOutputDb);
    folder.SetParameterMapped(Wavefolder::kWet, setup.mWet);
    folder.SetParameterMapped(Wavefolder::kUpsmp, setup.mOversampling ? 1.0f : 0.0f);
    folder.SetParameterMapped(Wavefolder::kAntiAl, setup.mAntialiasing ? 1.0f : 0.0f);
    folder.SetParameterMapped(Wavefolder::kAutoComp, setup.mCompensation ? 1.0f : 0.0f);
    folder.SetParameterMapped(Wavefolder::kStereo, setup.mStereo ? 1.0f : 0.0f);
    folder.Prepare(kRate, kBlock);
}

std::vector<Signal> RenderFolder(Wavefolder& folder, const Signal& signal, const ProcessorTest::BlockHook& hook = {})
{
    return Render(folder, {signal, signal}, Wavefolder::kInputCount, Wavefolder::kOutputCount, kBlock, hook);
}

Signal Steps(std::initializer_list<float> values)
{
    Signal signal;
    for (const float value : values)
        signal.insert(signal.end(), kBlock, value);
    return signal;
}

} // namespace

TEST(Wavefolder, FoldCurves)
{
    EXPECT_FLOAT_EQ(1.0f, Wavefolder::SineFold(1.0f));
    EXPECT_FLOAT_EQ(-1.0f, Wavefolder::SineFold(-1.0f));
    EXPECT_NEAR(0.0f, Wavefolder::SineFold(2.0f), 1e-6f);

    struct FoldCase
    {
        float mInput;
        float mFolded;
    };
    for (const FoldCase c : {FoldCase{1.5f, 0.5f}, FoldCase{3.0f, -1.0f}, FoldCase{-1.5f, -0.5f},
                             FoldCase{0.25f, 0.25f}, FoldCase{5.0f, 1.0f}, FoldCase{-4.0f, 0.0f}})
        EXPECT_FLOAT_EQ(c.mFolded, Wavefolder::TriangleFold(c.mInput)) << c.mInput;

    // The antialiased fold is the mean of the fold between two inputs.
    EXPECT_FLOAT_EQ(Wavefolder::TriangleFold(1.25f), Wavefolder::AntialiasedTriangleFold(1.25f, 1.25f));
    EXPECT_FLOAT_EQ(Wavefolder::TriangleFold(2.0f), Wavefolder::AntialiasedTriangleFold(2.00001f, 1.99999f));
    EXPECT_NEAR(0.5f, Wavefolder::AntialiasedTriangleFold(2.0f, 0.0f), 1e-6f);
    EXPECT_NEAR(0.0f, Wavefolder::AntialiasedTriangleFold(4.0f, 0.0f), 1e-6f);
    EXPECT_NEAR(0.25f, Wavefolder::AntialiasedTriangleFold(0.5f, 0.0f), 1e-6f);
    for (const float x : {-997.0f, -998.5f, -1e6f, 321.7f, 997.9f, 999.0f, 5e7f})
    {
        const float y = Wavefolder::AntialiasedTriangleFold(x, x - 0.75f);
        EXPECT_TRUE(std::isfinite(y)) << x;
        EXPECT_LE(std::fabs(y), 1.0f) << x;
    }
}

TEST(Wavefolder, CompensationTablesAreReadWithinTheirEnds)
{
    EXPECT_FLOAT_EQ(53.75399f, Wavefolder::CompensationDecibels(true, -60.0f));
    EXPECT_FLOAT_EQ(-0.408865f, Wavefolder::CompensationDecibels(true, 60.0f));
    EXPECT_FLOAT_EQ(54.09378f, Wavefolder::CompensationDecibels(false, -60.0f));
    EXPECT_FLOAT_EQ(1.351924f, Wavefolder::CompensationDecibels(false, 60.0f));
    EXPECT_FLOAT_EQ(-3.298322f, Wavefolder::CompensationDecibels(true, 0.0f));
    EXPECT_FLOAT_EQ(0.5f * (-3.298322f - 5.524099f), Wavefolder::CompensationDecibels(true, 1.5f));
    // Drive plus gain staging reaches 108 dB and -120 dB.
    EXPECT_FLOAT_EQ(-0.408865f, Wavefolder::CompensationDecibels(true, 108.0f));
    EXPECT_FLOAT_EQ(1.351924f, Wavefolder::CompensationDecibels(false, 108.0f));
    EXPECT_FLOAT_EQ(53.75399f, Wavefolder::CompensationDecibels(true, -120.0f));
}

TEST(Wavefolder, SineFoldAtUnityDrive)
{
    Wavefolder folder;
    Configure(folder, {});
    const auto out = RenderFolder(folder, Steps({0.5f, 1.0f, 2.0f, -1.0f}));
    EXPECT_NEAR(std::sin(std::numbers::pi_v<float> / 4.0f), out[0][kBlock - 1], 1e-5f);
    EXPECT_NEAR(1.0f, out[0][2 * kBlock - 1], 1e-5f);
    EXPECT_NEAR(0.0f, out[0][3 * kBlock - 1], 1e-5f);
    EXPECT_NEAR(-1.0f, out[1][4 * kBlock - 1], 1e-5f);
}

TEST(Wavefolder, WetPathIsTheFoldTimesTheOutputGain)
{
    Wavefolder folder;
    Configure(folder, {true, 0.0f, -6.0f});
    const auto out = RenderFolder(folder, Steps({0.5f, 1.5f, 3.0f}));
    const float gain = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(0.5f * gain, out[0][kBlock - 1], 1e-5f);
    EXPECT_NEAR(0.5f * gain, out[0][2 * kBlock - 1], 1e-5f);
    EXPECT_NEAR(-1.0f * gain, out[0][3 * kBlock - 1], 1e-5f);
}

TEST(Wavefolder, DryReturnsTheInputWhateverTheDrive)
{
    Wavefolder folder;
    Configure(folder, {false, 48.0f, 3.0f, 0.0f, true});
    const Signal tone = Sine(440.0, kRate, 2048, 0.8f);
    const auto out = RenderFolder(folder, tone);
    EXPECT_EQ(tone, out[0]);
    EXPECT_EQ(tone, out[1]);
}

TEST(Wavefolder, MonoProcessesChannelZeroOnly)
{
    Wavefolder folder;
    FolderSetup setup;
    setup.mStereo = false;
    Configure(folder, setup);
    const auto out = RenderFolder(folder, Sine(440.0, kRate, 1024, 0.8f));
    EXPECT_GT(Rms(out[0], 0, 1024), 0.1);
    EXPECT_EQ(Signal(1024, 0.0f), out[1]);
}

TEST(Wavefolder, OversampledPathKeepsUnityGainAtLowFrequencies)
{
    // A quiet tone stays in the fold's near-linear region: gain pi / 2.
    Wavefolder folder;
    FolderSetup setup;
    setup.mOversampling = true;
    Configure(folder, setup);
    const Signal tone = Sine(100.0, kRate, 9600, 0.01f);
    const Signal out = RenderFolder(folder, tone)[0];
    EXPECT_NEAR(std::numbers::pi / 2.0, Rms(out, 4800, 9600) / Rms(tone, 4800, 9600), 0.01);
}

TEST(Wavefolder, AutoCompensationStartsAtTheTableGain)
{
    // Triangle at 0 dB drive: 0 dB of compensation from the very first sample.
    Wavefolder triangle;
    Configure(triangle, {true, 0.0f, 0.0f, 1.0f, false, false, true});
    const Signal out = RenderFolder(triangle, Steps({0.5f, 1.5f}))[0];
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(0.5f, out[i], 1e-5f) << i;

    // Sine at 0 dB drive: -3.298322 dB.
    Wavefolder sine;
    Configure(sine, {false, 0.0f, 0.0f, 1.0f, false, false, true});
    const Signal quiet = RenderFolder(sine, Steps({1.0f}))[0];
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(std::pow(10.0f, -3.298322f / 20.0f), quiet[i], 1e-5f) << i;
}

TEST(Wavefolder, OverloadHoldsForItsWindowAfterTheLastFold)
{
    Wavefolder folder;
    Configure(folder, {});
    const uint32_t window = static_cast<uint32_t>(kRate * 0.05f) / kBlock;
    SignalBuffers inputs(Wavefolder::kInputCount, kBlock, 1.5f);
    SignalBuffers outputs(Wavefolder::kOutputCount, kBlock);
    auto run = [&] {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        folder.RunBlock(context);
        return folder.GetParameterMapped(Wavefolder::kOverload);
    };
    EXPECT_EQ(1.0f, run());
    inputs.Fill(0.5f);
    uint32_t held = 0;
    while (run() == 1.0f && held < 10 * window)
        ++held;
    EXPECT_GE(held, window - 1);
    EXPECT_LE(held, window + 1);
    EXPECT_EQ(0.0f, run());
}

TEST(Wavefolder, BiasInputsAddToTheDrivenSignalAndTheFoldIsCopiedOut)
{
    Wavefolder folder;
    Configure(folder, {true});
    folder.SetParameterMapped(Wavefolder::kConfFeedbackOn, 1.0f);
    const auto out = RenderFolder(folder, Steps({0.5f}), [](SignalBuffers& inputs, uint32_t) {
        std::fill(inputs[Wavefolder::kInputBiasLeft], inputs[Wavefolder::kInputBiasLeft] + kBlock, 1.0f);
        std::fill(inputs[Wavefolder::kInputBiasRight], inputs[Wavefolder::kInputBiasRight] + kBlock, -1.0f);
    });
    EXPECT_NEAR(0.5f, out[Wavefolder::kOutputLeft][kBlock - 1], 1e-5f) << "T(1.5)";
    EXPECT_NEAR(-0.5f, out[Wavefolder::kOutputRight][kBlock - 1], 1e-5f) << "T(-0.5)";
    EXPECT_NEAR(0.5f, out[Wavefolder::kOutputFoldedLeft][kBlock - 1], 1e-5f);
    EXPECT_NEAR(-0.5f, out[Wavefolder::kOutputFoldedRight][kBlock - 1], 1e-5f);
}

TEST(Wavefolder, ProcessingAllocatesNothing)
{
    Wavefolder folder;
    Configure(folder, {true, 24.0f, 0.0f, 0.5f, true, true, true});
    SignalBuffers inputs(Wavefolder::kInputCount, kBlock, 0.7f);
    SignalBuffers outputs(Wavefolder::kOutputCount, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        folder.SetParameter(Wavefolder::kDrive, 0.05f * b);
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        folder.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}
