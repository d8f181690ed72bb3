#include "product/DustlineProcessorTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>

namespace
{

namespace P = Orvanta::Processor;

// Magnitude of harmonic k of one cycle, as a sine amplitude.
float Harmonic(const P::ShapeTable& table, uint32_t k)
{
    std::complex<double> sum;
    for (uint32_t i = 0; i < table.size(); ++i)
        sum += static_cast<double>(table[i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * k * static_cast<double>(i) / table.size());
    return static_cast<float>(2.0 * std::abs(sum) / table.size());
}

TEST(DustlineProcessorTablesTest, SpreadTablesCoverEveryCopyOfTheirCloner)
{
    for (const P::SpreadTable& table : P::SpreadTables())
    {
        const std::string cloner = table.mCloner;
        const size_t copies = cloner == "Drive" || cloner == "GlobalVCF" ? 17 : 16;
        EXPECT_EQ(table.mValues.size(), copies) << cloner << " " << table.mTarget;
        for (const float value : table.mValues)
            EXPECT_TRUE(value >= -1.0f && value <= 1.0f) << cloner;
    }
}

TEST(DustlineProcessorTablesTest, PhaseTablesMapOneCycleOntoItself)
{
    const auto& tables = P::PhaseShapeTables();
    for (size_t k = 0; k < tables.size(); ++k)
        for (const float value : tables[k])
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << k;
    // The soft S-curve and the knee are point-symmetric about the middle.
    for (size_t k : {0u, 1u})
    {
        EXPECT_NEAR(tables[k][1024], 0.5f, 0.01f) << k;
        for (uint32_t i = 1; i < 1024; ++i)
            ASSERT_NEAR(tables[k][i] + tables[k][2047 - i + (k == 0 ? 1 : 0)], 1.0f, 1e-6f) << k << " " << i;
    }
    // The third rises fast to a half in the first sixteenth, then slowly.
    EXPECT_FLOAT_EQ(tables[2][128], 0.5f);
    EXPECT_NEAR(tables[2][2047], 1.0f, 1e-3f);
    // The fourth peaks at 1/32, is back at 0 at the middle and rises to 1.
    EXPECT_FLOAT_EQ(tables[3][64], 0.5f);
    EXPECT_NEAR(tables[3][1023], 0.0f, 2e-3f);
    EXPECT_NEAR(tables[3][2047], 1.0f, 2e-3f);
}

TEST(DustlineProcessorTablesTest, ContinuousPhaseTablesNeverJump)
{
    const auto& tables = P::ContinuousPhaseShapeTables();
    for (size_t k = 0; k < tables.size(); ++k)
        for (uint32_t i = 1; i <= P::kShapeTableLength; ++i)
            ASSERT_LE(std::fabs(tables[k][i] - tables[k][i - 1]), 0.5f) << k << " " << i;
    // A rising cycle closes one unit up, the stepped saw after its eight wraps.
    EXPECT_FLOAT_EQ(tables[0][P::kShapeTableLength], 1.0f);
    EXPECT_FLOAT_EQ(tables[4][P::kShapeTableLength], 1.0f);
    EXPECT_FLOAT_EQ(tables[5][P::kShapeTableLength], 8.0f);
    EXPECT_NEAR(tables[5][2047], 8.0f, 0.01f);
}

TEST(DustlineProcessorTablesTest, WaveformsHaveTheirHarmonics)
{
    const auto& waves = P::WaveformTables();
    EXPECT_NEAR(Harmonic(waves[0], 1), 1.0f, 1e-4f);
    EXPECT_NEAR(Harmonic(waves[0], 2), 0.0f, 1e-4f);
    // The triangle: odd harmonics falling with 1/k^2.
    EXPECT_FLOAT_EQ(waves[1][512], 1.0f);
    EXPECT_FLOAT_EQ(waves[1][1536], -1.0f);
    EXPECT_NEAR(Harmonic(waves[1], 1), 8.0f / (std::numbers::pi_v<float> * std::numbers::pi_v<float>), 1e-3f);
    EXPECT_NEAR(Harmonic(waves[1], 2), 0.0f, 1e-4f);
    EXPECT_NEAR(Harmonic(waves[2], 1), 0.81f, 1e-4f);
    EXPECT_NEAR(Harmonic(waves[2], 2), 0.0f, 1e-4f);
    EXPECT_NEAR(Harmonic(waves[2], 3), 0.405f, 1e-4f);
    EXPECT_NEAR(Harmonic(waves[2], 4), 0.2025f, 1e-4f);
}

TEST(DustlineProcessorTablesTest, TapeModeRowsAreNormalizedValues)
{
    for (const auto& row : P::kTapeModeValues)
        for (const float value : row)
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
    EXPECT_EQ(P::kTapeModeTargets.front(), 9359u);
    EXPECT_EQ(P::kTapeModeTargets.back(), 13823u);
    // The range targets follow in id order.
    for (uint32_t t = 6; t < P::kTapeModeTargetCount; ++t)
        EXPECT_EQ(P::kTapeModeTargets[t], P::kTapeModeTargets[t - 1] + 1);
}

} // namespace
