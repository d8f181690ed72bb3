#include "product/ConvoReverbWrapper.h"

#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Orvanta::dsp::ConvolutionReverb;
using ProcessorTest::Channels;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;
using ProcessorTest::ToDecibels;
using ProcessorTest::ToneAmplitude;
using Wrapper = Orvanta::engine::ConvoReverbWrapper<0>;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
// Measured after the smoothers and filters have settled.
constexpr uint32_t kSettle = 4800;
constexpr uint32_t kLength = 4800 + 9600;

// A prepared wrapper; without a response the convolution passes its input on.
struct WrapperRig
{
    WrapperRig()
    {
        wrapper.Prepare(kRate, kBlock);
    }

    void Set(Wrapper::OwnParameter own, float mapped) { wrapper.SetParameterMapped(Wrapper::Id(own), mapped); }

    Channels Run(const Channels& inputs, uint32_t outputs = 2)
    {
        return ProcessorTest::Render(wrapper, inputs, outputs, kBlock);
    }

    // Gain in dB of a tone through both channels, left channel measured.
    double ToneGainDb(float hz)
    {
        const Signal tone = Sine(hz, kRate, kLength, 0.5f);
        const Channels out = Run({tone, tone});
        return ToDecibels(ToneAmplitude(out[0], kSettle, kLength, hz, kRate) / 0.5);
    }

    Wrapper wrapper{"ConvoIR"};
};

} // namespace

TEST(ConvoReverbWrapper, NamesFollowTheChildOrder)
{
    const Wrapper wrapper("ConvoIR");
    ProcessorTest::ExpectParameterNames(wrapper, {
        {0, "ConvoIR_Wet"},           {9, "ConvoIR_ImpulseFadeBehaviour"}, {23, "ConvoIR_InputLPF_Freq"},
        {41, "ConvoIR_InputHPF_Freq"}, {46, "ConvoIR_Bypass"},              {47, "ConvoIR_DryWet_Internal"},
        {55, "ConvoIR_Impulse"},
    });
    EXPECT_EQ(Wrapper::kParameterCount, 56u);
}

TEST(ConvoReverbWrapper, FilterFrequenciesReachTheFiltersWithTheirRanges)
{
    Wrapper wrapper("ConvoIR");
    // Configuring puts both at the low end of their ranges.
    EXPECT_FLOAT_EQ(wrapper.GetParameterMapped(23), 100.0f);
    EXPECT_FLOAT_EQ(wrapper.GetParameterMapped(41), 30.0f);
    const std::vector<std::pair<Wrapper::OwnParameter, uint32_t>> links{{Wrapper::kLPFFreq, 23},
                                                                        {Wrapper::kHPFFreq, 41}};
    for (const auto& [own, filterFreq] : links)
    {
        wrapper.SetParameterMapped(Wrapper::Id(own), 1000.0f);
        EXPECT_NEAR(wrapper.GetParameterMapped(filterFreq), 1000.0f, 0.5f) << filterFreq;
    }
}

TEST(ConvoReverbWrapper, MixIsEqualPower)
{
    for (const float a : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        WrapperRig rig;
        rig.Set(Wrapper::kDryWetInternal, a);
        // Dry and wet are the same signal here, so the level is cos + sin.
        const double expected = std::cos(a * std::numbers::pi / 2) + std::sin(a * std::numbers::pi / 2);
        EXPECT_NEAR(rig.ToneGainDb(1000.0f), ToDecibels(expected), 0.02) << a;
    }

    WrapperRig rig;
    rig.Set(Wrapper::kDryWetInternal, 1.0f);
    rig.Run({Signal(kBlock), Signal(kBlock)});
    EXPECT_EQ(rig.wrapper.GetWetTarget(), 1.0f);
    EXPECT_LT(rig.wrapper.GetDryTarget(), 0.0f);
    EXPECT_GT(rig.wrapper.GetDryTarget(), -1e-7f);
}

TEST(ConvoReverbWrapper, BypassCrossFadesThenCopiesTheInputExactly)
{
    WrapperRig rig;
    rig.Set(Wrapper::kDryWetInternal, 1.0f);
    rig.Set(Wrapper::kOutputGain, -12.0f);
    const Signal tone = Sine(700.0f, kRate, kLength, 0.5f);
    const Channels wet = rig.Run({tone, tone});
    EXPECT_NEAR(ToDecibels(ToneAmplitude(wet[0], kSettle, kLength, 700.0, kRate) / 0.5), -12.0, 0.05);

    rig.Set(Wrapper::kBypass, 1.0f);
    const Signal signal = Sine(1234.5f, kRate, kLength, 0.9f);
    const Channels out = rig.Run({signal, signal});
    // Part way into the 2 ms fade the level lies between the wet and the dry one.
    uint32_t early = 16;
    while (std::fabs(signal[early]) < 0.3f)
        ++early;
    const float level = out[0][early] / signal[early];
    EXPECT_GT(level, 0.3f);
    EXPECT_LT(level, 0.99f);
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(out[c].begin() + kSettle, out[c].end(), signal.begin() + kSettle)) << c;
}

TEST(ConvoReverbWrapper, FiltersRunOnlyWhenSwitchedOn)
{
    struct Case
    {
        float mLowPassOn;
        float mHighPassOn;
        float mLowPassHz;
        float mHighPassHz;
        float mToneHz;
        double mMinDb;
        double mMaxDb;
    };
    const std::vector<Case> cases{
        {0, 0, 100, 10000, 5000, -0.05, 0.05},  // both off: flat, whatever the frequencies
        {1, 0, 500, 30, 5000, -60.0, -15.0},    // low-pass cuts above its corner
        {1, 0, 500, 10000, 50, -0.5, 0.05},     // ... passes below it; the high-pass is skipped
        {0, 1, 100, 2000, 100, -60.0, -18.0},   // high-pass cuts below its corner
        {0, 1, 100, 2000, 10000, -0.5, 0.05},   // ... passes above it; the low-pass is skipped
        {1, 1, 8000, 100, 1000, -0.6, 0.05},    // both in series around the tone
        {1, 1, 8000, 4000, 300, -60.0, -18.0},  // both: the high-pass still cuts
    };
    for (const Case& c : cases)
    {
        WrapperRig rig;
        rig.Set(Wrapper::kDryWetInternal, 1.0f);
        rig.Set(Wrapper::kLPFOn, c.mLowPassOn);
        rig.Set(Wrapper::kHPFOn, c.mHighPassOn);
        rig.Set(Wrapper::kLPFFreq, c.mLowPassHz);
        rig.Set(Wrapper::kHPFFreq, c.mHighPassHz);
        const double gain = rig.ToneGainDb(c.mToneHz);
        EXPECT_GE(gain, c.mMinDb) << c.mLowPassOn << c.mHighPassOn << " tone " << c.mToneHz;
        EXPECT_LE(gain, c.mMaxDb) << c.mLowPassOn << c.mHighPassOn << " tone " << c.mToneHz;
    }
}

TEST(ConvoReverbWrapper, MonoizeConvolvesTheAverageOfBothChannels)
{
    const Signal left = Sine(440.0f, kRate, kLength, 0.8f);
    const Signal right(kLength, 0.0f);
    for (const bool mono : {false, true})
    {
        WrapperRig rig;
        rig.Set(Wrapper::kDryWetInternal, 1.0f);
        rig.Set(Wrapper::kMonoize, mono ? 1.0f : 0.0f);
        const Channels out = rig.Run({left, right});
        EXPECT_NEAR(ToneAmplitude(out[0], kSettle, kLength, 440.0, kRate), mono ? 0.4 : 0.8, 1e-3) << mono;
        EXPECT_NEAR(ToneAmplitude(out[1], kSettle, kLength, 440.0, kRate), mono ? 0.4 : 0.0, 1e-3) << mono;
    }
}

TEST(ConvoReverbWrapper, GainsActOnTheWetPathOnly)
{
    struct Case
    {
        float mMix;
        float mInputDb;
        float mOutputDb;
        double mExpectedDb;
    };
    const std::vector<Case> cases{
        {1.0f, 6.0f, 0.0f, 6.0}, {1.0f, 0.0f, -9.0f, -9.0}, {1.0f, 12.0f, -6.0f, 6.0}, {0.0f, 12.0f, 12.0f, 0.0}};
    for (const Case& c : cases)
    {
        WrapperRig rig;
        rig.Set(Wrapper::kDryWetInternal, c.mMix);
        rig.Set(Wrapper::kInputGain, c.mInputDb);
        rig.Set(Wrapper::kOutputGain, c.mOutputDb);
        EXPECT_NEAR(rig.ToneGainDb(1000.0f), c.mExpectedDb, 0.02) << c.mInputDb << " " << c.mOutputDb;
    }
}

TEST(ConvoReverbWrapper, OneOutputReceivesTheMixAlone)
{
    WrapperRig rig;
    rig.Set(Wrapper::kDryWetInternal, 0.5f);
    const Signal left = Sine(440.0f, kRate, kLength, 0.5f);
    const Signal right = Sine(880.0f, kRate, kLength, 0.5f);
    const Channels out = rig.Run({left, right}, 1);
    // Dry and wet of the left channel; the right channel's wet lands on the same buffer first.
    EXPECT_NEAR(ToneAmplitude(out[0], kSettle, kLength, 440.0, kRate), 0.5 * std::sqrt(2.0), 1e-3);
    EXPECT_LT(ToneAmplitude(out[0], kSettle, kLength, 880.0, kRate), 1e-3);
}

TEST(ConvoReverbWrapper, ReducedRateIsRefusedOnlyForOddRatesAboveTheLimit)
{
    const std::vector<std::pair<float, bool>> cases{
        {44100.0f, true}, {96000.0f, true}, {88201.0f, false}, {47999.0f, true}, {192000.0f, true}};
    for (const auto& [rate, allowed] : cases)
    {
        Wrapper wrapper("ConvoIR");
        wrapper.Prepare(rate, kBlock);
        EXPECT_EQ(wrapper.GetConvolution().mAllowDecimation.load(), allowed) << rate;
        EXPECT_EQ(wrapper.GetConvolution().mMaxEngineRate.load(), 48000.0f) << rate;
    }
}

TEST(ConvoReverbWrapper, ConvolvesWithTheLoadedResponseAgainAfterPrepare)
{
    Wrapper wrapper("ConvoIR");
    ConvolutionReverb& convolution = wrapper.GetConvolution();
    constexpr uint32_t kTap = 10;
    convolution.mImpulseReader = [](const std::string& path, ConvolutionReverb::Samples& left,
                                    ConvolutionReverb::Samples& right, float& fileRate,
                                    std::optional<ConvolutionReverb::IrDecayData>&) {
        if (path != "tap")
            return false;
        left.assign(64, 0.0f);
        left[kTap] = 0.5f;
        right = left;
        fileRate = kRate;
        return true;
    };
    wrapper.SetParameterMapped(Wrapper::Id(Wrapper::kDryWetInternal), 1.0f);
    // The wrapper leaves "Stretch" at the bottom of its range (0.5); unstretched here.
    wrapper.SetParameterMapped(ConvolutionReverb::kStretch, 1.0f);
    wrapper.Prepare(kRate, kBlock);
    ASSERT_TRUE(convolution.LoadImpulseResponse("tap", 3, kRate, false, false));

    SignalBuffers in(2, kBlock);
    SignalBuffers out(2, kBlock);
    auto runImpulse = [&]() {
        in.Fill(0.0f);
        in[0][0] = in[1][0] = 1.0f;
        auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
        context.mOffline = 1;
        wrapper.RunBlock(context);
    };
    auto waitForResponse = [&]() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (convolution.GetCurrentConvolver() == nullptr && std::chrono::steady_clock::now() < deadline)
        {
            runImpulse();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return convolution.GetCurrentConvolver() != nullptr;
    };

    for (const float rate : {kRate, 44100.0f})
    {
        if (rate != kRate)
            wrapper.Prepare(rate, kBlock);
        ASSERT_TRUE(waitForResponse()) << rate;
        EXPECT_EQ(convolution.GetImpulseResponsePath(), "tap");
        // Flush what earlier impulses left in the tail, then one clean impulse.
        for (int b = 0; b < 8; ++b)
        {
            in.Fill(0.0f);
            auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
            context.mOffline = 1;
            wrapper.RunBlock(context);
        }
        runImpulse();
        float peak = 0.0f;
        uint32_t where = 0;
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            if (std::fabs(out[0][i]) > peak)
            {
                peak = std::fabs(out[0][i]);
                where = i;
            }
        }
        EXPECT_GT(peak, 0.25f) << rate;
        EXPECT_NEAR(where, kTap * rate / kRate, 1.0) << rate;
    }
}

TEST(ConvoReverbWrapper, ProcessAllocatesNothing)
{
    WrapperRig rig;
    rig.Set(Wrapper::kDryWetInternal, 0.7f);
    rig.Set(Wrapper::kLPFOn, 1.0f);
    rig.Set(Wrapper::kHPFOn, 1.0f);
    SignalBuffers in(2, kBlock, 0.25f);
    SignalBuffers out(2, kBlock);
    auto context = ProcessorTest::MakeContext(&in, &out, kBlock);
    rig.wrapper.RunBlock(context);
    ProcessorTest::AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        if (block == 10)
            rig.Set(Wrapper::kMonoize, 1.0f);
        if (block == 20)
            rig.Set(Wrapper::kBypass, 1.0f);
        rig.wrapper.RunBlock(context);
    }
    EXPECT_EQ(counter.Count(), 0u);
}
