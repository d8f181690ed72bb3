#include "effects/modulation/Chorus.h"
#include "effects/modulation/ModulationTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Orvanta::dsp::Chorus;
using ProcessorTest::Channels;
using ProcessorTest::DemodulateDelay;
using ProcessorTest::Impulse;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kPeriod = 48;

// A chorus with its sweep stopped (depth 0) at delay milliseconds.
void MakeStatic(Chorus& chorus, float delayMs)
{
    chorus.SetParameterMapped(Chorus::kDelay, delayMs);
    chorus.SetParameterMapped(Chorus::kDepth, 0.0f);
}

} // namespace

TEST(Chorus, ZeroWetPassesTheInputAndMonoCarriesTheMidOnBothOutputs)
{
    struct Case
    {
        float stereo;
        bool midOnBoth;
    };
    for (const Case& c : {Case{0.0f, true}, Case{1.0f, false}})
    {
        Chorus chorus("Chorus");
        chorus.SetParameterMapped(Chorus::kDryWet, 0.0f);
        chorus.SetParameter(Chorus::kStereoMode, c.stereo);
        chorus.Prepare(kRate, kBlock);
        const Signal left = ProcessorTest::Sine(440.0f, kRate, 4800, 0.8f);
        const Signal right = ProcessorTest::Sine(1300.0f, kRate, 4800, 0.3f);
        const Channels out = Render(chorus, {left, right}, 2, kBlock);
        for (uint32_t i = 0; i < 4800; ++i)
        {
            const float expectedLeft = c.midOnBoth ? (left[i] + right[i]) * 0.5f : left[i];
            const float expectedRight = c.midOnBoth ? expectedLeft : right[i];
            ASSERT_NEAR(expectedLeft, out[0][i], 1e-6f) << i;
            ASSERT_NEAR(expectedRight, out[1][i], 1e-6f) << i;
        }
    }
}

TEST(Chorus, HalfWetGivesEqualPowerGainsAndAStaticEchoAtTheDelay)
{
    Chorus chorus("Chorus");
    MakeStatic(chorus, 5.0f);
    chorus.Prepare(kRate, kBlock);
    const Channels out = Render(chorus, {Impulse(1024)}, 2, kBlock);
    EXPECT_NEAR(0.70711f, out[0][0], 1e-4f);
    EXPECT_NEAR(0.70711f, out[0][240], 1e-4f);
    for (uint32_t i = 1; i < 1024; ++i)
    {
        if (i == 240)
            continue;
        ASSERT_NEAR(0.0f, out[0][i], 1e-4f) << i;
    }
}

TEST(Chorus, ThreeVoicesSitFiveMillisecondsApartAtOneOverRootThree)
{
    Chorus chorus("Chorus");
    MakeStatic(chorus, 5.0f);
    chorus.SetParameterMapped(Chorus::kVoices, 3.0f);
    chorus.SetParameterMapped(Chorus::kDryWet, 1.0f);
    chorus.Prepare(kRate, kBlock);
    const Channels out = Render(chorus, {Impulse(1024)}, 1, kBlock);
    const float voice = 1.0f / std::sqrt(3.0f);
    for (uint32_t at : {240u, 480u, 720u})
        EXPECT_NEAR(voice, out[0][at], 1e-4f) << at;
    EXPECT_NEAR(0.0f, out[0][0], 1e-4f);
}

TEST(Chorus, FeedbackPolarityFlipsTheSignOfTheRepeats)
{
    for (const float polarity : {0.0f, 1.0f})
    {
        Chorus chorus("Chorus");
        MakeStatic(chorus, 5.0f);
        chorus.SetParameterMapped(Chorus::kDryWet, 1.0f);
        chorus.SetParameterMapped(Chorus::kFeedback, 0.9f);
        chorus.SetParameter(Chorus::kFBPolarity, polarity);
        chorus.Prepare(kRate, kBlock);
        const Channels out = Render(chorus, {Impulse(1024)}, 1, kBlock);
        const float expected = polarity > 0.5f ? 0.9f : -0.9f;
        EXPECT_NEAR(expected, out[0][480] / out[0][240], 1e-3f) << polarity;
    }
}

TEST(Chorus, DelaySweepsAroundTheCentreByTheDepthAtTheLFORate)
{
    Chorus chorus("Chorus");
    chorus.SetParameterMapped(Chorus::kDelay, 10.0f);
    chorus.SetParameterMapped(Chorus::kDepth, 4.0f);
    chorus.SetParameterMapped(Chorus::kFreq, 2.0f);
    chorus.SetParameterMapped(Chorus::kDryWet, 1.0f);
    chorus.Prepare(kRate, kBlock);
    // A carrier period longer than the longest delay keeps the measure unambiguous.
    const uint32_t period = 1000;
    const Signal carrier = ProcessorTest::Sine(kRate / period, kRate, 48000 * 3);
    const Channels out = Render(chorus, {carrier}, 1, kBlock);
    std::vector<double> delays = DemodulateDelay(out[0], period);
    delays.erase(delays.begin(), delays.begin() + 48000);
    const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_NEAR(288.0, *low, 6.0);
    EXPECT_NEAR(672.0, *high, 6.0);
    // Two cycles per second: the measured sweep's component at 2 Hz dominates.
    const double at2 = ProcessorTest::WindowedToneAmplitude(delays, 2.0 / kRate);
    const double at1 = ProcessorTest::WindowedToneAmplitude(delays, 1.0 / kRate);
    EXPECT_NEAR(192.0, at2, 15.0);
    EXPECT_LT(at1, at2 / 10.0);
}

TEST(Chorus, DepthBeyondTheCentreIsLimitedToTwoSamplesShortOfIt)
{
    Chorus chorus("Chorus");
    chorus.SetParameterMapped(Chorus::kDelay, 1.0f);
    chorus.SetParameterMapped(Chorus::kDepth, 10.0f);
    chorus.SetParameterMapped(Chorus::kFreq, 5.0f);
    chorus.SetParameterMapped(Chorus::kDryWet, 1.0f);
    chorus.Prepare(kRate, kBlock);
    const Signal carrier = ProcessorTest::Sine(kRate / kPeriod, kRate, 48000);
    const Channels out = Render(chorus, {carrier}, 1, kBlock);
    std::vector<double> delays = DemodulateDelay(out[0], kPeriod);
    delays.erase(delays.begin(), delays.begin() + 9600);
    const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
    // Centre 48 samples, depth limited to 46: delays 2 .. 94.
    EXPECT_GT(*low, 0.0);
    EXPECT_LT(*low, 6.0);
    EXPECT_NEAR(94.0, *high, 4.0);
}

TEST(Chorus, ProcessAllocatesNothing)
{
    Chorus chorus("Chorus");
    chorus.SetParameterMapped(Chorus::kVoices, 3.0f);
    chorus.SetParameter(Chorus::kStereoMode, 1.0f);
    chorus.Prepare(kRate, kBlock);
    EXPECT_EQ(0u, ProcessorTest::BlockAllocations(chorus, 5, kBlock, [&](int block) {
                  chorus.SetParameter(Chorus::kDryWet, 0.1f * static_cast<float>(block));
              }));
}

// A reset chorus must not replay what its lines held before, neither while
// they refill nor after.
TEST(Chorus, AResetChorusRendersLikeAFreshOne)
{
    const uint32_t frames = static_cast<uint32_t>(0.25f * kRate);
    Signal input(frames);
    for (uint32_t i = 0; i < frames; ++i)
        input[i] = std::sin(0.03f * static_cast<float>(i)) * (i < frames / 2 ? 1.0f : 0.0f);
    auto configure = [](Chorus& chorus) {
        chorus.SetParameterMapped(Chorus::kVoices, 3.0f);
        chorus.SetParameter(Chorus::kStereoMode, 1.0f);
        chorus.SetParameterMapped(Chorus::kFeedback, 0.5f);
        chorus.Prepare(kRate, kBlock);
    };

    Chorus fresh("Chorus");
    configure(fresh);
    const Channels expected = Render(fresh, {input, input}, 2, kBlock);

    Chorus used("Chorus");
    configure(used);
    Signal loud(frames, 0.9f);
    Render(used, {loud, loud}, 2, kBlock);
    used.Reset(true);
    const Channels rendered = Render(used, {input, input}, 2, kBlock);
    EXPECT_EQ(expected[0], rendered[0]);
    EXPECT_EQ(expected[1], rendered[1]);
}
