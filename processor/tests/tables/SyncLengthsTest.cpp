#include "tables/SyncLengths.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace
{

using namespace Orvanta::dsp;

std::vector<float> ToVector(std::span<const float> list)
{
    return {list.begin(), list.end()};
}

// Seconds of one entry at a tempo, whole notes being four beats.
double Seconds(float wholeNotes, double beatsPerMinute)
{
    return wholeNotes * 240.0 / beatsPerMinute;
}

TEST(SyncLengths, StraightListsHoldTheirPowersOfTwo)
{
    EXPECT_EQ((std::vector<float>{0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f}),
              ToVector(SyncDivisions));
    EXPECT_EQ((std::vector<float>{8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f}),
              ToVector(GeneratorSyncLengths));
    EXPECT_EQ((std::vector<float>{16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f}),
              ToVector(ModulatorSlotSyncLengths));
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f}), ToVector(TranceGateSyncLengths));
}

TEST(SyncLengths, TranceGateResetPeriodsStartAtZero)
{
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f}), ToVector(TranceGateResetPeriods));
}

TEST(SyncLengths, StepsSelectTheirLengthsAtATempo)
{
    // A generator's step 3 is one whole note: 2 s at 120 bpm; step 0 lasts 16 s.
    EXPECT_DOUBLE_EQ(2.0, Seconds(GeneratorSyncLengths[3], 120.0));
    EXPECT_DOUBLE_EQ(16.0, Seconds(GeneratorSyncLengths[0], 120.0));
    // The delays' step 5 is one whole note and step 0 a thirty-second.
    EXPECT_DOUBLE_EQ(2.0, Seconds(SyncDivisions[5], 120.0));
    EXPECT_DOUBLE_EQ(0.0625, Seconds(SyncDivisions[0], 120.0));
    // The straight lists run in opposite directions.
    EXPECT_EQ(SyncDivisions.front(), GeneratorSyncLengths.back());
    EXPECT_EQ(SyncDivisions.back(), GeneratorSyncLengths.front());
}

TEST(SyncLengths, DottedTripletListHoldsTheRoundedFractions)
{
    const std::vector<float> stored{8.0f,     6.0f,       5.3333335f,   4.0f,     3.0f,      2.6666667f,
                                    2.0f,     1.5f,       1.3333334f,   1.0f,     0.75f,     0.6666667f,
                                    0.5f,     0.375f,     0.33333334f,  0.25f,    0.1875f,   0.16666667f,
                                    0.125f,   0.09375f,   0.083333336f, 0.0625f,  0.046875f, 0.041666668f,
                                    0.03125f, 0.0234375f, 0.020833334f, 0.015625f};
    EXPECT_EQ(stored, ToVector(ExtendedSyncedDurations));

    // Strictly descending; step 9 is one whole note, step 27 a sixty-fourth.
    for (size_t i = 1; i < ExtendedSyncedDurations.size(); ++i)
        EXPECT_LT(ExtendedSyncedDurations[i], ExtendedSyncedDurations[i - 1]) << i;
    EXPECT_EQ(1.0f, ExtendedSyncedDurations[9]);
    EXPECT_EQ(1.0f / 64.0f, ExtendedSyncedDurations[27]);
}

} // namespace
