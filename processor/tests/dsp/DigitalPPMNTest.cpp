#include "dsp/DigitalPPMN.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::DigitalPPM;
using ProcessorTest::BlockRunner;

namespace
{

// Feeds one full-scale impulse (left) and half scale (right), then silence
// for the given time; returns the two published levels.
std::pair<float, float> LevelsAfter(float sampleRate, float seconds, float impulse = 1.0f)
{
    constexpr uint32_t kBlock = 32;
    DigitalPPM meter("DigitalPPM");
    meter.Prepare(sampleRate, kBlock);
    BlockRunner runner(meter, 2, 0, kBlock);
    runner.Inputs()[0][kBlock - 1] = impulse;
    runner.Inputs()[1][kBlock - 1] = -0.5f;
    runner.Run();
    runner.Inputs().Fill(0.0f);
    const auto blocks = static_cast<uint32_t>(std::lround(seconds * sampleRate / kBlock));
    for (uint32_t b = 0; b < blocks; ++b)
        runner.Run();
    return {meter.GetParameterNormalized(0), meter.GetParameterNormalized(1)};
}

} // namespace

TEST(DigitalPPM, ImpulseFallsTwentyDecibelsInOnePointSevenSecondsAtAnyRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        const auto [left0, right0] = LevelsAfter(rate, 0.0f);
        EXPECT_FLOAT_EQ(left0, 1.0f) << rate;
        EXPECT_FLOAT_EQ(right0, 0.5f) << rate;
        const auto [left, right] = LevelsAfter(rate, 1.7f);
        EXPECT_NEAR(20.0f * std::log10(left), -20.0f, 0.1f) << rate;
        EXPECT_NEAR(20.0f * std::log10(right / 0.5f), -20.0f, 0.1f) << rate;
    }
}

TEST(DigitalPPM, PeaksAboveFullScaleAreHeldButPublishedAsOne)
{
    // 4 (+12 dB) falls to 0.4 after 1.7 s: still held above the published ceiling before that.
    EXPECT_FLOAT_EQ(LevelsAfter(48000.0f, 0.0f, 4.0f).first, 1.0f);
    EXPECT_FLOAT_EQ(LevelsAfter(48000.0f, 1.0f, 4.0f).first, 1.0f);
    EXPECT_NEAR(LevelsAfter(48000.0f, 1.7f, 4.0f).first, 0.4f, 0.005f);
}

TEST(DigitalPPM, ResetDropsBothLevelsAtTheNextBlock)
{
    DigitalPPM meter("DigitalPPM");
    meter.Prepare(48000.0f, 16);
    BlockRunner runner(meter, 2, 0, 16);
    runner.Inputs().Fill(0.8f);
    runner.Run();
    EXPECT_NEAR(meter.GetParameterNormalized(1), 0.8f, 1e-5f);
    meter.Reset(false);
    runner.Inputs().Fill(0.0f);
    runner.Run();
    EXPECT_EQ(meter.GetParameterNormalized(0), 0.0f);
    EXPECT_EQ(meter.GetParameterNormalized(1), 0.0f);
}

TEST(DigitalPPM, NamesItsLevelsByChannel)
{
    DigitalPPM meter("DigitalPPM");
    for (uint32_t c = 0; c < 2; ++c)
    {
        char buffer[64] = {};
        Orvanta::dsp::FixedStringBuilder name(buffer, sizeof(buffer));
        meter.GetParameterName(c, name);
        EXPECT_EQ(std::string(name.GetText()), "DigitalPPM_Level" + std::to_string(c + 1));
    }
}
