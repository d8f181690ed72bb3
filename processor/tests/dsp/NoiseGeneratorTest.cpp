#include "dsp/NoiseGenerator.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::dsp::NoiseGenerator;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

std::vector<float> Render(NoiseGenerator::Type type, float colour, uint32_t blocks, uint32_t seed = 5)
{
    NoiseGenerator noise;
    noise.SetParameterMapped(NoiseGenerator::kNoiseType, static_cast<float>(type));
    noise.SetParameter(NoiseGenerator::kNoiseColor, colour);
    noise.Prepare(kRate, kBlock);
    noise.SeedRandom(seed);
    BlockRunner runner(noise, 1, 1, kBlock);
    return runner.Render(blocks);
}

// Mean power around a frequency (a few DFT bins over 4096-sample segments).
double BandPower(const std::vector<float>& x, double frequency)
{
    const size_t length = 4096;
    const int centre = static_cast<int>(std::lround(frequency * length / kRate));
    double total = 0.0;
    int count = 0;
    for (size_t start = 0; start + length <= x.size(); start += length)
        for (int bin = centre - 3; bin <= centre + 3; ++bin)
        {
            const double w = 2.0 * std::numbers::pi * bin / length;
            double re = 0.0;
            double im = 0.0;
            for (size_t n = 0; n < length; ++n)
            {
                const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / length);
                re += x[start + n] * hann * std::cos(w * n);
                im -= x[start + n] * hann * std::sin(w * n);
            }
            total += re * re + im * im;
            ++count;
        }
    return total / count;
}

double SlopeDb(const std::vector<float>& x, double low, double high)
{
    return 10.0 * std::log10(BandPower(x, high) / BandPower(x, low));
}

} // namespace

TEST(NoiseGenerator, ColoursHaveTheirSpectralSlopes)
{
    // Over two octaves: white flat, pink -6 dB, brown -12 dB, violet +12 dB.
    struct Case
    {
        NoiseGenerator::Type type;
        double low;
        double expected;
    };
    const Case cases[] = {
        {NoiseGenerator::kWhite, 400.0, 0.0},
        {NoiseGenerator::kPink, 400.0, -6.0},
        {NoiseGenerator::kBrown, 400.0, -12.0},
        {NoiseGenerator::kViolet, 1000.0, 12.0},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> x = Render(c.type, 0.0f, 2048);
        EXPECT_NEAR(c.expected, SlopeDb(x, c.low, 4.0 * c.low), 2.0) << c.type;
    }
}

TEST(NoiseGenerator, EveryTypeStaysWithinPlusMinusOneEvenAfterALongTime)
{
    for (const auto type : {NoiseGenerator::kViolet, NoiseGenerator::kWhite, NoiseGenerator::kPink,
                            NoiseGenerator::kBrown, NoiseGenerator::kPinkBrown, NoiseGenerator::kBlend})
    {
        const std::vector<float> x = Render(type, 0.1f, 60 * 48000 / kBlock);
        float peak = 0.0f;
        for (const float v : x)
        {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LE(peak, 1.0f) << type;
        EXPECT_GT(peak, 0.01f) << type;
    }
}

TEST(NoiseGenerator, ColourBlendEndsAreTheSingleColours)
{
    const std::pair<float, NoiseGenerator::Type> ends[] = {{0.0f, NoiseGenerator::kBrown},
                                                           {0.25f, NoiseGenerator::kPink},
                                                           {0.5f, NoiseGenerator::kWhite},
                                                           {1.0f, NoiseGenerator::kViolet}};
    for (const auto& [colour, type] : ends)
    {
        const std::vector<float> blend = Render(NoiseGenerator::kBlend, colour, 50);
        const std::vector<float> single = Render(type, 0.0f, 50);
        for (size_t i = 0; i < blend.size(); ++i)
            ASSERT_NEAR(single[i], blend[i], 1e-6f) << colour << " " << i;
    }
}

TEST(NoiseGenerator, ColourInputMovesTheBlend)
{
    NoiseGenerator noise;
    noise.SetParameterMapped(NoiseGenerator::kNoiseType, NoiseGenerator::kBlend);
    noise.Prepare(kRate, kBlock);
    noise.SeedRandom(5);
    BlockRunner runner(noise, 1, 1, kBlock);
    runner.SetModulation(0, 0.5f);
    const std::vector<float> moved = runner.Render(50);
    EXPECT_EQ(Render(NoiseGenerator::kWhite, 0.0f, 50), moved);
}
