#include "effects/tapeecho/SpaceEchoLite.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Orvanta::dsp::SpaceEchoLite;
using ProcessorTest::BlockRunner;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Wet only, no feedback, free delay of ms.
void SetPlainEcho(SpaceEchoLite& echo, float ms)
{
    echo.SetParameter(SpaceEchoLite::kDryWet, 1.0f);
    echo.SetParameterMapped(SpaceEchoLite::kIntensity, 0.0f);
    echo.SetParameterMapped(SpaceEchoLite::kInputVolume, 0.0f);
    echo.SetParameterMapped(SpaceEchoLite::kDelayTime, ms);
    echo.SetParameterMapped(SpaceEchoLite::kDelayTimeFine, 0.0f);
}

void SetInput(BlockRunner& runner, float left, float right)
{
    std::fill(runner.Inputs()[0], runner.Inputs()[0] + kBlock, left);
    std::fill(runner.Inputs()[1], runner.Inputs()[1] + kBlock, right);
}

size_t PeakIndex(const std::vector<float>& signal)
{
    return static_cast<size_t>(std::max_element(signal.begin(), signal.end(),
                                                [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                               signal.begin());
}

// Impulse in the first block; both outputs over seconds.
std::vector<std::vector<float>> RenderImpulse(SpaceEchoLite& echo, float tempo, float seconds)
{
    BlockRunner runner(echo, 2, 2, kBlock);
    runner.mTempo = tempo;
    std::vector<std::vector<float>> out(2);
    const auto blocks = static_cast<uint32_t>(seconds * kRate / kBlock);
    for (uint32_t b = 0; b < blocks; ++b)
    {
        runner.Inputs()[0][0] = b == 0 ? 1.0f : 0.0f;
        runner.Inputs()[1][0] = b == 0 ? 1.0f : 0.0f;
        runner.Run();
        for (uint32_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), runner.Outputs()[c], runner.Outputs()[c] + kBlock);
    }
    return out;
}

} // namespace

struct EchoPositionCase
{
    float mTimeType;
    float mSyncedIndex;
    float mWidth;
    float mLeftSeconds;
    float mRightSeconds;
};

class SpaceEchoPosition : public testing::TestWithParam<EchoPositionCase>
{
};

// Wow and drift move the echo by a few milliseconds at most.
TEST_P(SpaceEchoPosition, EchoArrivesAtTheSetTime)
{
    const EchoPositionCase& c = GetParam();
    SpaceEchoLite echo("TapeEcho");
    SetPlainEcho(echo, 300.0f);
    echo.SetParameterMapped(SpaceEchoLite::kDelayTimeType, c.mTimeType);
    echo.SetParameterMapped(SpaceEchoLite::kDelayTimeSynced, c.mSyncedIndex);
    echo.SetParameterMapped(SpaceEchoLite::kStereoWidth, c.mWidth);
    echo.Prepare(kRate, kBlock);

    const auto out = RenderImpulse(echo, 120.0f, c.mRightSeconds + 0.1f);
    EXPECT_NEAR(c.mLeftSeconds, PeakIndex(out[0]) / kRate, 0.005);
    EXPECT_NEAR(c.mRightSeconds, PeakIndex(out[1]) / kRate, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Times, SpaceEchoPosition,
                         testing::Values(EchoPositionCase{0.0f, 0.0f, 0.0f, 0.3f, 0.3f},
                                         EchoPositionCase{0.0f, 0.0f, 1.0f, 0.3f, 0.36f},
                                         EchoPositionCase{1.0f, 3.0f, 0.0f, 0.5f, 0.5f},
                                         EchoPositionCase{2.0f, 3.0f, 0.0f, 0.33333f, 0.33333f},
                                         EchoPositionCase{3.0f, 3.0f, 0.0f, 0.75f, 0.75f},
                                         EchoPositionCase{3.0f, 8.0f, 0.0f, 4.0f, 4.0f},
                                         EchoPositionCase{1.0f, 8.0f, 1.0f, 4.0f, 4.0f}));

TEST(SpaceEchoLite, SaturationBendsAndClampsTheTapeRead)
{
    const float cases[][2] = {{0.0f, 0.0f},        {1.0f / 1.08f, 28.0f / 36.0f}, {3.0f / 1.08f, 1.0f},
                              {-3.0f / 1.08f, -1.0f}, {10.0f, 1.0f},                 {-10.0f, -1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c[1], SpaceEchoLite::Saturate(c[0]), 1e-5f) << c[0];
    EXPECT_NEAR(0.0108f, SpaceEchoLite::Saturate(0.01f), 1e-5f);
}

TEST(SpaceEchoLite, HeadResponseFollowsTheDelayBetween60And162Ms)
{
    const struct
    {
        float mMs;
        std::array<float, 4> mSettings;
    } cases[] = {{40.0f, {16000.0f, 0.8f, 16100.0f, 0.49f}},
                 {100.0f, {16000.0f, 0.8f, 8094.89f, 0.45f}},
                 {162.0f, {14500.0f, 0.75f, 5000.0f, 0.4f}},
                 {500.0f, {14500.0f, 0.75f, 5000.0f, 0.4f}}};
    for (const auto& c : cases)
    {
        SpaceEchoLite echo("TapeEcho");
        SetPlainEcho(echo, c.mMs);
        echo.Prepare(kRate, kBlock);
        BlockRunner runner(echo, 2, 2, kBlock);
        runner.Run();
        const std::array<float, 4> settings = echo.GetHeadSettings(0);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(c.mSettings[k], settings[k], c.mSettings[k] * 1e-5f) << c.mMs << " " << k;
    }
}

TEST(SpaceEchoLite, ToneChainPassesMidsAndDarkensLongerDelays)
{
    auto wetGain = [](float ms, float frequency) {
        SpaceEchoLite echo("TapeEcho");
        SetPlainEcho(echo, ms);
        echo.Prepare(kRate, kBlock);
        const ProcessorTest::Signal sine = ProcessorTest::Sine(frequency, kRate, 48000, 0.01f);
        const auto out = ProcessorTest::Render(echo, {sine, sine}, 2, kBlock, [](uint32_t) {});
        return ToneAmplitude(out[0], 24000, 48000, frequency, kRate) / 0.01;
    };
    EXPECT_NEAR(0.0, ProcessorTest::ToDecibels(wetGain(100.0f, 1000.0f)), 2.0);
    const double darkening = ProcessorTest::ToDecibels(wetGain(60.0f, 10000.0f) / wetGain(160.0f, 10000.0f));
    EXPECT_GT(darkening, 6.0);
}

struct GlideCase
{
    float mFromMs;
    float mToMs;
    float mGlideSeconds;
};

class SpaceEchoGlide : public testing::TestWithParam<GlideCase>
{
};

// Longer delays glide over 2 s, shorter ones over 1 s (e^-5 of the way left).
TEST_P(SpaceEchoGlide, DelayGlidesWithItsDirectionsTime)
{
    const GlideCase& c = GetParam();
    SpaceEchoLite echo("TapeEcho");
    SetPlainEcho(echo, c.mFromMs);
    echo.Prepare(kRate, kBlock);
    BlockRunner runner(echo, 2, 2, kBlock);
    runner.Run();
    EXPECT_FLOAT_EQ(c.mFromMs * 48.0f, echo.GetDelay(0));

    echo.SetParameterMapped(SpaceEchoLite::kDelayTime, c.mToMs);
    for (uint32_t b = 0; b < 375; ++b)
        runner.Run();
    const double expected = c.mToMs + (c.mFromMs - c.mToMs) * std::exp(-5.0 * 0.5 / c.mGlideSeconds);
    EXPECT_NEAR(expected, echo.GetDelay(0) / 48.0, 0.01 * std::fabs(c.mFromMs - c.mToMs));
}

INSTANTIATE_TEST_SUITE_P(Directions, SpaceEchoGlide,
                         testing::Values(GlideCase{100.0f, 1000.0f, 2.0f}, GlideCase{1000.0f, 100.0f, 1.0f}));

TEST(SpaceEchoLite, WowRateFollowsTheDelay)
{
    // Two lines that do not meet at 174 ms.
    const float cases[][2] = {{60.0f, 7.6362f}, {173.5f, 0.856845f}, {180.0f, 0.828935f}, {1000.0f, 0.001f}};
    for (const auto& c : cases)
    {
        SpaceEchoLite echo("TapeEcho");
        SetPlainEcho(echo, c[0]);
        echo.Prepare(kRate, kBlock);
        BlockRunner runner(echo, 2, 2, kBlock);
        runner.Run();
        EXPECT_NEAR(c[1], echo.GetWowRate(), 1e-4f) << c[0];
    }
}

TEST(SpaceEchoLite, ResetSilencesTheTapesKeepsTheDelayAndReseedsTheWow)
{
    SpaceEchoLite echo("TapeEcho");
    SetPlainEcho(echo, 300.0f);
    echo.Prepare(kRate, kBlock);
    BlockRunner runner(echo, 2, 2, kBlock);
    runner.Inputs()[0][0] = 1.0f;
    runner.Inputs()[1][0] = 1.0f;
    runner.Run();
    runner.Inputs()[0][0] = 0.0f;
    runner.Inputs()[1][0] = 0.0f;
    for (uint32_t b = 0; b < 75; ++b)
        runner.Run();

    const float wowBefore = echo.GetLastWow();
    echo.Reset(false);
    const float wowAfterFirst = echo.GetLastWow();
    echo.Reset(false);
    EXPECT_NE(wowBefore, wowAfterFirst);
    EXPECT_NE(wowAfterFirst, echo.GetLastWow());

    const std::vector<float> out = runner.Render(500);
    EXPECT_FLOAT_EQ(300.0f * 48.0f, echo.GetDelay(0));
    EXPECT_LT(std::fabs(out[PeakIndex(out)]), 1e-6f);
}

TEST(SpaceEchoLite, PeakMeterFollowsTheLevelSentToTape)
{
    SpaceEchoLite echo("TapeEcho");
    SetPlainEcho(echo, 300.0f);
    echo.Prepare(kRate, kBlock);
    BlockRunner runner(echo, 2, 2, kBlock);
    SetInput(runner, 0.5f, 0.5f);
    for (uint32_t b = 0; b < 20; ++b)
        runner.Run();
    EXPECT_EQ(1.0f, echo.GetParameterNormalized(SpaceEchoLite::kPeakMeter));
    SetInput(runner, 0.0f, 0.0f);
    for (uint32_t b = 0; b < 3000; ++b)
        runner.Run();
    EXPECT_EQ(0.0f, echo.GetParameterNormalized(SpaceEchoLite::kPeakMeter));
}

TEST(SpaceEchoLite, MixAndRoutingShapeTheOutputs)
{
    const struct
    {
        const char* mCase;
        float mDryWet;
        float mDelayType;
        bool mMonoInput;
        bool mDryOnly;
    } cases[] = {{"dry only", 0.0f, 0.0f, false, true},
                 {"ping-pong without width", 1.0f, 1.0f, false, false},
                 {"null right input", 0.7f, 0.0f, true, false}};
    for (const auto& c : cases)
    {
        SpaceEchoLite echo("TapeEcho");
        SetPlainEcho(echo, 20.0f);
        echo.SetParameterMapped(SpaceEchoLite::kIntensity, 0.8f);
        echo.SetParameter(SpaceEchoLite::kDryWet, c.mDryWet);
        echo.SetParameterMapped(SpaceEchoLite::kDelayType, c.mDelayType);
        echo.Prepare(kRate, kBlock);
        BlockRunner runner(echo, 2, 2, kBlock);
        float* savedRight = runner.Inputs().Pointers()[1];
        if (c.mMonoInput)
            runner.Inputs().Pointers()[1] = nullptr;
        for (uint32_t b = 0; b < 100; ++b)
        {
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                runner.Inputs()[0][i] = std::sin(0.05f * static_cast<float>(b * kBlock + i)) * 0.3f;
                savedRight[i] = std::sin(0.13f * static_cast<float>(b * kBlock + i)) * 0.2f;
            }
            runner.Run();
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                if (c.mDryOnly)
                {
                    ASSERT_EQ(runner.Inputs()[0][i], runner.Outputs()[0][i]) << c.mCase;
                    ASSERT_EQ(savedRight[i], runner.Outputs()[1][i]) << c.mCase;
                }
                else
                {
                    ASSERT_EQ(runner.Outputs()[0][i], runner.Outputs()[1][i]) << c.mCase;
                }
            }
        }
        runner.Inputs().Pointers()[1] = savedRight;
    }
}

TEST(SpaceEchoLite, FullIntensityAndOutOfRangeValuesStayBoundedWithoutAllocating)
{
    SpaceEchoLite echo("TapeEcho");
    echo.SetParameter(SpaceEchoLite::kIntensity, 1.0f);
    echo.SetParameter(SpaceEchoLite::kDryWet, 1.0f);
    echo.SetParameterMapped(SpaceEchoLite::kDelayTimeType, 9.0f);
    echo.SetParameterMapped(SpaceEchoLite::kDelayTimeSynced, 500.0f);
    echo.SetParameterMapped(SpaceEchoLite::kDelayType, 5.0f);
    echo.Prepare(kRate, kBlock);

    BlockRunner runner(echo, SpaceEchoLite::kInputCount, 2, kBlock);
    runner.mTempo = 0.0f;
    runner.SetModulation(SpaceEchoLite::kDelayTimeInput, 0.9f);
    runner.SetModulation(SpaceEchoLite::kDelayTimeFineInput, -0.9f);
    bool bounded = true;
    ProcessorTest::AllocationCounter allocations;
    for (uint32_t b = 0; b < 4000; ++b)
    {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            const float noise = b < 100 ? static_cast<float>(std::rand() % 2001 - 1000) * 0.001f : 0.0f;
            runner.Inputs()[0][i] = noise;
            runner.Inputs()[1][i] = -noise;
        }
        runner.Run();
        for (uint32_t i = 0; i < kBlock; ++i)
            bounded = bounded && std::fabs(runner.Outputs()[0][i]) < 2.0f && std::fabs(runner.Outputs()[1][i]) < 2.0f;
    }
    EXPECT_EQ(0u, allocations.Count());
    EXPECT_TRUE(bounded);
}
