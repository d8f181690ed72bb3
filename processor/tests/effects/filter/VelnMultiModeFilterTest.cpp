#include "effects/filter/VelnMultiModeFilter.h"

#include "basictools/math/mapping/MappingTools.h"
#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::VelnMultiModeFilter;
using ProcessorTest::Render;
using ProcessorTest::Rms;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;
using ProcessorTest::ToDb;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr size_t kLength = 9600;

struct VelnSetup
{
    float mCutoff = 1000.0f;
    float mResonance = 0.3f;
    float mMorph = 0.0f;
    float mBandPass = 0.0f;
    float mStereo = 1.0f;
};

// Re-ranged as the voice filter does, and prepared.
void Configure(VelnMultiModeFilter& filter, const VelnSetup& setup)
{
    filter.ConfigureParameter(VelnMultiModeFilter::kCutoff, Orvanta::MappingTools::kExponentialMapping, 20.0f,
                              20000.0f, 7.1f);
    filter.SetParameterMapped(VelnMultiModeFilter::kCutoff, setup.mCutoff);
    filter.SetParameterMapped(VelnMultiModeFilter::kResonance, setup.mResonance);
    filter.SetParameterMapped(VelnMultiModeFilter::kMultiMode, setup.mMorph);
    filter.SetParameterMapped(VelnMultiModeFilter::kBandPassSwitch, setup.mBandPass);
    filter.SetParameterMapped(VelnMultiModeFilter::kStereo, setup.mStereo);
    filter.Prepare(kRate, kBlock);
}

// The level in dB of a quiet tone through the filter, after it settled.
double ToneGainDb(const VelnSetup& setup, double frequency)
{
    VelnMultiModeFilter filter("VelnMultiModeFilter");
    Configure(filter, setup);
    const float amplitude = 0.01f;
    const Signal tone = Sine(frequency, kRate, kLength, amplitude);
    const Signal out = Render(filter, {tone, tone}, VelnMultiModeFilter::kInputCount, 2, kBlock)[0];
    return ToDb(Rms(out, kLength / 2, kLength) / Rms(tone, kLength / 2, kLength));
}

} // namespace

TEST(VelnMultiModeFilter, MorphRunsFromLowPassThroughNotchToHighPass)
{
    VelnSetup lowPass;
    EXPECT_NEAR(0.0, ToneGainDb(lowPass, 100.0), 0.5);
    EXPECT_LT(ToneGainDb(lowPass, 8000.0), -30.0);

    VelnSetup highPass;
    highPass.mMorph = 1.0f;
    EXPECT_NEAR(0.0, ToneGainDb(highPass, 10000.0), 0.5);
    EXPECT_LT(ToneGainDb(highPass, 125.0), -30.0);

    VelnSetup notch;
    notch.mMorph = 0.5f;
    const double passing = ToneGainDb(notch, 100.0);
    EXPECT_NEAR(-6.0, passing, 0.5) << "the mean of low-pass and high-pass";
    EXPECT_LT(ToneGainDb(notch, 1000.0), passing - 20.0);
}

TEST(VelnMultiModeFilter, BandPassSwitchOverridesTheMorph)
{
    for (const float morph : {0.0f, 0.5f, 1.0f})
    {
        VelnSetup bandPass;
        bandPass.mMorph = morph;
        bandPass.mBandPass = 1.0f;
        EXPECT_LT(ToneGainDb(bandPass, 60.0), ToneGainDb(bandPass, 1000.0) - 20.0) << morph;
        EXPECT_LT(ToneGainDb(bandPass, 16000.0), ToneGainDb(bandPass, 1000.0) - 20.0) << morph;
    }
}

TEST(VelnMultiModeFilter, SwitchingToBandPassCrossfadesOverAbout10Ms)
{
    // The switch only mixes the outputs: the switched output starts as the
    // low-pass one and ends as the band-pass one.
    const Signal tone = Sine(300.0, kRate, 6000, 0.01f);
    const uint32_t switchBlock = 30;
    auto render = [&tone](float bandPass, bool switched) {
        VelnMultiModeFilter filter("VelnMultiModeFilter");
        Configure(filter, {2000.0f, 0.2f, 0.0f, bandPass});
        return Render(filter, {tone, tone}, VelnMultiModeFilter::kInputCount, 2, kBlock,
                      [&filter, switched](SignalBuffers&, uint32_t block) {
                          if (switched && block == switchBlock)
                              filter.SetParameterMapped(VelnMultiModeFilter::kBandPassSwitch, 1.0f);
                      })[0];
    };
    const Signal lowPass = render(0.0f, false);
    const Signal bandPass = render(1.0f, false);
    const Signal switched = render(0.0f, true);
    const size_t change = switchBlock * kBlock;
    for (size_t i = 0; i < change; ++i)
        ASSERT_EQ(lowPass[i], switched[i]);
    auto distance = [&](const Signal& reference, size_t at) {
        return std::fabs(switched[at] - reference[at]) / 0.01;
    };
    const size_t early = change + static_cast<size_t>(0.004 * kRate);
    EXPECT_GT(distance(lowPass, early), 0.05);
    EXPECT_GT(distance(bandPass, early), 0.05);
    const size_t late = change + static_cast<size_t>(0.03 * kRate);
    for (size_t i = late; i < late + 200; ++i)
        EXPECT_NEAR(bandPass[i], switched[i], 1e-6);
}

TEST(VelnMultiModeFilter, ResetsRestartTheDriftIdentically)
{
    VelnMultiModeFilter filter("VelnMultiModeFilter");
    Configure(filter, {800.0f, 0.9f});
    const Signal tone = Sine(440.0, kRate, 4096, 0.5f);
    const Signal first = Render(filter, {tone, tone}, VelnMultiModeFilter::kInputCount, 2, kBlock)[0];
    filter.Reset(true);
    filter.Reset(true);
    const Signal second = Render(filter, {tone, tone}, VelnMultiModeFilter::kInputCount, 2, kBlock)[0];
    EXPECT_EQ(first, second);
}

TEST(VelnMultiModeFilter, FullResonanceStaysBoundedBySaturation)
{
    VelnMultiModeFilter filter("VelnMultiModeFilter");
    Configure(filter, {500.0f, 1.0f});
    const Signal loud = Sine(500.0, kRate, kLength, 4.0f);
    const Signal out = Render(filter, {loud, loud}, VelnMultiModeFilter::kInputCount, 2, kBlock)[0];
    float peak = 0.0f;
    for (const float sample : out)
    {
        ASSERT_TRUE(std::isfinite(sample));
        peak = std::max(peak, std::fabs(sample));
    }
    EXPECT_LT(peak, 100.0f);
    EXPECT_GT(ToneGainDb({500.0f, 1.0f}, 500.0), ToneGainDb({500.0f, 0.0f}, 500.0) + 20.0)
        << "resonance 1 is the lowest damping, 0 the highest";
}

TEST(VelnMultiModeFilter, FullScaleFMOpensTheWholeRange)
{
    auto level = [](float source) {
        VelnMultiModeFilter filter("VelnMultiModeFilter");
        Configure(filter, {200.0f, 0.0f});
        filter.SetParameterMapped(VelnMultiModeFilter::kFMAmount, 1.0f);
        const Signal tone = Sine(8000.0, kRate, kLength, 0.01f);
        const Signal out = Render(filter, {tone, tone}, VelnMultiModeFilter::kInputCount, 2, kBlock,
                                  [source](SignalBuffers& inputs, uint32_t) {
                                      inputs.SetActive(VelnMultiModeFilter::kInputFM, true);
                                      std::fill(inputs[VelnMultiModeFilter::kInputFM],
                                                inputs[VelnMultiModeFilter::kInputFM] + kBlock, source);
                                  })[0];
        return ToDb(Rms(out, kLength / 2, kLength) / Rms(tone, kLength / 2, kLength));
    };
    EXPECT_LT(level(0.0f), -50.0);
    EXPECT_GT(level(1.0f), -3.0) << "clamped at 20 kHz, far above the tone";
}

TEST(VelnMultiModeFilter, MonoLeavesTheRightOutputUntouched)
{
    VelnMultiModeFilter filter("VelnMultiModeFilter");
    Configure(filter, {1000.0f, 0.3f, 0.0f, 0.0f, 0.0f});
    const Signal tone = Sine(300.0, kRate, 1024, 0.5f);
    const auto out = Render(filter, {tone, tone}, VelnMultiModeFilter::kInputCount, 2, kBlock);
    EXPECT_EQ(1u, filter.GetChannelCount());
    EXPECT_GT(Rms(out[0], 0, 1024), 0.1);
    EXPECT_EQ(Signal(1024, 0.0f), out[1]);
}

TEST(VelnMultiModeFilter, ProcessingAllocatesNothing)
{
    VelnMultiModeFilter filter("VelnMultiModeFilter");
    Configure(filter, {});
    SignalBuffers inputs(VelnMultiModeFilter::kInputCount, kBlock, 0.25f);
    inputs.SetActive(VelnMultiModeFilter::kInputFM, true);
    SignalBuffers outputs(2, kBlock);
    filter.SetParameterMapped(VelnMultiModeFilter::kFMAmount, 0.5f);
    ProcessorTest::AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        filter.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}
