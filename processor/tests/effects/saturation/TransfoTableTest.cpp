#include "effects/saturation/TransfoPreCompute.h"
#include "effects/saturation/TransfoTable.h"
#include "effects/saturation/TransfoTestFiles.h"
#include "basictools/Resources.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using Orvanta::dsp::TransfoPreCompute;
using Orvanta::dsp::TransfoTable;
using ProcessorTest::ScratchFolder;

namespace
{

// A 4 x 4 grid (0, 1, 2, 3 on both axes), one segment per axis; cell (i, j)
// holds the constant 10 i + j, and cell (0, 0) the patch u^2 v.
std::vector<float> SmallTable()
{
    std::vector<float> v = {4, 4, 1, 1};
    v.insert(v.end(), {4, 0, 1, 2, 3, 1, 0}); // X segment: K, knots, G, L
    v.insert(v.end(), {4, 0, 1, 2, 3, 1, 0}); // Y segment
    v.insert(v.end(), {0, 3, 0, 3});          // boundaries
    v.insert(v.end(), {0, 1, 2, 3, 0, 1, 2, 3});
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float cell[16] = {};
            cell[0] = static_cast<float>(10 * i + j);
            if (i == 0 && j == 0)
                cell[4 * 2 + 1] = 1.0f;
            v.insert(v.end(), cell, cell + 16);
        }
    }
    return v;
}

constexpr size_t kSmallHeaderAndSegments = 4 + 7 + 7;

TransfoTable LoadShipped(const char* name)
{
    TransfoTable table;
    EXPECT_TRUE(table.Load((ProcessorTest::SourceResources() / "tables" / name).string())) << name;
    return table;
}

} // namespace

TEST(TransfoTable, EvaluatesTheCellThatAClampedValueFallsIn)
{
    ScratchFolder folder;
    TransfoTable table;
    ASSERT_TRUE(table.Load(folder.Write("small", SmallTable())));
    // Coefficient 4 p + q multiplies u^p v^q.
    EXPECT_FLOAT_EQ(0.0625f, table.Evaluate(0.5f, 0.25f));
    // On a grid value: the cell that starts there; just below it within the
    // tolerance: rounded up to it.
    EXPECT_FLOAT_EQ(10.0f + 2.0f, table.Evaluate(1.0f, 2.0f));
    EXPECT_FLOAT_EQ(10.0f + 2.0f, table.Evaluate(std::nextafter(1.0f, 0.0f), 2.0f));
    EXPECT_FLOAT_EQ(2.0f, table.Evaluate(0.999f, 2.0f));
    // Above the second-to-last grid value: the last usable cell at u = 0.
    EXPECT_FLOAT_EQ(20.0f + 1.0f, table.Evaluate(7.0f, 1.5f));
    EXPECT_FLOAT_EQ(10.0f, table.Evaluate(1.5f, -3.0f));
    EXPECT_FLOAT_EQ(0.0f, table.Evaluate(std::numeric_limits<float>::quiet_NaN(), 0.0f));
}

TEST(TransfoTable, ExtraValuesAfterTheCoefficientsAreIgnored)
{
    ScratchFolder folder;
    std::vector<float> values = SmallTable();
    values.insert(values.end(), {1.0f, 2.0f, 3.0f});
    TransfoTable table;
    EXPECT_TRUE(table.Load(folder.Write("longer", values, 2)));
    EXPECT_FLOAT_EQ(12.0f, table.Evaluate(1.0f, 2.0f));
}

TEST(TransfoTable, TruncatedOrCorruptFilesAreRefusedWithAnError)
{
    ProcessorTest::LogCapture log;
    ScratchFolder folder;
    const std::vector<float> good = SmallTable();
    std::vector<std::vector<float>> bad;
    for (size_t length : {size_t{0}, size_t{3}, size_t{4}, size_t{9}, kSmallHeaderAndSegments + 5,
                          kSmallHeaderAndSegments + 20, good.size() - 16, good.size() - 1})
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    auto corrupt = [&good](size_t index, float value) {
        std::vector<float> v = good;
        v[index] = value;
        return v;
    };
    bad.push_back(corrupt(0, 1.0f));                                       // one X value
    bad.push_back(corrupt(0, 1e30f));                                      // absurd count
    bad.push_back(corrupt(4, 1.0f));                                       // one knot
    bad.push_back(corrupt(9, 0.0f));                                       // no points per unit
    bad.push_back(corrupt(10, 99.0f));                                     // first index past the grid
    bad.push_back(corrupt(kSmallHeaderAndSegments + 4 + 2, 0.5f));         // X grid not ascending
    bad.push_back(corrupt(good.size() - 3, std::nanf("")));                // a coefficient
    for (size_t k = 0; k < bad.size(); ++k)
    {
        TransfoTable table;
        EXPECT_FALSE(table.Load(folder.Write("bad" + std::to_string(k), bad[k]))) << k;
        EXPECT_FALSE(table.IsValid());
        EXPECT_EQ(0.0f, table.Evaluate(1.0f, 1.0f));
    }
    const auto texts = log.Texts();
    const auto refusals = std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("TransfoTable::Load: refused") != std::string::npos;
    });
    EXPECT_EQ(static_cast<long>(bad.size()), refusals);

    TransfoTable missing;
    EXPECT_FALSE(missing.Load((folder.Path() / "absent").string()));
    EXPECT_EQ(0.0f, missing.Evaluate(0.5f, 0.5f));
}

TEST(TransfoTable, ShippedTablesFollowTheClosedFormAtSmallSignals)
{
    const float fluxScale[2] = {9.53e-4f, 0.021f};
    const char* names[2] = {"TransfoMixBus", "TransfoLFSat"};
    for (int type = 0; type < 2; ++type)
    {
        const TransfoTable table = LoadShipped(names[type]);
        ASSERT_TRUE(table.IsValid());
        const float coreGain = 1.0174193f / 102.4f;
        double worst = 0.0;
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
        {
            for (float decade = -3.0f; decade <= -1.3f; decade += 0.05f)
            {
                for (float sign : {-1.0f, 1.0f})
                {
                    const float x = sign * std::pow(10.0f, decade);
                    for (float share : {-1.0f, -0.3f, 0.0f, 0.1f, 0.7f, 1.0f})
                    {
                        // Flux of the same order as the steady flux of x.
                        const float y = share * 0.05f * fluxScale[type];
                        const float expected = TransfoPreCompute::ClosedForm(type, x, y, rate);
                        const float scale = coreGain * (std::fabs(x) + std::fabs(y) / fluxScale[type]);
                        worst = std::max(worst, static_cast<double>(std::fabs(table.Evaluate(x, y) - expected) / scale));
                    }
                }
            }
        }
        EXPECT_LT(worst, 1e-3) << names[type];
    }
}

TEST(TransfoTable, ShippedTablesSaturateSmoothlyAndHoldTheStateInside)
{
    const char* names[2] = {"TransfoMixBus", "TransfoLFSat"};
    const float topFlux[2] = {6.0f, 80.0f};
    const double growth[2] = {100.0, 1000.0};
    for (int type = 0; type < 2; ++type)
    {
        const TransfoTable table = LoadShipped(names[type]);
        ASSERT_TRUE(table.IsValid());
        // Along the flux at zero input: f falls ever more steeply (the core
        // loses permeability), without a step anywhere, and is odd.
        const int steps = 40000;
        const float step = topFlux[type] / steps;
        double previousSlope = 0.0;
        double firstSlope = 0.0;
        double largestJump = 0.0;
        float previous = table.Evaluate(0.0f, 0.0f);
        for (int n = 1; n <= steps; ++n)
        {
            const float y = step * static_cast<float>(n);
            const float f = table.Evaluate(0.0f, y);
            ASSERT_LT(f, previous) << names[type] << " at " << y;
            ASSERT_NEAR(-f, table.Evaluate(0.0f, -y), 1e-5f * std::fabs(f) + 1e-9f);
            const double slope = (previous - f) / step;
            if (n == 1)
                firstSlope = slope;
            else
                largestJump = std::max(largestJump, std::fabs(slope - previousSlope) / previousSlope);
            previousSlope = slope;
            previous = f;
        }
        EXPECT_LT(largestJump, 0.25) << names[type];
        EXPECT_GT(previousSlope / firstSlope, growth[type]) << names[type];

        // Beyond the grid the core current exceeds any input: the state turns back.
        EXPECT_LT(table.Evaluate(1e12f, 1e12f), 0.0f);
        EXPECT_GT(table.Evaluate(-1e12f, -1e12f), 0.0f);
    }
}

TEST(TransfoTable, ProcessWideTablesAreBuiltOnce)
{
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(ProcessorTest::SourceResources().string());
    std::set<const TransfoTable*> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
    {
        threads.emplace_back([&] {
            const TransfoTable* a = &Orvanta::dsp::GetTransfoMixBusTable();
            const TransfoTable* b = &Orvanta::dsp::GetTransfoLFSatTable();
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(a);
            seen.insert(b);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(2u, seen.size());
    EXPECT_TRUE(Orvanta::dsp::GetTransfoMixBusTable().IsValid());
    EXPECT_TRUE(Orvanta::dsp::GetTransfoLFSatTable().IsValid());
}
