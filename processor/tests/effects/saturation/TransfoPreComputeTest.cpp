#include "effects/saturation/TransfoPreCompute.h"
#include "basictools/Resources.h"
#include "effects/EffectRendering.h"
#include "effects/saturation/TransfoTable.h"
#include "effects/saturation/TransfoTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

using Orvanta::dsp::TransfoPreCompute;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
// 100 f: the core's passband gain, just under unity.
constexpr double kPassband = 100.0 * 1.0174193 / 102.4;

class TransfoPreComputeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Orvanta::Resources::GetInstance()->AddNewResourcesPath(ProcessorTest::SourceResources().string());
    }

    static void Configure(TransfoPreCompute& module, int type, float drive, float gainOut, bool autoComp)
    {
        module.SetParameterMapped(TransfoPreCompute::kType, static_cast<float>(type));
        module.SetParameterMapped(TransfoPreCompute::kDrive, drive);
        module.SetParameterMapped(TransfoPreCompute::kGainOut, gainOut);
        module.SetParameterMapped(TransfoPreCompute::kAutoComp, autoComp ? 1.0f : 0.0f);
    }

    // Amplitude of the fundamental and of the third harmonic over the last half.
    static std::pair<double, double> Tones(const Signal& out, double frequency)
    {
        const auto begin = static_cast<uint32_t>(out.size() / 2);
        const auto end = static_cast<uint32_t>(out.size());
        return {ToneAmplitude(out, begin, end, frequency, kRate), ToneAmplitude(out, begin, end, 3.0 * frequency, kRate)};
    }
};

} // namespace

TEST_F(TransfoPreComputeTest, PassesTheMidBandAtUnityForBothTypes)
{
    for (int type : {0, 1})
    {
        TransfoPreCompute module("Transfo");
        Configure(module, type, 0.0f, 0.0f, false);
        module.Prepare(kRate, kBlock);
        const Channels out = Render(module, {ProcessorTest::Sine(1000.0f, kRate, 9600, 0.1f)}, 1, kBlock);
        EXPECT_NEAR(kPassband, Tones(out[0], 1000.0).first / 0.1, 2e-4) << type;
    }
}

TEST_F(TransfoPreComputeTest, SmallSignalsRollOffBelowTheCoreCorner)
{
    TransfoPreCompute module("Transfo");
    Configure(module, 0, 0.0f, 0.0f, false);
    module.Prepare(kRate, 960);
    // Core corner: 1.0174193 / (102.4 C) rad/s, about 1.659 Hz for the mix-bus core.
    const double corner = 1.0174193 / (102.4 * 9.53e-4) / (2.0 * std::numbers::pi);
    const double frequency = 1.625; // 13 whole periods in the 8 s measured
    const uint32_t frames = 10 * 48000;
    const Channels out = Render(module, {ProcessorTest::Sine(static_cast<float>(frequency), kRate, frames, 0.1f)}, 1, 960);
    const double gain = ToneAmplitude(out[0], frames - 8 * 48000, frames, frequency, kRate) / 0.1;
    const double highPass = frequency / std::hypot(frequency, corner);
    EXPECT_NEAR(20.0 * std::log10(kPassband * highPass), 20.0 * std::log10(gain), 0.05);
}

TEST_F(TransfoPreComputeTest, DriveSaturatesLowFrequenciesSmoothly)
{
    struct Case
    {
        int mType;
        float mDrive;
        double mFrequency;
        double mLowest; // third harmonic against the fundamental, in dB
        double mHighest;
    };
    const Case cases[] = {
        {0, 0.0f, 50.0, -200.0, -80.0}, {0, 60.0f, 50.0, -40.0, 0.0}, {0, 60.0f, 1000.0, -200.0, -50.0},
        {1, 0.0f, 30.0, -200.0, -80.0},  {1, 60.0f, 30.0, -40.0, 0.0},
    };
    for (const Case& c : cases)
    {
        TransfoPreCompute module("Transfo");
        Configure(module, c.mType, c.mDrive, 0.0f, true);
        module.Prepare(kRate, kBlock);
        const Channels out =
            Render(module, {ProcessorTest::Sine(static_cast<float>(c.mFrequency), kRate, 48000, 0.5f)}, 1, kBlock);
        const auto [fundamental, third] = Tones(out[0], c.mFrequency);
        const double distortion = 20.0 * std::log10(third / fundamental);
        EXPECT_GT(distortion, c.mLowest) << c.mType << " " << c.mDrive << " " << c.mFrequency;
        EXPECT_LT(distortion, c.mHighest) << c.mType << " " << c.mDrive << " " << c.mFrequency;
        const float peak = *std::max_element(out[0].begin(), out[0].end(), [](float a, float b) {
            return std::fabs(a) < std::fabs(b);
        });
        // "AutoComp" leaves a tenth of the drive: at most 2 x 0.5, plus the core's overshoot.
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_LT(std::fabs(peak), 2.0f);
    }
}

TEST_F(TransfoPreComputeTest, AutoCompTakesBackAllButATenthOfTheDrive)
{
    for (bool autoComp : {false, true})
    {
        TransfoPreCompute module("Transfo");
        Configure(module, 0, 40.0f, 0.0f, autoComp);
        module.Prepare(kRate, kBlock);
        const Channels out = Render(module, {ProcessorTest::Sine(1000.0f, kRate, 9600, 0.001f)}, 1, kBlock);
        const double expected = kPassband * (autoComp ? std::pow(10.0, 0.1 * 40.0 / 20.0) : 100.0);
        EXPECT_NEAR(expected, Tones(out[0], 1000.0).first / 0.001, 2e-3 * expected) << autoComp;
    }
}

TEST_F(TransfoPreComputeTest, ProcessFailsUntilTheTablesAreRequested)
{
    TransfoPreCompute module("Transfo");
    Configure(module, 0, 0.0f, 0.0f, false);
    module.SetParameter(TransfoPreCompute::kConfLoadTable, 0.0f);
    module.Prepare(kRate, kBlock);
    ProcessorTest::SignalBuffers in(1, kBlock, 0.25f);
    ProcessorTest::SignalBuffers out(1, kBlock, 7.0f);
    auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
    EXPECT_FALSE(module.RunBlock(context));
    EXPECT_EQ(7.0f, out[0][0]);

    module.SetParameter(TransfoPreCompute::kConfLoadTable, 1.0f);
    module.Prepare(kRate, kBlock);
    EXPECT_TRUE(module.RunBlock(context));
    EXPECT_NE(7.0f, out[0][0]);
}

TEST_F(TransfoPreComputeTest, SecondChannelNeedsStereoAndASecondInput)
{
    const Signal sine = ProcessorTest::Sine(1000.0f, kRate, 256, 0.1f);
    for (bool secondInput : {false, true})
    {
        TransfoPreCompute module("Transfo");
        Configure(module, 0, 0.0f, 0.0f, false);
        module.SetParameterMapped(TransfoPreCompute::kStereo, 1.0f);
        module.Prepare(kRate, kBlock);
        const Channels inputs = secondInput ? Channels{sine, sine} : Channels{sine};
        const Channels out = Render(module, inputs, 2, kBlock, {}, 5.0f);
        EXPECT_NE(5.0f, out[0][100]);
        EXPECT_EQ(secondInput, out[1][100] != 5.0f);
        if (secondInput)
        {
            EXPECT_EQ(out[0], out[1]);
        }
    }
}

TEST_F(TransfoPreComputeTest, FeedbackPathCarriesTheModelOutputBeforeTheGain)
{
    TransfoPreCompute module("Transfo");
    Configure(module, 1, 12.0f, -6.0f, false);
    module.SetParameterMapped(TransfoPreCompute::kConfFeedbackOn, 1.0f);
    module.Prepare(kRate, kBlock);
    const uint32_t frames = 4096;
    const Signal silence(frames, 0.0f);
    // Only the feedback returns carry signal: they are added to the driven input.
    const Channels inputs = {silence, silence, silence, ProcessorTest::Sine(500.0f, kRate, frames, 50.0f), silence};
    const Channels out = Render(module, inputs, 4, kBlock);
    const double makeUp = std::pow(10.0, (-6.0 - 55.2) / 20.0);
    for (uint32_t i = frames / 2; i < frames; i += 97)
        EXPECT_NEAR(out[2][i] * makeUp, out[0][i], 1e-6 * std::fabs(out[2][i]) * makeUp + 1e-9) << i;
    EXPECT_GT(ToneAmplitude(out[2], frames / 2, frames, 500.0, kRate), 40.0);
    EXPECT_EQ(0.0f, *std::max_element(out[3].begin(), out[3].end()));
}

namespace
{

// In a fresh process: a truncated and a corrupt table are refused with an
// error, and the module passes its input through instead of silencing it.
bool BrokenTablesPassTheSignalThrough()
{
    ProcessorTest::LogCapture log;
    ProcessorTest::ScratchFolder folder;
    std::ifstream shipped(ProcessorTest::SourceResources() / "tables" / "TransfoMixBus", std::ios::binary);
    std::vector<float> values(4096);
    shipped.read(reinterpret_cast<char*>(values.data()), 4096 * 4);
    folder.Write("tables/TransfoMixBus", values);
    folder.Write("tables/TransfoLFSat", {3.0f, 3.0f, 1.0f, 1.0f, -2.0f});
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(folder.Path().string());

    bool ok = true;
    for (int type : {0, 1})
    {
        TransfoPreCompute module("Transfo");
        module.SetParameterMapped(TransfoPreCompute::kType, static_cast<float>(type));
        module.SetParameterMapped(TransfoPreCompute::kDrive, 60.0f);
        module.SetParameterMapped(TransfoPreCompute::kStereo, 1.0f);
        module.Prepare(kRate, kBlock);
        const Channels in = {ProcessorTest::Sine(50.0f, kRate, 4800, 0.9f), ProcessorTest::Sine(70.0f, kRate, 4800, 0.5f)};
        const Channels out = Render(module, in, 2, kBlock);
        ok = ok && out == in;
    }
    const auto texts = log.Texts();
    for (const char* expected : {"TransfoTable::Load: refused", "not loaded: transformer saturation passes its input through"})
    {
        ok = ok && std::count_if(texts.begin(), texts.end(), [expected](const std::string& text) {
                       return text.find(expected) != std::string::npos;
                   }) == 2;
    }
    return ok;
}

} // namespace

TEST(TransfoPreComputeDeathTest, BrokenTablesAreRefusedAndTheSignalPassesThrough)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(BrokenTablesPassTheSignalThrough() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
