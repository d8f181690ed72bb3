#include "tables/OscillatorTables.h"

#include <gtest/gtest.h>

namespace
{

using Orvanta::dsp::ModOscRatios;

TEST(ModOscRatios, RunFromTwoOctavesDownToFortyEightTimes)
{
    ASSERT_EQ(50u, ModOscRatios.size());
    EXPECT_EQ(0.25f, ModOscRatios[0]);
    EXPECT_EQ(0.5f, ModOscRatios[1]);
    EXPECT_EQ(1.0f, ModOscRatios[2]);
    EXPECT_EQ(48.0f, ModOscRatios[49]);
    // From step 2 on, the whole numbers in rising order.
    for (size_t i = 2; i < ModOscRatios.size(); ++i)
        EXPECT_EQ(static_cast<float>(i - 1), ModOscRatios[i]) << i;
}

} // namespace
