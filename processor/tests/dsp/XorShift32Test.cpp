#include "dsp/XorShift32.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using Orvanta::dsp::XorShift32;

TEST(XorShift32, StepsWithShifts13_17_5)
{
    XorShift32 random(1);
    EXPECT_EQ(270369u, random.Next());
    EXPECT_EQ(67634689u, random.Next());
    XorShift32 again(1);
    again.Next();
    EXPECT_FLOAT_EQ(67634689.0f * 2.3283064e-10f, again.NextUnit());
}

TEST(XorShift32, ZeroSeedIsReplacedSoTheSequenceNeverSticks)
{
    XorShift32 random(0);
    EXPECT_NE(0u, random.GetState());
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(0u, random.Next());
}

TEST(XorShift32, InstancesBuiltBackToBackGetDifferentSeeds)
{
    std::set<uint32_t> seeds;
    std::vector<XorShift32> generators(2000);
    for (const XorShift32& generator : generators)
    {
        ASSERT_NE(0u, generator.GetState());
        seeds.insert(generator.GetState());
    }
    EXPECT_EQ(generators.size(), seeds.size());
}
