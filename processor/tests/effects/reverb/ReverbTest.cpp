#include "effects/reverb/Reverb.h"

#include "basictools/math/mapping/MappingTools.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Orvanta::dsp::DattorroCore;
using Orvanta::dsp::Reverb;
using ProcessorTest::Channels;
using ProcessorTest::MakeContext;
using ProcessorTest::NameOf;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr uint32_t kBlock = 64;
constexpr uint32_t kOwn = Reverb::kOwnId;

struct ReverbSetup
{
    float mWet = 1.0f; // normalized
    float mDecay = 0.5f; // normalized
    float mDamping = 0.0005f;
    float mSize = 1.0f;
    float mSmoothTime = 0.5f;
    float mOutputGainDb = 0.0f;
    float mMSMix = 0.5f;
    float mPredelay = 0.0f; // normalized
};

void Configure(Reverb& reverb, const ReverbSetup& setup)
{
    reverb.SetParameter(kOwn + Reverb::kWet, setup.mWet);
    reverb.SetParameter(DattorroCore::kDecay, setup.mDecay);
    reverb.SetParameter(DattorroCore::kDamping, setup.mDamping);
    reverb.SetParameterMapped(DattorroCore::kSize, setup.mSize);
    reverb.SetParameterMapped(DattorroCore::kSmoothTimeDelay, setup.mSmoothTime);
    reverb.SetParameterMapped(kOwn + Reverb::kOutputGain, setup.mOutputGainDb);
    reverb.SetParameterMapped(kOwn + Reverb::kMSMix, setup.mMSMix);
    reverb.SetParameter(DattorroCore::kPredelay, setup.mPredelay);
}

Signal Impulse(uint32_t frames)
{
    Signal signal(frames, 0.0f);
    signal[0] = 1.0f;
    return signal;
}

// Deterministic white noise in -amplitude..amplitude over [begin, end).
Signal Noise(uint32_t frames, uint32_t begin, uint32_t end, float amplitude, uint32_t seed)
{
    Signal signal(frames, 0.0f);
    uint32_t state = seed;
    for (uint32_t i = begin; i < std::min(end, frames); ++i)
    {
        state = state * 1664525u + 1013904223u;
        signal[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return signal;
}

double RmsDb(const Channels& channels, uint32_t begin, uint32_t end)
{
    double sum = 0.0;
    for (const Signal& channel : channels)
        for (uint32_t i = begin; i < end; ++i)
            sum += static_cast<double>(channel[i]) * channel[i];
    return 10.0 * std::log10(sum / (channels.size() * (end - begin)) + 1e-30);
}

// RT60 from a straight-line fit of the level of 50 ms windows over [from, to) seconds.
double Rt60(const Channels& response, float rate, double from, double to)
{
    const uint32_t window = static_cast<uint32_t>(0.05 * rate);
    std::vector<double> times;
    std::vector<double> levels;
    for (uint32_t begin = static_cast<uint32_t>(from * rate); begin + window <= to * rate; begin += window)
    {
        times.push_back((begin + window / 2) / static_cast<double>(rate));
        levels.push_back(RmsDb(response, begin, begin + window));
    }
    double meanT = 0.0;
    double meanL = 0.0;
    for (size_t k = 0; k < times.size(); ++k)
    {
        meanT += times[k] / times.size();
        meanL += levels[k] / times.size();
    }
    double covariance = 0.0;
    double variance = 0.0;
    for (size_t k = 0; k < times.size(); ++k)
    {
        covariance += (times[k] - meanT) * (levels[k] - meanL);
        variance += (times[k] - meanT) * (times[k] - meanT);
    }
    return -60.0 / (covariance / variance);
}

Channels RenderImpulse(const ReverbSetup& setup, float rate, double seconds)
{
    Reverb reverb("Reverb");
    Configure(reverb, setup);
    reverb.Prepare(rate, kBlock);
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    return Render(reverb, {Impulse(frames), Impulse(frames)}, 2, kBlock);
}

uint32_t FirstAbove(const Signal& signal, float threshold)
{
    for (uint32_t i = 0; i < signal.size(); ++i)
        if (std::fabs(signal[i]) > threshold)
            return i;
    return static_cast<uint32_t>(signal.size());
}

} // namespace

TEST(Reverb, ParametersAreNumberedCoreFirstWithoutInterpType)
{
    Reverb reverb("Reverb");
    EXPECT_EQ(18u, reverb.GetParameterCount());
    const std::vector<std::pair<uint32_t, std::string>> names{
        {0, "Reverb_Predelay"}, {3, "Reverb_Decay"},       {10, "Reverb_E_Size"}, {12, "Reverb_Freeze"},
        {13, "Reverb_LPBandWith"}, {15, "Reverb_Wet"}, {17, "Reverb_MSMix"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(name, NameOf(reverb, id)) << id;
    EXPECT_NEAR(0.4625f, reverb.GetParameterMapped(DattorroCore::kDecay), 1e-6f);
    EXPECT_NEAR(19940.0f, reverb.GetParameterMapped(kOwn + Reverb::kLPBandWith), 5.0f);
    EXPECT_NEAR(30.07f, reverb.GetParameterMapped(kOwn + Reverb::kHPBandWith), 0.01f);
    EXPECT_FLOAT_EQ(1.0f, reverb.GetParameterMapped(DattorroCore::kSize));
}

TEST(Reverb, LengthsAtTheNominalRateAreOneSampleShort)
{
    Reverb reverb("Reverb");
    reverb.Prepare(29761.0f, kBlock);
    const DattorroCore& core = reverb.GetCore();
    EXPECT_FLOAT_EQ(0.99999994f, core.GetRateFactor());
    for (uint32_t k = 0; k < DattorroCore::kAllpassCount; ++k)
        EXPECT_EQ(DattorroCore::kAllpassLengths[k] - 1.0f, std::floor(core.GetAllpassLength(k))) << "all-pass " << k;
    for (uint32_t k = 0; k < DattorroCore::kTankCount; ++k)
        EXPECT_EQ(DattorroCore::kTankLengths[k] - 1.0f, std::floor(core.GetTankLength(k))) << "tank " << k;
    for (uint32_t k = 0; k < DattorroCore::kTapCount; ++k)
        EXPECT_EQ(DattorroCore::kTaps[k].mPosition - 1.0f, std::floor(core.GetTapPosition(k))) << "tap " << k;
}

TEST(Reverb, LinesHoldTheLongestReachableLengths)
{
    Reverb reverb("Reverb");
    reverb.SetParameterMapped(DattorroCore::kSize, 1.9f);
    reverb.Prepare(96000.0f, kBlock);
    const DattorroCore& core = reverb.GetCore();
    const float excursion = 96.0f; // 1 ms
    for (uint32_t k = 0; k < DattorroCore::kAllpassCount; ++k)
    {
        const bool modulated = k == 4 || k == 6;
        EXPECT_GE(core.GetAllpassCapacity(k), core.GetAllpassLength(k) + (modulated ? excursion : 0.0f) + 2.0f) << k;
    }
    for (uint32_t k = 0; k < DattorroCore::kTankCount; ++k)
        EXPECT_GE(core.GetTankCapacity(k), core.GetTankLength(k) + 2.0f) << k;
    EXPECT_GE(core.GetPredelayCapacity(), 0.2f * 96000.0f + 2.0f);
}

TEST(Reverb, FirstEchoesArriveAtTheShortestTapOfEachChannel)
{
    for (const float rate : {29761.0f, 44100.0f, 48000.0f})
    {
        const Channels out = RenderImpulse({}, rate, 0.05);
        const float f = rate * DattorroCore::kNominalRateFactor;
        // The shortest taps: +d0 at 266 (left) and +d2 at 353 (right), read after the write.
        EXPECT_EQ(static_cast<uint32_t>(266.0f * f) - 1, FirstAbove(out[0], 1e-6f)) << rate;
        EXPECT_EQ(static_cast<uint32_t>(353.0f * f) - 1, FirstAbove(out[1], 1e-6f)) << rate;
    }
}

TEST(Reverb, DecayIsALoopGainSoTheTailGrowsWithItAndWithSize)
{
    constexpr float kRate = 48000.0f;
    double previous = 0.0;
    for (const float decay : {0.4f, 0.7f, 1.0f})
    {
        ReverbSetup setup;
        setup.mDecay = decay;
        const double rt60 = Rt60(RenderImpulse(setup, kRate, 2.5), kRate, 0.5, 2.5);
        EXPECT_GT(rt60, previous * 1.5) << decay;
        previous = rt60;
    }

    // At one loop gain the decay time follows the loop's length.
    ReverbSetup small;
    small.mDecay = 0.6f;
    small.mSize = 0.5f;
    ReverbSetup large = small;
    large.mSize = 1.5f;
    const double ratio =
        Rt60(RenderImpulse(large, kRate, 2.5), kRate, 0.5, 2.5) / Rt60(RenderImpulse(small, kRate, 2.5), kRate, 0.5, 2.5);
    EXPECT_GT(ratio, 2.4);
    EXPECT_LT(ratio, 3.6);
}

TEST(Reverb, FreezeSustainsTheTailAndShutsTheInput)
{
    constexpr float kRate = 48000.0f;
    const uint32_t frames = static_cast<uint32_t>(3.0f * kRate);
    const uint32_t freezeBlock = static_cast<uint32_t>(0.4f * kRate) / kBlock;
    const Signal burst = Noise(frames, 0, static_cast<uint32_t>(0.2f * kRate), 0.5f, 7);
    // After the freeze one copy hears the burst's silence, the other fresh noise.
    Signal noisy = burst;
    const Signal later = Noise(frames, (freezeBlock + 1) * kBlock, frames, 0.5f, 99);
    for (uint32_t i = 0; i < frames; ++i)
        noisy[i] += later[i];

    auto render = [&](const Signal& input, bool freeze) {
        Reverb reverb("Reverb");
        Configure(reverb, {});
        reverb.Prepare(kRate, kBlock);
        return Render(reverb, {input, input}, 2, kBlock, [&](uint32_t block) {
            if (freeze && block == freezeBlock)
                reverb.SetParameter(DattorroCore::kFreeze, 1.0f);
        });
    };
    const Channels frozen = render(burst, true);
    const Channels frozenNoisy = render(noisy, true);
    const Channels free = render(burst, false);

    const uint32_t early = static_cast<uint32_t>(1.0f * kRate);
    const uint32_t late = static_cast<uint32_t>(2.5f * kRate);
    const uint32_t span = static_cast<uint32_t>(0.5f * kRate);
    EXPECT_NEAR(RmsDb(frozen, early, early + span), RmsDb(frozen, late, late + span), 1.0);
    EXPECT_GT(RmsDb(free, early, early + span) - RmsDb(free, late, late + span), 10.0);

    double difference = 0.0;
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = late; i < frames; ++i)
            difference = std::max(difference, static_cast<double>(std::fabs(frozen[c][i] - frozenNoisy[c][i])));
    EXPECT_LT(difference, 1e-4);
}

TEST(Reverb, MixBlendsDryAndWetByTheirLaws)
{
    constexpr float kRate = 48000.0f;
    const uint32_t frames = static_cast<uint32_t>(0.5f * kRate);
    const Signal left = Noise(frames, 0, frames, 0.5f, 1);
    const Signal right = Noise(frames, 0, frames, 0.5f, 2);
    auto render = [&](const ReverbSetup& setup) {
        Reverb reverb("Reverb");
        Configure(reverb, setup);
        reverb.Prepare(kRate, kBlock);
        return Render(reverb, {left, right}, 2, kBlock);
    };

    // Dry only: the input times the output gain.
    ReverbSetup dry;
    dry.mWet = 0.0f;
    dry.mOutputGainDb = 6.0f;
    const Channels dryOut = render(dry);
    const float gain = std::pow(10.0f, 6.0f / 20.0f);
    for (uint32_t i = 0; i < frames; ++i)
    {
        ASSERT_NEAR(gain * left[i], dryOut[0][i], 1e-6f) << i;
        ASSERT_NEAR(gain * right[i], dryOut[1][i], 1e-6f) << i;
    }

    // Crossfeed: MSMix 0 sends the sum of both wet channels to each side.
    ReverbSetup summed;
    summed.mMSMix = 0.0f;
    const Channels summedOut = render(summed);
    ReverbSetup apart;
    const Channels apartOut = render(apart);
    double summedDifference = 0.0;
    double apartDifference = 0.0;
    for (uint32_t i = frames / 2; i < frames; ++i)
    {
        summedDifference = std::max(summedDifference, static_cast<double>(std::fabs(summedOut[0][i] - summedOut[1][i])));
        apartDifference = std::max(apartDifference, static_cast<double>(std::fabs(apartOut[0][i] - apartOut[1][i])));
    }
    EXPECT_LT(summedDifference, 1e-5);
    EXPECT_GT(apartDifference, 1e-2);

    // The output gain scales the wet signal too.
    ReverbSetup louder = apart;
    louder.mOutputGainDb = -12.0f;
    const Channels louderOut = render(louder);
    const double expected = 20.0 * std::log10(std::pow(10.0, -12.0 / 20.0));
    EXPECT_NEAR(expected, RmsDb(louderOut, frames / 2, frames) - RmsDb(apartOut, frames / 2, frames), 0.01);
}

TEST(Reverb, ExtraSizeModulationAddsATenthWithinTheSizeRange)
{
    struct Case
    {
        float mRangeMax;
        float mSize;
        float mModulation;
        float mExpected;
    };
    const std::vector<Case> cases{
        {1.9f, 1.0f, 1.0f, 1.1f},
        {1.9f, 1.0f, -0.5f, 0.95f},
        {1.9f, 1.85f, 1.0f, 1.9f},
        {1.9f, 0.15f, -1.0f, 0.1f},
        {1.5f, 1.45f, 1.0f, 1.5f}, // the effect bus's narrower range
    };
    for (const Case& c : cases)
    {
        Reverb reverb("Reverb");
        reverb.GetCore().ConfigureParameter(DattorroCore::kSize, Orvanta::MappingTools::kLinearMapping, 0.1f,
                                            c.mRangeMax, 1.0f);
        ReverbSetup setup;
        setup.mSize = c.mSize;
        setup.mSmoothTime = 0.0f;
        Configure(reverb, setup);
        reverb.Prepare(48000.0f, kBlock);

        SignalBuffers in(Reverb::kInputCount, kBlock);
        SignalBuffers out(2, kBlock);
        const uint32_t extraSize = Reverb::kInputCoreFirst + static_cast<uint32_t>(DattorroCore::kInputExtraSize) - 1;
        std::fill(in[extraSize], in[extraSize] + kBlock, c.mModulation);
        in.SetActive(extraSize, true);
        for (int block = 0; block < 2; ++block)
        {
            auto context = MakeContext(&in, &out, kBlock);
            reverb.RunBlock(context);
        }
        EXPECT_NEAR(c.mExpected, reverb.GetCore().GetSize(), 1e-5f) << c.mSize << " " << c.mModulation;
    }
}

TEST(Reverb, SizeChangesGlideOverTheSmoothingTimeThenSettle)
{
    constexpr float kRate = 48000.0f;
    struct Case
    {
        float mSmoothTime;
        uint32_t mBlocksUntilSettled; // at most
        uint32_t mBlocksStillMoving;  // at least
    };
    for (const Case& c : {Case{0.0f, 1, 0}, Case{0.2f, 1100, 100}})
    {
        Reverb reverb("Reverb");
        ReverbSetup setup;
        setup.mSmoothTime = c.mSmoothTime;
        Configure(reverb, setup);
        reverb.Prepare(kRate, kBlock);
        const uint32_t frames = 1200 * kBlock;
        const Signal input = Noise(frames, 0, frames, 0.3f, 5);
        uint32_t settledAt = 0;
        const Channels out = Render(reverb, {input, input}, 2, kBlock, [&](uint32_t block) {
            if (block == 10)
                reverb.SetParameterMapped(DattorroCore::kSize, 1.5f);
            if (block > 11 && settledAt == 0 && !reverb.GetCore().IsSizeMoving())
                settledAt = block - 11;
        });
        float peak = 0.0f;
        for (const Signal& channel : out)
            for (float x : channel)
                peak = std::isfinite(x) ? std::max(peak, std::fabs(x)) : 1e30f;
        EXPECT_GT(settledAt, 0u) << c.mSmoothTime;
        EXPECT_LE(settledAt, c.mBlocksUntilSettled) << c.mSmoothTime;
        EXPECT_GE(settledAt, c.mBlocksStillMoving) << c.mSmoothTime;
        EXPECT_FLOAT_EQ(1.5f, reverb.GetCore().GetSize());
        EXPECT_NEAR(1.5f * 4217.0f * kRate * DattorroCore::kNominalRateFactor, reverb.GetCore().GetTankLength(0),
                    1e-2f);
        EXPECT_LT(peak, 10.0f);
    }
}

TEST(Reverb, LowAndMissingRatesStayStable)
{
    // Rate 0 runs as at the nominal rate, where the default 19.9 kHz low-pass lies above Nyquist.
    for (const float rate : {0.0f, 8000.0f, 32000.0f})
    {
        Reverb reverb("Reverb");
        Configure(reverb, {});
        reverb.Prepare(rate, kBlock);
        EXPECT_FLOAT_EQ(0.99999994f * (rate > 10000.0f ? rate / 29761.0f : 1.0f), reverb.GetCore().GetRateFactor());
        const uint32_t frames = 30000;
        const Signal input = Noise(frames, 0, frames, 0.5f, 3);
        const Channels out = Render(reverb, {input, input}, 2, kBlock);
        float peak = 0.0f;
        for (const Signal& channel : out)
            for (float x : channel)
                peak = std::isfinite(x) ? std::max(peak, std::fabs(x)) : 1e30f;
        EXPECT_LT(peak, 10.0f) << rate;
    }
}

TEST(Reverb, BlocksAndParameterMovesAllocateNothing)
{
    Reverb reverb("Reverb");
    Configure(reverb, {});
    reverb.Prepare(48000.0f, kBlock);
    SignalBuffers in(Reverb::kInputCount, kBlock, 0.25f);
    for (uint32_t modulation = Reverb::kInputWetModulation; modulation < Reverb::kInputCount; ++modulation)
    {
        std::fill(in[modulation], in[modulation] + kBlock, 0.05f);
        in.SetActive(modulation, true);
    }
    SignalBuffers out(2, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (uint32_t block = 0; block < 200; ++block)
    {
        const float x = static_cast<float>(block % 17) / 16.0f;
        reverb.SetParameter(DattorroCore::kSize, x);
        reverb.SetParameter(DattorroCore::kPredelay, 1.0f - x);
        reverb.SetParameter(DattorroCore::kExcursion, x);
        reverb.SetParameter(DattorroCore::kFreeze, block % 50 < 10 ? 1.0f : 0.0f);
        reverb.SetParameter(kOwn + Reverb::kLPBandWith, x);
        reverb.SetParameter(kOwn + Reverb::kOutputGain, x);
        auto context = MakeContext(&in, &out, kBlock);
        reverb.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}

// After a reset the lines hold stale samples that must read as silence, both
// while they refill and once every slot has been written again.
TEST(Reverb, AResetReverbRendersLikeAFreshOne)
{
    constexpr float kRate = 48000.0f;
    for (const float size : {0.1f, 1.0f, 1.9f})
    {
        ReverbSetup setup;
        setup.mSize = size;
        setup.mDecay = 0.8f;
        setup.mPredelay = 0.2f;
        const uint32_t frames = static_cast<uint32_t>(0.8f * kRate);
        const Signal impulse = Impulse(frames);

        Reverb fresh("Reverb");
        Configure(fresh, setup);
        fresh.Prepare(kRate, kBlock);
        const Channels expected = Render(fresh, {impulse, impulse}, 2, kBlock);

        Reverb used("Reverb");
        Configure(used, setup);
        used.Prepare(kRate, kBlock);
        const Signal noise = Noise(frames, 0, frames, 0.8f, 5);
        Render(used, {noise, noise}, 2, kBlock);
        used.Reset(true);
        const Channels rendered = Render(used, {impulse, impulse}, 2, kBlock);
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(expected[c], rendered[c]) << "size " << size << " channel " << c;
    }
}
