#include "effects/filter/ZiruFilter.h"

#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::dsp::ZiruFilter;
using ProcessorTest::Render;
using ProcessorTest::Rms;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;
using ProcessorTest::ToDb;

namespace
{

constexpr uint32_t kBlock = 64;
constexpr uint32_t kSeed = 0x2545F491u;

struct ZiruSetup
{
    float mRate = 48000.0f;
    float mReducedRate = 44100.0f;
    float mJitter = 0.0f;
    bool mPreFilter = true;
    bool mPostFilter = true;
    float mPreShift = 0.0f;
    float mPostShift = 0.0f;
};

void Configure(ZiruFilter& filter, const ZiruSetup& setup)
{
    filter.SetParameterMapped(ZiruFilter::kDownSampleFreq, setup.mReducedRate);
    filter.SetParameterMapped(ZiruFilter::kJitter, setup.mJitter);
    filter.SetParameterMapped(ZiruFilter::kPreFilterOn, setup.mPreFilter ? 1.0f : 0.0f);
    filter.SetParameterMapped(ZiruFilter::kPostFilterOn, setup.mPostFilter ? 1.0f : 0.0f);
    filter.SetParameterMapped(ZiruFilter::kPreFilterFreqShift, setup.mPreShift);
    filter.SetParameterMapped(ZiruFilter::kPostFilterFreqShift, setup.mPostShift);
    filter.SetParameterMapped(ZiruFilter::kStereo, 1.0f);
    filter.Prepare(setup.mRate, kBlock);
}

std::vector<Signal> RenderZiru(ZiruFilter& filter, const Signal& signal)
{
    return Render(filter, {signal, signal}, ZiruFilter::kInputCount, ZiruFilter::kOutputCount, kBlock);
}

} // namespace

TEST(ZiruFilter, InternalRatesFollowTheReducedRate)
{
    struct RateCase
    {
        float mRate;
        float mReducedRate;
        float mStep;
        uint32_t mHold;
    };
    const RateCase cases[] = {
        {44100.0f, 44100.0f, 2.0f, 2},
        {48000.0f, 44.0f, 2.0f * 1091.0f * 44.0f / 48000.0f, 2182},
        {48000.0f, 8000.0f, 2.0f, 12},
        {96000.0f, 44100.0f, 2.0f * 3.0f * 44100.0f / 96000.0f, 6},
    };
    for (const RateCase& c : cases)
    {
        ZiruFilter filter("", kSeed);
        Configure(filter, {c.mRate, c.mReducedRate});
        RenderZiru(filter, Signal(kBlock, 0.0f));
        EXPECT_NEAR(c.mReducedRate, filter.GetReducedRate(), c.mReducedRate * 1e-5f);
        EXPECT_NEAR(c.mStep, filter.GetInternalStep(), 1e-4f) << c.mReducedRate;
        EXPECT_GE(filter.GetInternalStep() * c.mRate, 2.0f * c.mRate * 0.9999f) << "at least twice the host rate";
        EXPECT_EQ(c.mHold, filter.GetHoldLength()) << c.mReducedRate;
        EXPECT_FLOAT_EQ(1.0f / filter.GetInternalStep(), filter.GetPhaseIncrement()) << "no jitter";
    }
}

TEST(ZiruFilter, HeldValueChangesAtTheReducedRate)
{
    // A slow ramp through the bare rate reduction turns into steps 1/44 s apart.
    ZiruFilter filter("", kSeed);
    Configure(filter, {48000.0f, 44.0f, 0.0f, false, false});
    Signal ramp(48000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) * 1e-5f;
    const Signal out = RenderZiru(filter, ramp)[0];
    std::vector<size_t> edges;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] - out[i - 1] > 0.004f && (edges.empty() || i - edges.back() > 100))
            edges.push_back(i);
    ASSERT_GE(edges.size(), 30u);
    const double spacing = static_cast<double>(edges.back() - edges[1]) / static_cast<double>(edges.size() - 2);
    EXPECT_NEAR(48000.0 / 44.0, spacing, 1.0);
    for (size_t k = 2; k < edges.size(); ++k)
        EXPECT_NEAR(1090.9, static_cast<double>(edges[k] - edges[k - 1]), 1.5);
}

TEST(ZiruFilter, FullRatePassesTheSignalWithAShortDelay)
{
    ZiruFilter filter("", kSeed);
    Configure(filter, {44100.0f, 44100.0f});
    const Signal tone = Sine(500.0, 44100.0, 8192, 0.5f);
    const Signal out = RenderZiru(filter, tone)[0];
    size_t bestLag = 0;
    double bestError = 1e9;
    for (size_t lag = 0; lag < 20; ++lag)
    {
        double error = 0.0;
        for (size_t i = 4096; i < 8192; ++i)
            error += std::fabs(out[i] - tone[i - lag]);
        if (error < bestError)
            bestError = error, bestLag = lag;
    }
    EXPECT_LT(bestLag, 10u);
    EXPECT_NEAR(ToDb(Rms(tone, 4096, 8192)), ToDb(Rms(out, 4096, 8192)), 0.2);
}

TEST(ZiruFilter, OuterFiltersSitAtHalfTheReducedRate)
{
    ZiruFilter filter("", kSeed);
    Configure(filter, {48000.0f, 8000.0f, 0.0f, true, true, 0.1f, 0.0f});
    RenderZiru(filter, Signal(kBlock, 0.0f));
    EXPECT_NEAR(4000.0f, filter.GetPreFilterCutoff(), 0.5f);
    EXPECT_NEAR(4000.0f, filter.GetPostFilterCutoff(), 0.5f);

    // Outputs 2 and 3 carry the pre-filtered input: an 8th-order Butterworth.
    auto preFilteredDb = [](double frequency) {
        ZiruFilter measured("", kSeed);
        Configure(measured, {48000.0f, 8000.0f, 0.0f, true, true, 0.1f, 0.0f});
        const Signal tone = Sine(frequency, 48000.0, 9600);
        const auto out = RenderZiru(measured, tone);
        EXPECT_EQ(out[2], out[3]);
        return ToDb(Rms(out[2], 4800, 9600) / Rms(tone, 4800, 9600));
    };
    EXPECT_NEAR(0.0, preFilteredDb(500.0), 0.05);
    EXPECT_NEAR(-3.01, preFilteredDb(4000.0), 0.1);
    // An octave up, in the pre-warped frequency of the bilinear transform.
    const double warped = std::tan(std::numbers::pi * 8000.0 / 48000.0) / std::tan(std::numbers::pi * 4000.0 / 48000.0);
    EXPECT_NEAR(-10.0 * std::log10(1.0 + std::pow(warped, 16.0)), preFilteredDb(8000.0), 0.5);
}

TEST(ZiruFilter, JitterRedrawsTheClockFromTheSeededNoise)
{
    auto increments = [](uint32_t seed, float jitter) {
        ZiruFilter filter("", seed);
        Configure(filter, {48000.0f, 2000.0f, jitter});
        SignalBuffers inputs(ZiruFilter::kInputCount, kBlock, 0.1f);
        SignalBuffers outputs(ZiruFilter::kOutputCount, kBlock);
        std::vector<float> values;
        for (int b = 0; b < 8; ++b)
        {
            auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
            filter.RunBlock(context);
            values.push_back(filter.GetPhaseIncrement());
        }
        return values;
    };
    const std::vector<float> steady = increments(kSeed, 0.0f);
    for (const float value : steady)
        EXPECT_EQ(steady.front(), value);

    const std::vector<float> jittered = increments(kSeed, 0.5f);
    EXPECT_NE(jittered[0], jittered[1]);
    for (const float value : jittered)
    {
        EXPECT_GE(value, steady.front() * std::exp2(-0.5f) * 0.9999f);
        EXPECT_LE(value, steady.front() * std::exp2(0.5f) * 1.0001f);
    }
    EXPECT_EQ(jittered, increments(kSeed, 0.5f)) << "a fixed seed gives reproducible jitter";
    EXPECT_NE(jittered, increments(kSeed + 1, 0.5f));
}

TEST(ZiruFilter, MonoLeavesTheRightOutputUntouched)
{
    ZiruFilter filter("", kSeed);
    Configure(filter, {48000.0f, 8000.0f});
    filter.SetParameterMapped(ZiruFilter::kStereo, 0.0f);
    const Signal tone = Sine(300.0, 48000.0, 2048, 0.5f);
    const auto out = RenderZiru(filter, tone);
    EXPECT_GT(Rms(out[0], 1024, 2048), 0.1);
    EXPECT_EQ(Signal(2048, 0.0f), out[1]);
}

TEST(ZiruFilter, ProcessingAllocatesNothing)
{
    ZiruFilter filter("", kSeed);
    Configure(filter, {48000.0f, 3000.0f, 0.3f});
    SignalBuffers inputs(ZiruFilter::kInputCount, kBlock, 0.25f);
    inputs.SetActive(ZiruFilter::kInputDownSampleFreqModulation, true);
    SignalBuffers outputs(ZiruFilter::kOutputCount, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (int b = 0; b < 50; ++b)
    {
        filter.SetParameterMapped(ZiruFilter::kFMAmout, 0.01f * b);
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        filter.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}
