#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using Orvanta::dsp::FastTanh;

TEST(FastTanh, HitsTheKnownPoints)
{
    const struct
    {
        float x;
        float expected;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.7615942f}, {-1.0f, -0.7615942f}, {2.0f, 0.9640276f},
                 {-2.0f, -0.9640276f}, {100.0f, 0.99981f}, {-100.0f, -0.99981f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, FastTanh(c.x), 1e-5f) << c.x;
}

TEST(FastTanh, IsContinuousAtTheSeamsAndOdd)
{
    for (float seam : {1.0f, 2.0f, -1.0f, -2.0f})
    {
        const float below = std::nextafter(seam, -INFINITY);
        const float above = std::nextafter(seam, INFINITY);
        EXPECT_NEAR(FastTanh(below), FastTanh(seam), 1e-6f) << seam;
        EXPECT_NEAR(FastTanh(above), FastTanh(seam), 1e-6f) << seam;
    }
    for (float x = 0.0f; x < 50.0f; x += 0.01f)
        ASSERT_EQ(-FastTanh(x), FastTanh(-x)) << x;
}

TEST(FastTanh, StaysBelowOneAndHandlesNonFiniteInput)
{
    float previous = 0.0f;
    for (float x = 0.0f; x < 1000.0f; x = x * 1.01f + 0.001f)
    {
        const float y = FastTanh(x);
        ASSERT_LT(y, 1.0f) << x;
        ASSERT_GE(y, previous) << "rises monotonically, at " << x;
        previous = y;
    }
    for (float x = 1000.0f; x < 3e38f; x *= 10.0f)
        ASSERT_LE(FastTanh(x), 1.0f) << x;
    EXPECT_TRUE(std::isnan(FastTanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(1.0f, FastTanh(INFINITY));
    EXPECT_EQ(-1.0f, FastTanh(-INFINITY));
}

TEST(FastTanh, SweepReportsTheLargestErrorAgainstTanh)
{
    double worst = 0.0;
    double worstAt = 0.0;
    for (double x = -20.0; x <= 20.0; x += 1e-4)
    {
        const double error = std::fabs(FastTanh(static_cast<float>(x)) - std::tanh(x));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }
    RecordProperty("MaxAbsError", std::to_string(worst));
    RecordProperty("MaxAbsErrorAt", std::to_string(worstAt));
    std::printf("FastTanh: largest error %.3g at x = %.4f\n", worst, worstAt);
    EXPECT_LT(worst, 0.02);
}
