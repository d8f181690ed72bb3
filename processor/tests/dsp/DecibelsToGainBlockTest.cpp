#include "dsp/DecibelsToGainBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

using Orvanta::dsp::DecibelsToGainBlock;

namespace
{

float Convert(float decibels)
{
    std::array<float, 4> block{decibels, 0.0f, 0.0f, 0.0f};
    DecibelsToGainBlock(1, block.data(), block.data());
    return block[0];
}

} // namespace

TEST(DecibelsToGainBlock, HitsTheKnownPoints)
{
    EXPECT_EQ(1.0f, Convert(0.0f));
    EXPECT_NEAR(0.5f, Convert(-6.0206f), 1e-6f);
    EXPECT_NEAR(10.0f, Convert(20.0f), 1e-5f);
    EXPECT_NEAR(0.001f, Convert(-60.0f), 1e-9f);
}

TEST(DecibelsToGainBlock, ClampsInsteadOfOverflowing)
{
    for (float decibels : {767.7f, 800.0f, 1e30f, INFINITY})
    {
        const float gain = Convert(decibels);
        EXPECT_TRUE(std::isfinite(gain)) << decibels;
        EXPECT_NEAR(2.4e38f, gain, 0.05e38f) << decibels;
    }
    EXPECT_EQ(0.0f, Convert(-800.0f));
    EXPECT_EQ(0.0f, Convert(-INFINITY));
    EXPECT_EQ(0.0f, Convert(std::numeric_limits<float>::quiet_NaN()));
}

TEST(DecibelsToGainBlock, ConvertsWholeGroupsOnlyInPlaceOrNot)
{
    std::vector<float> in = {0.0f, 20.0f, -20.0f, 40.0f, 6.0f, 6.0f, 6.0f, 6.0f, 99.0f};
    std::vector<float> out(in.size(), -1.0f);
    DecibelsToGainBlock(0, out.data(), in.data());
    EXPECT_EQ(-1.0f, out[0]) << "no group, nothing written";

    DecibelsToGainBlock(2, out.data(), in.data());
    EXPECT_NEAR(0.1f, out[2], 1e-6f);
    EXPECT_NEAR(100.0f, out[3], 1e-3f);
    EXPECT_EQ(-1.0f, out[8]) << "past the groups";

    std::vector<float> same = in;
    DecibelsToGainBlock(2, same.data(), same.data());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], same[i]) << i;
    EXPECT_EQ(99.0f, same[8]);
}

TEST(DecibelsToGainBlock, SweepReportsTheLargestErrorAgainstThePower)
{
    double worst = 0.0;
    double worstAt = 0.0;
    std::array<float, 4> block{};
    for (double decibels = -700.0; decibels <= 700.0; decibels += 0.01)
    {
        block[0] = static_cast<float>(decibels);
        DecibelsToGainBlock(1, block.data(), block.data());
        const double exact = std::pow(10.0, static_cast<float>(decibels) / 20.0);
        const double error = std::fabs(block[0] - exact) / exact;
        if (error > worst)
        {
            worst = error;
            worstAt = decibels;
        }
    }
    RecordProperty("MaxRelativeError", std::to_string(worst));
    RecordProperty("MaxRelativeErrorAt", std::to_string(worstAt));
    std::printf("DecibelsToGainBlock: largest relative error %.3g at %.2f dB\n", worst, worstAt);
    EXPECT_LT(worst, 1e-5);
}
