#include "dsp/FastExp.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::FastExp;

TEST(FastExp, ExactAtZeroAndCloseToExpElsewhere)
{
    EXPECT_EQ(1.0f, FastExp(0.0f));
    EXPECT_FLOAT_EQ(2.7182922f, FastExp(1.0f));
    for (float x = -20.0f; x <= 20.0f; x += 0.37f)
        EXPECT_NEAR(1.0, FastExp(x) / std::exp(static_cast<double>(x)), 1e-4) << x;
}

TEST(FastExp, VeryNegativeInputsGiveTheSmallestNormalNotZero)
{
    const float tiny = FastExp(-200.0f);
    EXPECT_GT(tiny, 0.0f);
    EXPECT_NEAR(1.18e-38, tiny, 0.01e-38);
    EXPECT_TRUE(std::isnan(FastExp(NAN)));
}
