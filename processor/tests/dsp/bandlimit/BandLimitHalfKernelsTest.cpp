#include "dsp/bandlimit/BandLimitHalfKernels.h"
#include "dsp/bandlimit/BandLimitResponse.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BandLimitTest;
using Orvanta::dsp::BandLimitHalfKernels;
using Orvanta::dsp::BandLimitKernelLengths;
using Orvanta::dsp::kBandLimitLevelCount;

namespace
{

double Cutoff(size_t level)
{
    return std::ldexp(1.0, -static_cast<int>(level) - 1);
}

struct LevelResponse
{
    double gainAtZero; // 0: only "1 within the pass-band deviation" is required
    double passDeviation;
    double stopPeak;
};

// Gain at 0, largest pass-band deviation and stop-band peak of each level.
constexpr LevelResponse kResponses[kBandLimitLevelCount] = {
    {0.999539, 0.000461, 4.63e-6},
    {0.999168, 0.000832, 8.33e-6},
    {1.000958, 0.000958, 9.59e-6},
    {1.002430, 0.002430, 2.43e-5},
    {1.004409, 0.004410, 4.41e-5},
    {0.0, 0.0034, 7.943e-5}, // -82 dB
    {0.0, 0.0013, 4.467e-5}, // -87 dB
    {0.0, 0.0046, 3.162e-4}, // -70 dB
};

} // namespace

TEST(BandLimitHalfKernels, ListSizesEqualTheLengths)
{
    for (size_t level = 0; level < kBandLimitLevelCount; ++level)
        EXPECT_EQ(BandLimitHalfKernels[level].size(), size_t(BandLimitKernelLengths[level])) << level;
}

TEST(BandLimitHalfKernels, EquirippleLevelsHoldTheirDesignedValues)
{
    struct Entries
    {
        float first[4];
        float last;
    };
    const Entries expected[] = {
        {{0.491775692f, 0.317773312f, 0.00818022434f, -0.104502715f}, -4.44833e-05f},
        {{0.245629221f, 0.22188741f, 0.158866152f, 0.0778010413f}, 9.73251e-06f},
        {{0.122775048f, 0.119742431f, 0.110914759f, 0.0970738754f}, -9.63906e-06f},
        {{0.0612522997f, 0.0608734339f, 0.0597453117f, 0.0578931309f}, -3.44089e-06f},
        {{0.030577546f, 0.0305303317f, 0.0303889532f, 0.0301541984f}, -2.42635e-05f},
    };
    for (size_t level = 0; level < std::size(expected); ++level)
    {
        const auto half = BandLimitHalfKernels[level];
        for (size_t j = 0; j < 4; ++j)
            EXPECT_EQ(half[j], expected[level].first[j]) << "level " << level << " entry " << j;
        EXPECT_NEAR(half.back(), expected[level].last, 5e-6 * std::abs(expected[level].last)) << "level " << level;
    }
}

TEST(BandLimitHalfKernels, CentreTapIsTheLargest)
{
    for (size_t level = 0; level < kBandLimitLevelCount; ++level)
    {
        const auto half = BandLimitHalfKernels[level];
        for (size_t j = 1; j < half.size(); ++j)
            ASSERT_GT(half[0], std::abs(half[j])) << "level " << level << " entry " << j;
    }
}

TEST(BandLimitHalfKernels, ResponsesStayWithinTheirBands)
{
    for (size_t level = 0; level < kBandLimitLevelCount; ++level)
    {
        const auto half = BandLimitHalfKernels[level];
        const LevelResponse& bound = kResponses[level];
        const double c = Cutoff(level);
        const double passDeviation = LargestDeviation(half, 0.0, 0.9 * c, 1.0);
        const double stopPeak = LargestDeviation(half, 1.1 * c, 1.0, 0.0);
        const double gain = GainAtZero(half);

        // The listed figures are rounded to three digits.
        EXPECT_LE(passDeviation, bound.passDeviation * 1.002) << "level " << level;
        EXPECT_LE(stopPeak, bound.stopPeak * 1.002) << "level " << level;
        if (bound.gainAtZero != 0.0)
        {
            EXPECT_NEAR(gain, bound.gainAtZero, 1e-6) << "level " << level;
            // Equiripple: the deviations reach their bounds, weighted 100 : 1.
            EXPECT_GT(passDeviation, bound.passDeviation * 0.998) << "level " << level;
            EXPECT_NEAR(stopPeak * 100.0, passDeviation, 0.03 * passDeviation) << "level " << level;
        }
        else
        {
            EXPECT_NEAR(gain, 1.0, bound.passDeviation) << "level " << level;
        }
    }
}

TEST(BandLimitHalfKernels, GainFallsToOneHalfJustBelowTheCutoff)
{
    for (size_t level = 0; level < 5; ++level)
    {
        const auto half = BandLimitHalfKernels[level];
        const double c = Cutoff(level);
        double low = 0.9 * c, high = 1.1 * c;
        for (int i = 0; i < 50; ++i)
        {
            const double middle = 0.5 * (low + high);
            (Amplitude(half, middle) > 0.5 ? low : high) = middle;
        }
        // 0.977 c to 0.983 c, to three digits.
        EXPECT_GT(low / c, 0.9765) << "level " << level;
        EXPECT_LT(low / c, 0.9835) << "level " << level;
    }
}
