#include "effects/distortion/DistortionCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Orvanta::dsp;

TEST(DistortionCurves, MapTestInputsToTheirValues)
{
    const struct
    {
        uint32_t curve;
        float x;
        float expected;
    } cases[] = {
        {0, 1.0f, 0.9052952f},   {0, -1.0f, -0.9052952f}, {0, 0.0f, 0.0f},
        {1, 0.1f, 0.2f},         {1, 0.5f, 0.9166667f},   {1, -0.8f, -1.0f},
        {2, 0.25f, 0.5f},        {2, 0.8f, 1.0f},         {2, -0.8f, -1.0f},
        {3, 1.0f, 1.0f},         {3, -2.0f, -1.0f},       {3, 0.5f, 0.9079688f},
        {4, -1.5f, -0.5821325f}, {4, -0.25f, -1.0f},      {4, 0.05f, 0.27096572f},
        {4, 0.718663f, 1.0f},    {4, 2.0f, 0.9052924f},   {5, -0.7f, -1.0f},
        {5, -0.1f, -0.4f},       {5, 0.3f, 0.4f},         {5, 0.375f, 0.5f},
        {5, 0.7f, 1.0f},         {6, 0.05625f, 0.09375f}, {6, -0.5625f, -0.9375f},
        {6, 1.5f, 1.0f},         {7, 0.25f, 1.0f},        {7, 0.5f, 0.0f},
        {7, 0.125f, 0.5f},       {7, -0.25f, -1.0f},      {7, -0.5f, 0.0f},
        {7, -0.75f, -1.0f},      {8, 0.0f, 0.0f},         {8, 0.5f, 0.5f},
        {8, -0.99f, -1.0f},      {9, 0.125f, 0.25f},      {9, -0.25f, 0.0f},
        {9, 1.0f, 1.0f},         {10, 0.06552262f, 0.29668674f}, {10, -0.6f, -1.0f},
        {11, 0.15f, 0.25f},      {11, -0.3f, -0.475f},    {11, 0.6f, 1.0f},
        {12, 0.1f, 0.2f},        {12, -0.25f, -0.25f},    {12, 0.375f, 0.75f},
        {13, 0.0f, 0.0f},        {13, 0.25f, 1.0f},       {13, -0.25f, -1.0f},
        {13, 0.5f, 0.0f},        {13, 0.9f, -1.0f},       {13, -0.9f, 1.0f},
        {14, 0.0f, 0.0f},        {14, 0.125f, 0.70710678f}, {14, 0.25f, 1.0f},
        {14, -0.375f, -0.70710678f}, {14, 0.9f, -1.0f},   {14, -10.0f, 1.0f},
        {15, 0.0f, 0.0f},        {15, 0.125f, 0.5f},      {15, 0.25f, -1.0f},
        {15, -0.125f, -0.5f},    {15, 0.3f, -0.8f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, ShapeSample(c.x, c.curve), 2e-6f) << "curve " << c.curve << " at " << c.x;
    EXPECT_EQ(0.3f, ShapeSample(0.3f, 16)) << "no such curve: unshaped";
}

TEST(DistortionCurves, StaircaseOutputsOnlySixteenthsThenFullScale)
{
    int previousLevel = 0;
    for (float x = 0.0f; x < 2.0f; x += 1e-4f)
    {
        const float y = ShapeSample(x, 8);
        const float level = y * 16.0f;
        ASSERT_EQ(std::round(level), level) << x;
        ASSERT_GE(level, previousLevel) << x;
        ASSERT_TRUE(level <= 15.0f || y == 1.0f) << x;
        ASSERT_EQ(-y, ShapeSample(-x, 8)) << x;
        previousLevel = static_cast<int>(level);
    }
    EXPECT_EQ(16, previousLevel);
}

TEST(DistortionCurves, FoldingCurvesTurnOverBeyondThreeQuarters)
{
    for (uint32_t curve : {13u, 14u})
        for (float x = 0.7501f; x < 100.0f; x *= 1.1f)
        {
            ASSERT_EQ(-1.0f, ShapeSample(x, curve)) << curve << " at " << x;
            ASSERT_EQ(1.0f, ShapeSample(-x, curve)) << curve << " at " << -x;
        }
}

TEST(DistortionCurves, AntiderivativesAreContinuousAndDifferentiateToTheCurves)
{
    for (uint32_t curve = 0; curve < kDistortionCurveCount; ++curve)
    {
        const double h = 1e-6;
        for (double x = -3.0; x <= 3.0; x += 0.00173)
        {
            const double left = ShapeAntiderivativeExact(x - h, curve);
            const double right = ShapeAntiderivativeExact(x + h, curve);
            ASSERT_LT(std::fabs(right - left), 2.0 * h * 1.25 + 1e-12) << "jump in curve " << curve << " at " << x;
            // Away from the curve's own jumps the slope is the curve.
            const float f = ShapeSample(static_cast<float>(x), curve);
            if (std::fabs(ShapeSample(static_cast<float>(x - 1e-5), curve) - f) < 1e-3f &&
                std::fabs(ShapeSample(static_cast<float>(x + 1e-5), curve) - f) < 1e-3f)
            {
                ASSERT_NEAR(f, (right - left) / (2.0 * h), 2e-5) << "curve " << curve << " at " << x;
            }
        }
    }
    EXPECT_EQ(0.0f, ShapeAntiderivative(0.5f, 16));
}

TEST(DistortionCurves, AntiderivativesJoinTheirOuterPiecesWithTheKnownConstants)
{
    // Differences only: the constants are free, the joins are not.
    const auto difference = [](uint32_t curve, double a, double b) {
        return ShapeAntiderivativeExact(b, curve) - ShapeAntiderivativeExact(a, curve);
    };
    // F3 = a + 0.0126477 for a >= 1, against the inner segment's own integral at 0 (1/k / expm1 k).
    const double k3 = -4.5781655;
    EXPECT_NEAR(1.5 + 0.0126477 - 1.0 / k3 / std::expm1(k3), difference(3, 0.0, 1.5), 1e-6);
    // F4 = 0.11944218 - 0.5821325 x below -1, with F4(0) = 0.
    EXPECT_NEAR(0.11944218 - 0.5821325 * -2.0, difference(4, 0.0, -2.0), 1e-6);
    // F8 = a - 0.50185543 from 2a >= 1.9411764 on, with F8(0) = 0.
    EXPECT_NEAR(1.2 - 0.50185543, difference(8, 0.0, 1.2), 1e-6);
    // Closed forms.
    EXPECT_NEAR(1.1982394 * (2.0 - 0.32358977 * std::log(1.0 + 3.0903327 * 2.0)), difference(0, 0.0, -2.0), 1e-6);
    EXPECT_NEAR(-std::cos(2.0 * std::numbers::pi * 0.3) / (2.0 * std::numbers::pi) + 1.0 / (2.0 * std::numbers::pi),
                difference(14, 0.0, 0.3), 1e-5);
    // The periodic curves gain the same amount over every period.
    EXPECT_NEAR(difference(7, 0.0, 0.5) * 200.0, difference(7, 0.0, 100.0), 1e-9);
    EXPECT_NEAR(difference(7, -0.5, 0.0) * 200.0, difference(7, -100.0, 0.0), 1e-9);
    EXPECT_NEAR(0.0, difference(15, 0.0, 0.5), 1e-12);
    EXPECT_NEAR(difference(15, 0.1, 0.2), difference(15, 1000.1, 1000.2), 1e-9);
}

TEST(DistortionCurves, AntialiasedShapingAveragesTheCurveBetweenSamples)
{
    for (uint32_t curve = 0; curve < kDistortionCurveCount; ++curve)
    {
        // A constant input: the midpoint rule gives f of the input.
        float samples[8];
        std::fill(std::begin(samples), std::end(samples), 0.3f);
        float last = 0.3f;
        float lastF = ShapeAntiderivative(0.3f, curve);
        ShapeBlockAntialiased(samples, 8, curve, last, lastF);
        for (float y : samples)
            ASSERT_EQ(ShapeSample(0.3f, curve), y) << curve;

        // A slow ramp: close to f along the way (the staircase jumps inside it).
        if (curve == 8)
            continue;
        float ramp[64];
        for (int i = 0; i < 64; ++i)
            ramp[i] = 0.3f + 0.001f * static_cast<float>(i);
        last = 0.3f - 0.001f;
        lastF = ShapeAntiderivative(last, curve);
        float expected[64];
        for (int i = 0; i < 64; ++i)
            expected[i] = ShapeSample(ramp[i] - 0.0005f, curve);
        ShapeBlockAntialiased(ramp, 64, curve, last, lastF);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(expected[i], ramp[i], 0.01f) << "curve " << curve << " sample " << i;
    }
}

TEST(DistortionCurves, AntialiasedFoldHoldsItsInputsInsideTheTabledRange)
{
    float samples[4] = {200.0f, 200.0f, -300.0f, -300.0f};
    float last = 0.0f;
    float lastF = 0.0f;
    ShapeBlockAntialiased(samples, 4, 7, last, lastF);
    EXPECT_EQ(ShapeSample(124.75f, 7), samples[1]);
    EXPECT_EQ(ShapeSample(-124.75f, 7), samples[3]);
    EXPECT_EQ(-124.75f, last);
    EXPECT_NE(ShapeSample(200.0f, 7), samples[1]) << "unclamped the fold would differ";
}
