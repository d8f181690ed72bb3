#include "dsp/ExpDouble.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using Orvanta::dsp::ExpDouble;

TEST(ExpDouble, StaysWithinTwoUlpOfTheLibraryAcrossItsRange)
{
    double worst = 0.0;
    // A fine sweep where the curves use it, a coarse one over the whole range.
    for (double x = -20.0; x <= 20.0; x += 0.000731)
        worst = std::max(worst, std::fabs(ExpDouble(x) / std::exp(x) - 1.0));
    for (double x = -700.0; x <= 700.0; x += 0.0137)
        worst = std::max(worst, std::fabs(ExpDouble(x) / std::exp(x) - 1.0));
    EXPECT_LE(worst, 2.0 * DBL_EPSILON);
    EXPECT_EQ(1.0, ExpDouble(0.0));
}

TEST(ExpDouble, NonFiniteAndFarArgumentsFollowTheLibrary)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(ExpDouble(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(kInfinity, ExpDouble(kInfinity));
    EXPECT_EQ(0.0, ExpDouble(-kInfinity));
    EXPECT_EQ(std::exp(705.0), ExpDouble(705.0));
    EXPECT_EQ(std::exp(-745.0), ExpDouble(-745.0));
}
