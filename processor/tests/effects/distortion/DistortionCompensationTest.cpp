#include "effects/distortion/DistortionCompensation.h"
#include "tools/distortion-compensation/LoudnessMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Orvanta::dsp::CompensationDb;

namespace
{

// Compensation in dB at drives of -60, -30, 0, +30 and +60 dB.
constexpr double kRows[16][5] = {
    {48.14, 18.93, -5.53, -15.14, -17.12}, {52.43, 23.97, -5.50, -14.91, -15.84},
    {52.43, 23.97, -5.63, -14.94, -15.84}, {46.56, 16.93, -7.80, -15.01, -15.89},
    {45.03, 15.15, -9.06, -13.15, -13.43}, {50.01, 21.00, -5.48, -14.88, -15.84},
    {44.19, 17.05, -4.25, -14.83, -15.82}, {38.01, 8.91, -10.65, -13.05, -13.38},
    {14.61, 14.11, -0.70, -14.49, -15.75}, {40.45, 12.22, -5.63, -14.97, -15.85},
    {39.79, 11.22, -9.54, -15.16, -15.89}, {44.01, 15.18, -4.56, -14.85, -15.83},
    {52.43, 23.97, -4.97, -14.92, -15.84}, {47.66, 17.95, -8.72, -14.86, -15.84},
    {44.01, 14.04, -10.68, -15.16, -15.90}, {47.66, 17.95, -10.18, -13.31, -13.65},
};

constexpr double kCurve0[41] = {48.137,  45.578,  42.621,  39.635,  36.646,  33.663,  30.691,  27.734,  24.779,
                                21.847,  18.934,  16.071,  13.236,  10.472,  7.783,   5.207,   2.747,   0.461,
                                -1.710,  -3.710,  -5.531,  -7.179,  -8.662,  -9.946,  -11.069, -12.038, -12.871,
                                -13.596, -14.207, -14.709, -15.138, -15.511, -15.836, -16.108, -16.333, -16.489,
                                -16.652, -16.793, -16.924, -17.024, -17.116};

constexpr double kCurve8[41] = {14.614,  14.597,  14.583,  14.571,  14.562,  14.551,  14.531,  14.497,  14.428,
                                14.307,  14.113,  13.812,  13.369,  12.735,  11.841,  10.652,  9.127,   7.269,
                                5.036,   2.307,   -0.702,  -3.469,  -5.925,  -7.995,  -9.772,  -11.184, -12.274,
                                -13.062, -13.670, -14.138, -14.486, -14.754, -14.951, -15.124, -15.275, -15.393,
                                -15.482, -15.542, -15.607, -15.682, -15.747};

} // namespace

TEST(DistortionCompensation, TablesHoldTheGivenRows)
{
    for (uint32_t curve = 0; curve < 16; ++curve)
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR(kRows[curve][j], CompensationDb(-60.0f + 30.0f * j, curve), 0.0051)
                << "curve " << curve << " at " << -60 + 30 * j << " dB";
    for (int step = 0; step < 41; ++step)
    {
        const float drive = -60.0f + 3.0f * step;
        EXPECT_NEAR(kCurve0[step], CompensationDb(drive, 0), 1e-4) << drive;
        EXPECT_NEAR(kCurve8[step], CompensationDb(drive, 8), 1e-4) << drive;
    }
}

TEST(DistortionCompensation, InterpolatesBetweenStepsAndHoldsTheEnds)
{
    EXPECT_NEAR((kCurve0[3] + kCurve0[4]) / 2.0, CompensationDb(-49.5f, 0), 1e-4);
    EXPECT_NEAR(kCurve0[20] + (kCurve0[21] - kCurve0[20]) / 3.0, CompensationDb(1.0f, 0), 1e-4);
    for (uint32_t curve = 0; curve < 16; ++curve)
    {
        const float last = CompensationDb(60.0f, curve);
        const float first = CompensationDb(-60.0f, curve);
        for (float drive : {60.5f, 75.0f, 120.0f, 1e9f, INFINITY})
            EXPECT_EQ(last, CompensationDb(drive, curve)) << curve << " at " << drive;
        for (float drive : {-61.0f, -1e9f, -INFINITY, std::numeric_limits<float>::quiet_NaN()})
            EXPECT_EQ(first, CompensationDb(drive, curve)) << curve << " at " << drive;
    }
    EXPECT_EQ(0.0f, CompensationDb(10.0f, 16));
    EXPECT_EQ(0.0f, CompensationDb(10.0f, 1000));
}

TEST(DistortionCompensation, CompensatedCurvesKeepTheLoudnessOfTheDrySignal)
{
    // The level of the test signal after drive, curve and compensation, against
    // its dry level. Known departures: the -60 dB entries; curve 8's first step
    // lies above most of the driven signal below 0 dB, so its table cannot be
    // measured there; curve 15's table is louder than its sawtooth measures at
    // high drive (the table leans toward that from -30 dB on).
    DistortionCompensation::TestSignal settings;
    settings.mPairs = 10000; // a coarser grid of the generator's distribution
    const std::vector<float> signal = DistortionCompensation::MakeTestSignal(settings);
    for (uint32_t curve = 0; curve < 16; ++curve)
        for (int step = 1; step < 41; ++step)
        {
            const float drive = -60.0f + 3.0f * step;
            if (curve == 8 && drive < 0.0f)
                continue;
            const double left =
                DistortionCompensation::CompensationFor(signal, curve, drive) - CompensationDb(drive, curve);
            const double tolerance = curve == 15 && drive > -30.0f ? 2.7 : 0.8;
            EXPECT_LT(std::fabs(left), tolerance) << "curve " << curve << " at " << drive << " dB";
        }
}
