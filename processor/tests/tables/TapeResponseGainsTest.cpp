#include "tables/TapeResponseGains.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

TEST(TapeResponseGains, FourEqualLanesOfTheNearestFloatToTheirLevel)
{
    struct Case
    {
        const std::array<float, 4>& gain;
        uint32_t bits;
        double levelDb;
    };
    for (const Case& c : {Case{Orvanta::dsp::TapeResponseToneOnGain, 0x3ECBD4B4u, -8.0},
                          Case{Orvanta::dsp::TapeResponseToneOffGain, 0x400F4735u, 7.0}})
    {
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c.gain.data()) % 16);
        for (float lane : c.gain)
            EXPECT_EQ(c.bits, std::bit_cast<uint32_t>(lane));
        EXPECT_NEAR(c.levelDb, 20.0 * std::log10(c.gain[0]), 1e-6);
        EXPECT_EQ(static_cast<float>(std::pow(10.0, c.levelDb / 20.0)), c.gain[0]);
    }
}

} // namespace
