#include "effects/filter/SoftSaturate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using Orvanta::dsp::SoftSaturate;
using Orvanta::simd::native_float4;

TEST(SoftSaturate, FourLanesGiveTheSingleValueCurveInEveryPiece)
{
    // Lanes mixing the pieces (up to 1, up to 2, beyond) and lanes all in the inner piece.
    const std::array<native_float4, 7> inputs{{
        {0.0f, 0.25f, -0.5f, 1.0f},
        {-1.0f, 1.0001f, -1.5f, 2.0f},
        {-2.0f, 2.5f, -40.0f, 1e6f},
        {0.999f, -0.001f, 1e-30f, -0.75f},
        {3.0f, 0.5f, -0.5f, 0.1f},
        {-1.4908422f, 1.5091578f, 0.2f, -0.2f},
        {-0.0f, 0.0f, 0.5f, -1.0f},
    }};
    for (const native_float4& x : inputs)
    {
        const native_float4 y = SoftSaturate(x);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(SoftSaturate(x[lane]), y[lane]) << x[lane];
    }
    EXPECT_NEAR(SoftSaturate(1e6f), 1.0f, 1e-5f);
    EXPECT_NEAR(SoftSaturate(-1e6f), -1.0f, 1e-5f);
}
