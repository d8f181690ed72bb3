#include "basictools/CException.h"
#include "basictools/math/mapping/MappingTools.h"
#include "basictools/math/mapping/TablePotardMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvanta::MappingTools;

namespace
{

struct CurveCase
{
    const char* label;
    unsigned type;
    float first;
    float second;
};

// Every type with shapes the system uses, where the curve is invertible.
const CurveCase kInvertibleCurves[] = {
    {"Identity", kIdentityMapping, 1.0f, 0.5f},
    {"Linear", kLinearMapping, 1.0f, 0.5f},
    {"Square", kPolynomialMapping, 2.0f, 0.5f},
    {"SquareRoot", kPolynomialMapping, 0.5f, 0.5f},
    {"InvCube", kInvPolynomialMapping, 3.0f, 0.5f},
    {"ExpCutoff", kExponentialMapping, 7.1f, 0.5f},
    {"ExpVolume", kExponentialMapping, -3.0f, 0.5f},
    {"ExpGentle", kExponentialMapping, 1.0f, 0.5f},
    {"BipolarExp", kBipolarExpMapping, 3.0f, 0.5f},
    {"BipolarExpNegative", kBipolarExpMapping, -2.0f, 0.5f},
    {"BipolarSquare", kBipolarPolynomialMapping, 2.0f, 0.5f},
    {"CenterQuarter", kBipolarVariableCenterInvPowMapping, 2.0f, 0.25f},
    {"CenterHigh", kBipolarVariableCenterInvPowMapping, 0.5f, 0.7f},
    {"PotA", kPotAMapping, 1.0f, 0.5f},
    {"EnveloppeTime", kEnveloppeTimeMapping, 1.0f, 0.5f},
    {"MixerTime", kMixerTimeMapping, 1.0f, 0.5f},
    {"Harmonic", kHarmonicMapping, 8.0f, 0.5f},
    {"Reverse", kReverseMapping, 1.0f, 0.5f},
    {"PiecewiseLinear", kPiecewiseLinearMapping, 0.2f, 0.5f},
    {"Inverse", kInverseMapping, 20.0f, 20000.0f},
    {"InverseNegative", kInverseMapping, -4.0f, -0.5f},
    {"StToFreq", kSemiToneToFreqMapping, 440.0f, 13.0f},
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string CaseName(const testing::TestParamInfo<CurveCase>& info)
{
    return info.param.label;
}

class InvertibleCurve : public testing::TestWithParam<CurveCase>
{
protected:
    PotardMappingVariant mHeld = MakePotardMapping(GetParam().type, GetParam().first, GetParam().second);
    const IPotardMapping& mMapping = *mHeld.Get();
};

TEST_P(InvertibleCurve, MapOfUnmapGivesTheValueBack)
{
    for (int i = 0; i <= 256; ++i)
    {
        const float v = mMapping.Map(static_cast<float>(i) / 256.0f);
        const float tolerance = 2e-6f * std::max(1.0f, std::fabs(v));
        EXPECT_NEAR(mMapping.Map(mMapping.Unmap(v)), v, tolerance) << "v = " << v;
    }
}

TEST_P(InvertibleCurve, UnmapOfMapGivesTheTravelBack)
{
    for (int i = 0; i <= 256; ++i)
    {
        const float x = static_cast<float>(i) / 256.0f;
        EXPECT_NEAR(mMapping.Unmap(mMapping.Map(x)), x, 2e-4f) << "x = " << x;
    }
}

TEST_P(InvertibleCurve, IsMonotonicOverTheTravel)
{
    const float start = mMapping.Map(0.0f);
    const float end = mMapping.Map(1.0f);
    ASSERT_NE(start, end);
    const float direction = end > start ? 1.0f : -1.0f;
    float previous = start;
    for (int i = 1; i <= 256; ++i)
    {
        const float y = mMapping.Map(static_cast<float>(i) / 256.0f);
        EXPECT_GE((y - previous) * direction, 0.0f) << "at " << i;
        previous = y;
    }
}

INSTANTIATE_TEST_SUITE_P(PotardMapping, InvertibleCurve, testing::ValuesIn(kInvertibleCurves), CaseName);

struct PinnedValue
{
    const char* label;
    unsigned type;
    float first;
    float second;
    bool unmap;
    float input;
    float expected;
};

TEST(PotardMapping, CurvesGiveTheirPinnedValues)
{
    const PinnedValue pinned[] = {
        {"square of a half", kPolynomialMapping, 2.0f, 0.5f, false, 0.5f, 0.25f},
        {"gentle exp middle", kExponentialMapping, 1.0f, 0.5f, false, 0.5f, 0.37754067f},
        {"exp end", kExponentialMapping, 7.1f, 0.5f, false, 1.0f, 1.0f},
        {"PotA middle is about a tenth", kPotAMapping, 7.0f, 0.5f, false, 0.5f, 0.0984342f},
        {"bipolar exp centre", kBipolarExpMapping, 3.0f, 0.5f, false, 0.5f, 0.5f},
        {"variable centre stays", kBipolarVariableCenterInvPowMapping, 2.0f, 0.25f, false, 0.25f, 0.25f},
        {"variable centre lower half", kBipolarVariableCenterInvPowMapping, 2.0f, 0.25f, false, 0.125f, 0.0625f},
        {"bipolar square quarter", kBipolarPolynomialMapping, 2.0f, 0.5f, false, 0.25f, 0.375f},
        {"envelope middle", kEnveloppeTimeMapping, 0.0f, 0.0f, false, 0.5f, 0.0378354043f},
        {"envelope between points", kEnveloppeTimeMapping, 0.0f, 0.0f, false, 0.975f, 0.842894286f},
        {"mixer end", kMixerTimeMapping, 0.0f, 0.0f, false, 1.0f, 1.0f},
        {"mixer eighth point", kMixerTimeMapping, 0.0f, 0.0f, true, 0.552621841f, 8.0f / 9.0f},
        {"meter at full scale", kVuMeterMapping, 0.0f, 0.0f, true, 0.0f, 0.0f},
        {"meter at -60 dB", kVuMeterMapping, 0.0f, 0.0f, true, 1.0f, 0.95f},
        {"meter at -20 dB", kVuMeterMapping, 0.0f, 0.0f, true, 1.0f / 3.0f, 0.5f},
        {"meter map off", kVuMeterMapping, 0.0f, 0.0f, false, 0.5f, 0.0f},
        {"meter map at one", kVuMeterMapping, 0.0f, 0.0f, false, 1.0f, 1.0f},
        {"harmonic lowest", kHarmonicMapping, 8.0f, 0.5f, false, 0.0f, 0.125f},
        {"harmonic unison", kHarmonicMapping, 8.0f, 0.5f, false, 0.5f, 1.0f},
        {"harmonic highest", kHarmonicMapping, 8.0f, 0.5f, false, 1.0f, 8.0f},
        {"harmonic second", kHarmonicMapping, 8.0f, 0.5f, false, 0.5f + 1.0f / 14.0f, 2.0f},
        {"harmonic half", kHarmonicMapping, 8.0f, 0.5f, false, 0.5f - 1.0f / 14.0f, 0.5f},
        {"harmonic unmap lowest", kHarmonicMapping, 8.0f, 0.5f, true, 0.125f, 0.0f},
        {"knee", kPiecewiseLinearMapping, 0.2f, 0.5f, false, 0.75f, 0.2f},
        {"knee unmap above clamps", kPiecewiseLinearMapping, 0.2f, 0.5f, true, 2.0f, 1.0f},
        {"inverse start is the maximum", kInverseMapping, 1.0f, 4.0f, false, 0.0f, 1.0f},
        {"inverse end is the minimum", kInverseMapping, 1.0f, 4.0f, false, 1.0f, 0.0f},
        // Half way in 1/value between 1/1 and 1/4 is 1/1.6, i.e. 0.2 of the range.
        {"inverse middle", kInverseMapping, 1.0f, 4.0f, false, 0.5f, 0.2f},
        {"semitones base", kSemiToneToFreqMapping, 440.0f, 13.0f, false, 0.0f, 440.0f},
        {"semitones octave", kSemiToneToFreqMapping, 440.0f, 13.0f, false, 1.0f, 880.0f},
        {"semitones tritone", kSemiToneToFreqMapping, 440.0f, 13.0f, false, 0.5f, 622.253967f},
        {"reverse", kReverseMapping, 0.0f, 0.0f, false, 0.25f, 0.75f},
    };
    for (const PinnedValue& p : pinned)
    {
        const PotardMappingVariant held = MakePotardMapping(p.type, p.first, p.second);
        const float got = p.unmap ? held.Get()->Unmap(p.input) : held.Get()->Map(p.input);
        EXPECT_NEAR(got, p.expected, 1e-4f * std::max(1.0f, std::fabs(p.expected))) << p.label;
    }
}

TEST(PotardMapping, ShapeParametersAreReported)
{
    struct Case
    {
        unsigned type;
        float first;
        float second;
        float reportedFirst;
        float reportedSecond;
    };
    const Case cases[] = {
        {kLinearMapping, 3.0f, 4.0f, 0.0f, 0.0f},
        {kPolynomialMapping, 3.0f, 4.0f, 3.0f, 0.0f},
        {kExponentialMapping, 5.0f, 4.0f, 5.0f, 0.0f},
        {kBipolarVariableCenterInvPowMapping, 2.0f, 0.25f, 2.0f, 0.25f},
        {kPotAMapping, 7.0f, 4.0f, 4.429489f, 0.0f},
        {kEnveloppeTimeMapping, 3.0f, 4.0f, 0.0f, 0.0f},
        {kHarmonicMapping, 64.0f, 4.0f, 64.0f, 0.0f},
        {kInverseMapping, -2.0f, -1.0f, -2.0f, -1.0f},
        {kSemiToneToFreqMapping, 110.0f, 25.0f, 110.0f, 25.0f},
    };
    for (const Case& c : cases)
    {
        const PotardMappingVariant held = MakePotardMapping(c.type, c.first, c.second);
        EXPECT_FLOAT_EQ(held.Get()->GetFirstParameter(), c.reportedFirst) << "type " << c.type;
        EXPECT_FLOAT_EQ(held.Get()->GetSecondParameter(), c.reportedSecond) << "type " << c.type;
    }
}

TEST(PotardMapping, OnlyRatioFrequencyAndTableMappingsYieldPlainValues)
{
    for (unsigned type = 0; type <= 16; ++type)
    {
        const float first = type == kInverseMapping ? 1.0f : 2.0f;
        const float second = type == kInverseMapping ? 4.0f : 13.0f;
        const PotardMappingVariant held = MakePotardMapping(type, first, second);
        const bool plain = type == kHarmonicMapping || type == kSemiToneToFreqMapping;
        EXPECT_EQ(held.Get()->YieldsPlainValues(), plain) << "type " << type;
    }
    EXPECT_TRUE(TablePotardMapping({1.0f, 2.0f}).YieldsPlainValues());
}

TEST(PotardMapping, TableInterpolatesBetweenEvenlySpacedPoints)
{
    const TablePotardMapping table({1.0f, 2.0f, 4.0f});
    EXPECT_FLOAT_EQ(table.Map(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(table.Map(0.5f), 2.0f);
    EXPECT_FLOAT_EQ(table.Map(0.75f), 3.0f);
    EXPECT_FLOAT_EQ(table.Map(1.0f), 4.0f);
    EXPECT_FLOAT_EQ(table.Unmap(3.0f), 0.75f);
    EXPECT_FLOAT_EQ(table.Unmap(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(table.Unmap(4.0f), 1.0f);
    EXPECT_EQ(table.Unmap(5.0f), std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(table.GetFirstValue(), 1.0f);
    EXPECT_FLOAT_EQ(table.GetLastValue(), 4.0f);

    for (int i = 0; i <= 64; ++i)
    {
        const float x = static_cast<float>(i) / 64.0f;
        EXPECT_NEAR(table.Unmap(table.Map(x)), x, 1e-6f);
    }
}

TEST(PotardMapping, TableOfOnePointHoldsItsValue)
{
    const TablePotardMapping table({2.5f});
    EXPECT_FLOAT_EQ(table.Map(0.0f), 2.5f);
    EXPECT_FLOAT_EQ(table.Map(1.0f), 2.5f);
    EXPECT_FLOAT_EQ(table.Unmap(2.0f), 0.0f);
    EXPECT_EQ(table.Unmap(3.0f), std::numeric_limits<float>::infinity());
}

TEST(PotardMapping, TableRejectsEmptyAndNonIncreasingLists)
{
    struct Case
    {
        std::vector<float> points;
        const char* message;
    };
    const char* notIncreasing = "TablePotardMapping: table is not striclty increasing.";
    const Case cases[] = {
        {{}, "TablePotardMapping: empty table."},
        {{1.0f, 1.0f}, notIncreasing},
        {{2.0f, 1.0f}, notIncreasing},
        {{0.0f, 1.0f, 3.0f, 2.0f}, notIncreasing},
        {{1.0f, std::numeric_limits<float>::quiet_NaN()}, notIncreasing},
    };
    for (const Case& c : cases)
    {
        std::vector<float> points = c.points;
        try
        {
            TablePotardMapping table(std::move(points));
            ADD_FAILURE() << "accepted a table of " << c.points.size() << " points";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PotardMapping, TableTakesThePointsOver)
{
    std::vector<float> points{0.0f, 0.5f, 1.0f};
    const TablePotardMapping table(std::move(points));
    EXPECT_TRUE(points.empty());
    EXPECT_FLOAT_EQ(table.Map(0.25f), 0.25f);
}

// Kinds whose block form works on whole groups of four values.
std::vector<std::pair<std::string, PotardMappingVariant>> FourLaneKinds()
{
    return {
        {"Reverse", MakePotardMapping(kReverseMapping, 1.0f)},
        {"Polynomial", MakePotardMapping(kPolynomialMapping, 2.5f)},
        {"InvPolynomial", MakePotardMapping(kInvPolynomialMapping, 3.0f)},
        {"Exponential", MakePotardMapping(kExponentialMapping, 7.1f)},
        {"ExponentialNegative", MakePotardMapping(kExponentialMapping, -3.0f)},
        {"PotA", MakePotardMapping(kPotAMapping, 1.0f)},
        {"BipolarExp", MakePotardMapping(kBipolarExpMapping, 4.0f)},
        {"BipolarVariableCenterInvPow", MakePotardMapping(kBipolarVariableCenterInvPowMapping, 2.0f, 0.3f)},
        {"Harmonic", MakePotardMapping(kHarmonicMapping, 64.0f)},
    };
}

std::vector<std::pair<std::string, PotardMappingVariant>> PerValueKinds()
{
    return {
        {"BipolarPolynomial", MakePotardMapping(kBipolarPolynomialMapping, 2.0f)},
        {"EnveloppeTime", MakePotardMapping(kEnveloppeTimeMapping, 1.0f)},
        {"MixerTime", MakePotardMapping(kMixerTimeMapping, 1.0f)},
        {"VuMeter", MakePotardMapping(kVuMeterMapping, 1.0f)},
        {"PiecewiseLinear", MakePotardMapping(kPiecewiseLinearMapping, 0.2f)},
        {"Inverse", MakePotardMapping(kInverseMapping, 20.0f, 20000.0f)},
        {"SemiToneToFreq", MakePotardMapping(kSemiToneToFreqMapping, 440.0f, 13.0f)},
    };
}

std::vector<float> Ramp(unsigned count)
{
    std::vector<float> values(count);
    for (unsigned i = 0; i < count; ++i)
        values[i] = static_cast<float>(i) / static_cast<float>(count - 1);
    return values;
}

void ExpectBlockMatchesMap(const std::string& label, const IPotardMapping& mapping)
{
    const std::vector<float> input = Ramp(256);
    std::vector<float> block = input;
    mapping.MapBlock(block.data(), static_cast<unsigned>(block.size()));
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float expected = mapping.Map(input[i]);
        EXPECT_NEAR(block[i], expected, 2e-6f * std::max(1.0f, std::fabs(expected)))
            << label << " at x = " << input[i];
    }
}

TEST(PotardMapping, BlockFormFollowsTheCurve)
{
    for (const auto& [label, held] : FourLaneKinds())
        ExpectBlockMatchesMap(label, *held.Get());
    for (const auto& [label, held] : PerValueKinds())
        ExpectBlockMatchesMap(label, *held.Get());
    ExpectBlockMatchesMap("Table", TablePotardMapping({0.0f, 0.02f, 0.08f, 0.16f, 0.4f, 1.0f}));
}

TEST(PotardMapping, FourLaneBlockLeavesTheTrailingPartialGroup)
{
    for (const auto& [label, held] : FourLaneKinds())
    {
        std::vector<float> values{0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f};
        held.Get()->MapBlock(values.data(), 6);
        EXPECT_NEAR(values[3], held.Get()->Map(0.4f), 1e-5f) << label;
        EXPECT_EQ(values[4], 0.6f) << label;
        EXPECT_EQ(values[5], 0.7f) << label;
    }
}

TEST(PotardMapping, PerValueBlockMapsEveryValue)
{
    for (const auto& [label, held] : PerValueKinds())
    {
        std::vector<float> values{0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f};
        held.Get()->MapBlock(values.data(), 6);
        EXPECT_FLOAT_EQ(values[5], held.Get()->Map(0.7f)) << label;
    }
}

TEST(PotardMapping, LinearBlockLeavesValuesAsTheyAre)
{
    std::vector<float> values{0.1f, 0.9f, 0.3f, 0.4f, 0.5f};
    const std::vector<float> before = values;
    MakePotardMapping(kLinearMapping, 1.0f).Get()->MapBlock(values.data(), 5);
    EXPECT_EQ(values, before);
}

TEST(PotardMapping, BadInputsAndDegenerateShapesNeverCrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float inputs[] = {nan, inf, -inf, -1.0f, 2.0f, 1e30f, -1e30f, 1e-42f, -0.0f, 0.5f};

    std::vector<PotardMappingVariant> mappings;
    for (unsigned type = 0; type <= 16; ++type)
        for (float first : {0.0f, 1.0f, -1.0f, nan, inf, 1e30f})
            for (float second : {0.0f, 1.0f, 0.5f, nan, -inf})
            {
                try
                {
                    mappings.push_back(MakePotardMapping(type, first, second));
                }
                catch (const Orvanta::CException&)
                {
                    ASSERT_EQ(type, kInverseMapping);
                }
            }
    const TablePotardMapping table({0.0f, 1.0f, 4.0f});
    const TablePotardMapping single({3.0f});
    mappings.emplace_back(&table);
    mappings.emplace_back(&single);

    for (const PotardMappingVariant& held : mappings)
    {
        const IPotardMapping& mapping = *held.Get();
        std::vector<float> block(std::begin(inputs), std::end(inputs));
        block.resize(12, nan);
        mapping.MapBlock(block.data(), static_cast<unsigned>(block.size()));
        mapping.MapBlock(nullptr, 8);
        for (float input : inputs)
        {
            (void)mapping.Map(input);
            (void)mapping.Unmap(input);
        }
    }
    // A table keeps its reads inside the points whatever the travel.
    EXPECT_FLOAT_EQ(table.Map(nan), 0.0f);
    EXPECT_FLOAT_EQ(table.Map(7.0f), 4.0f);
    EXPECT_FLOAT_EQ(table.Map(-inf), 0.0f);
    EXPECT_FLOAT_EQ(table.Unmap(nan), 0.0f);
}

TEST(PotardMapping, FixedCurvesClampTheirEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (unsigned type : {kEnveloppeTimeMapping, kMixerTimeMapping})
    {
        const PotardMappingVariant held = MakePotardMapping(type, 1.0f);
        const IPotardMapping& mapping = *held.Get();
        EXPECT_EQ(mapping.Map(nan), 0.0f) << type;
        EXPECT_EQ(mapping.Map(-3.0f), 0.0f) << type;
        EXPECT_EQ(mapping.Map(3.0f), 1.0f) << type;
        EXPECT_LE(mapping.Map(std::nextafter(1.0f, 0.0f)), 1.0f) << type;
        EXPECT_EQ(mapping.Unmap(nan), 0.0f) << type;
        EXPECT_EQ(mapping.Unmap(-3.0f), 0.0f) << type;
        EXPECT_EQ(mapping.Unmap(3.0f), 1.0f) << type;
    }
}

} // namespace
