#include "tables/GeneratorTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

using Orvanta::dsp::RandomAndHoldDistanceMapping;

TEST(RandomAndHoldDistance, MapsTravelOntoItsUnevenScale)
{
    struct Case
    {
        float travel;
        float distance;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.05f, 0.01f}, Case{0.45f, 0.7f}, Case{0.5f, 1.0f}, Case{0.95f, 1.64f},
                          Case{1.0f, 2.0f}})
        EXPECT_NEAR(c.distance, RandomAndHoldDistanceMapping.Map(c.travel), 1e-5f) << c.travel;
    EXPECT_EQ(2.0f, RandomAndHoldDistanceMapping.Map(1.0f));
}

TEST(RandomAndHoldDistance, UnmapsValuesBackToTravel)
{
    EXPECT_NEAR(0.4f, RandomAndHoldDistanceMapping.Unmap(0.4f), 1e-6f);
    EXPECT_NEAR(0.75f, RandomAndHoldDistanceMapping.Unmap(1.14f), 1e-4f);
    EXPECT_EQ(0.0f, RandomAndHoldDistanceMapping.Unmap(0.0f));
    EXPECT_EQ(0.0f, RandomAndHoldDistanceMapping.Unmap(-1.0f));
}

TEST(RandomAndHoldDistance, RangesFromZeroToTwo)
{
    EXPECT_EQ(0.0f, RandomAndHoldDistanceMapping.GetFirstValue());
    EXPECT_EQ(2.0f, RandomAndHoldDistanceMapping.GetLastValue());
    EXPECT_EQ(11u, Orvanta::dsp::RandomAndHoldDistancePoints.size());
    EXPECT_EQ(0.0199999996f, Orvanta::dsp::RandomAndHoldDistancePoints[1]);
    EXPECT_EQ(1.15999997f, Orvanta::dsp::RandomAndHoldDistancePoints[8]);
}

TEST(GeneratorPhaseLimit, IsTheLargestFloatBelowOne)
{
    EXPECT_EQ(0x3F7FFFFFu, std::bit_cast<uint32_t>(Orvanta::dsp::GeneratorPhaseLimit));
    EXPECT_EQ(std::nextafter(1.0f, 0.0f), Orvanta::dsp::GeneratorPhaseLimit);
    EXPECT_LT(Orvanta::dsp::GeneratorPhaseLimit, 1.0f);
}

} // namespace
