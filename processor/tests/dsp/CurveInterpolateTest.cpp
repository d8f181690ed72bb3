#include "dsp/CurveInterpolate.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::CurveInterpolate;
using Orvanta::dsp::CurveInterpolateIntegral;

TEST(CurveInterpolate, SpecialCurvaturesAndDegenerateSegments)
{
    EXPECT_EQ(3.0f, CurveInterpolate(1.0f, 2.0f, 1.0f, 4.0f, 7.0f, -3.0f)) << "x0 = x1: the mean";
    EXPECT_FLOAT_EQ(2.5f, CurveInterpolate(0.0f, 2.0f, 4.0f, 4.0f, 1.0f, 0.0f));
    EXPECT_EQ(2.0f, CurveInterpolate(0.0f, 2.0f, 4.0f, 4.0f, 3.0f, 1000.0f));
    EXPECT_EQ(4.0f, CurveInterpolate(0.0f, 2.0f, 4.0f, 4.0f, 1.0f, -1000.0f));
}

TEST(CurveInterpolate, BendsTowardTheEndEarlyForNegativeCurvatureAndStaysInRange)
{
    for (float k : {-8.0f, -1.0f, 1.0f, 8.0f})
    {
        EXPECT_NEAR(0.0f, CurveInterpolate(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, k), 1e-6f) << k;
        EXPECT_NEAR(1.0f, CurveInterpolate(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, k), 1e-6f) << k;
        const float middle = CurveInterpolate(0.0f, 0.0f, 1.0f, 1.0f, 0.5f, k);
        if (k < 0.0f)
            EXPECT_GT(middle, 0.5f) << k;
        else
            EXPECT_LT(middle, 0.5f) << k;
        // Beyond the segment the value is clamped to the end values.
        EXPECT_EQ(1.0f, CurveInterpolate(0.0f, 0.0f, 1.0f, 1.0f, 3.0f, k)) << k;
        EXPECT_EQ(0.0f, CurveInterpolate(0.0f, 0.0f, 1.0f, 1.0f, -3.0f, k)) << k;
    }
    // Falling segments and a reversed x axis.
    EXPECT_GT(CurveInterpolate(0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 4.0f), 0.5f);
    EXPECT_LT(CurveInterpolate(0.0f, 0.0f, -0.25f, -1.0f, -0.125f, -4.0f), -0.5f);
}

TEST(CurveInterpolate, IntegralDifferentiatesToTheCurve)
{
    const struct
    {
        float x0, y0, x1, y1, k;
    } segments[] = {{0.0f, 0.0f, 1.0f, 1.0f, -4.5f}, {0.2f, 0.5f, 0.7f, -0.3f, 2.5f},
                    {0.0f, 0.0f, -0.25f, -1.0f, -4.7f}, {-1.0f, 1.0f, 1.0f, 3.0f, 0.0f}};
    for (const auto& s : segments)
        for (int i = 1; i < 20; ++i)
        {
            const double x = s.x0 + (s.x1 - s.x0) * i / 20.0;
            const double h = 1e-6;
            const double slope = (CurveInterpolateIntegral(s.x0, s.y0, s.x1, s.y1, x + h, s.k) -
                                  CurveInterpolateIntegral(s.x0, s.y0, s.x1, s.y1, x - h, s.k)) /
                                 (2.0 * h);
            EXPECT_NEAR(CurveInterpolate(s.x0, s.y0, s.x1, s.y1, static_cast<float>(x), s.k), slope, 2e-6)
                << "k " << s.k << " at " << x;
        }
}
