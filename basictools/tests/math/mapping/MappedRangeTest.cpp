#include "basictools/CException.h"
#include "basictools/math/mapping/MappedRange.h"
#include "basictools/math/mapping/TablePotardMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using Orvanta::MappedRange;
using namespace Orvanta::MappingTools;

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct RangeCase
{
    const char* label;
    float min;
    float max;
    unsigned type;
    float first;
    float second;
};

// Ranges the system configures, with the mapping types they use.
const RangeCase kRanges[] = {
    {"CutoffHz", 20.0f, 20000.0f, kExponentialMapping, 7.1f, 0.5f},
    {"VolumeDb", -60.0f, 12.0f, kExponentialMapping, -3.0f, 0.5f},
    {"GlideSeconds", 0.0f, 10.0f, kExponentialMapping, 5.0f, 0.5f},
    {"CoarseSemitones", -36.0f, 36.0f, kLinearMapping, 1.0f, 0.5f},
    {"FallingRange", 10.0f, -10.0f, kPolynomialMapping, 2.0f, 0.5f},
    {"Pan", -1.0f, 1.0f, kBipolarPolynomialMapping, 2.0f, 0.5f},
    {"Detune", -100.0f, 100.0f, kBipolarExpMapping, 3.0f, 0.5f},
    {"Centred", 0.0f, 200.0f, kBipolarVariableCenterInvPowMapping, 2.0f, 0.25f},
    {"Attack", 0.0f, 20.0f, kEnveloppeTimeMapping, 1.0f, 0.5f},
    {"MixTime", 0.0f, 5.0f, kMixerTimeMapping, 1.0f, 0.5f},
    {"PotA", 0.0f, 1.0f, kPotAMapping, 1.0f, 0.5f},
    {"Reversed", 0.0f, 100.0f, kReverseMapping, 1.0f, 0.5f},
    {"Knee", 0.0f, 2.0f, kPiecewiseLinearMapping, 0.2f, 0.5f},
    {"InverseDelay", 20.0f, 20000.0f, kInverseMapping, 20.0f, 20000.0f},
    {"FreqCoeff", 0.015625f, 64.0f, kHarmonicMapping, 64.0f, 0.5f},
    {"Notes", 0.0f, 0.0f, kSemiToneToFreqMapping, 55.0f, 49.0f},
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string RangeName(const testing::TestParamInfo<RangeCase>& info)
{
    return info.param.label;
}

class RangeRoundTrip : public testing::TestWithParam<RangeCase>
{
protected:
    MappedRange MakeRange(bool inverted) const
    {
        const RangeCase& c = GetParam();
        MappedRange range(c.min, c.max, c.type, c.first, c.second);
        range.SetInverted(inverted);
        return range;
    }
};

TEST_P(RangeRoundTrip, PlainValuesSurviveNormalizing)
{
    for (bool inverted : {false, true})
    {
        const MappedRange range = MakeRange(inverted);
        const float low = range.FromNormalized(inverted ? 1.0f : 0.0f);
        const float high = range.FromNormalized(inverted ? 0.0f : 1.0f);
        const float span = std::fabs(high - low);
        ASSERT_GT(span, 0.0f);
        for (int i = 0; i <= 200; ++i)
        {
            const float plain = range.FromNormalized(static_cast<float>(i) / 200.0f);
            const float back = range.FromNormalized(range.ToNormalized(plain));
            EXPECT_NEAR(back, plain, 4e-6f * std::max(span, std::fabs(plain)))
                << "plain " << plain << (inverted ? " inverted" : "");
        }
    }
}

TEST_P(RangeRoundTrip, NormalizedValueStaysInUnitRangeForAnyInput)
{
    const MappedRange range = MakeRange(false);
    for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, -0.0f, 1e-42f})
    {
        const float x = range.ToNormalized(v);
        EXPECT_TRUE(x >= 0.0f && x <= 1.0f) << v << " gave " << x;
        EXPECT_EQ(range.FromNormalized(v), range.FromNormalized(v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f)))
            << v;
    }
}

INSTANTIATE_TEST_SUITE_P(MappedRange, RangeRoundTrip, testing::ValuesIn(kRanges), RangeName);

TEST(MappedRange, ScalesMappedValueIntoTheRange)
{
    const MappedRange cutoff(20.0f, 20000.0f, kExponentialMapping, 7.1f);
    EXPECT_FLOAT_EQ(cutoff.FromNormalized(0.0f), 20.0f);
    EXPECT_FLOAT_EQ(cutoff.FromNormalized(1.0f), 20000.0f);
    EXPECT_NEAR(cutoff.FromNormalized(0.5f), 577.89f, 0.05f);
    EXPECT_FLOAT_EQ(cutoff.ToNormalized(20000.0f), 1.0f);
    EXPECT_FLOAT_EQ(cutoff.ToNormalized(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(cutoff.ToNormalized(1e6f), 1.0f);

    const MappedRange coarse(-36.0f, 36.0f, kLinearMapping, 1.0f);
    EXPECT_FLOAT_EQ(coarse.FromNormalized(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(coarse.ToNormalized(18.0f), 0.75f);
}

TEST(MappedRange, InvertedRangeRunsTheOtherWay)
{
    MappedRange range(0.0f, 10.0f, kLinearMapping, 1.0f);
    range.SetInverted(true);
    EXPECT_FLOAT_EQ(range.FromNormalized(0.0f), 10.0f);
    EXPECT_FLOAT_EQ(range.FromNormalized(0.25f), 7.5f);
    EXPECT_FLOAT_EQ(range.ToNormalized(7.5f), 0.25f);
}

TEST(MappedRange, PlainMappingsAreNotScaled)
{
    const MappedRange ratio(0.015625f, 64.0f, kHarmonicMapping, 64.0f);
    EXPECT_TRUE(ratio.YieldsPlainValues());
    EXPECT_FLOAT_EQ(ratio.FromNormalized(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(ratio.FromNormalized(1.0f), 64.0f);
    EXPECT_FLOAT_EQ(ratio.ToNormalized(64.0f), 1.0f);

    const MappedRange notes(0.0f, 1.0f, kSemiToneToFreqMapping, 440.0f, 13.0f);
    EXPECT_FLOAT_EQ(notes.FromNormalized(1.0f), 880.0f);
    EXPECT_FLOAT_EQ(notes.ToNormalized(880.0f), 1.0f);
    EXPECT_FLOAT_EQ(notes.ToNormalized(100.0f), 0.0f);
}

TEST(MappedRange, IdentityTypeForcesUnitRange)
{
    const MappedRange range(10.0f, 20.0f, kIdentityMapping, 1.0f);
    EXPECT_EQ(range.GetMin(), 0.0f);
    EXPECT_EQ(range.GetMax(), 1.0f);
    EXPECT_FLOAT_EQ(range.FromNormalized(0.3f), 0.3f);

    const MappedRange linear(10.0f, 20.0f, kLinearMapping, 1.0f);
    EXPECT_FLOAT_EQ(linear.FromNormalized(0.3f), 13.0f);
}

TEST(MappedRange, EmptyRangeNormalizesToTheMappingStart)
{
    const MappedRange range(5.0f, 5.0f, kLinearMapping, 1.0f);
    EXPECT_EQ(range.ToNormalized(5.0f), 0.0f);
    EXPECT_EQ(range.ToNormalized(100.0f), 0.0f);
    EXPECT_EQ(range.FromNormalized(0.7f), 5.0f);
}

TEST(MappedRange, DefaultIsLinearOverUnitRange)
{
    const MappedRange range;
    EXPECT_EQ(range.GetMappingVariant().GetKind(), PotardMappingVariant::kLinear);
    EXPECT_EQ(range.GetMin(), 0.0f);
    EXPECT_EQ(range.GetMax(), 1.0f);
    EXPECT_EQ(range.GetPrecision(), -1);
    EXPECT_EQ(range.GetFinePrecision(), -1);
    EXPECT_FALSE(range.IsInverted());
    EXPECT_FALSE(range.YieldsPlainValues());
}

TEST(MappedRange, DegenerateShapesClampToTheEnds)
{
    // Shapes that divide by zero inside the curve.
    const RangeCase cases[] = {
        {"k = 0", 0.0f, 1.0f, kExponentialMapping, 0.0f, 0.5f},
        {"H = 1", 0.0f, 1.0f, kHarmonicMapping, 1.0f, 0.5f},
        {"P = 0", 0.0f, 1.0f, kPiecewiseLinearMapping, 0.0f, 0.5f},
        {"P = 1", 0.0f, 1.0f, kPiecewiseLinearMapping, 1.0f, 0.5f},
        {"c = 0", 0.0f, 1.0f, kBipolarVariableCenterInvPowMapping, 2.0f, 0.0f},
        {"c = 1", 0.0f, 1.0f, kBipolarVariableCenterInvPowMapping, 2.0f, 1.0f},
        {"n = 1", 0.0f, 1.0f, kSemiToneToFreqMapping, 440.0f, 1.0f},
        {"f0 = 0", 0.0f, 1.0f, kSemiToneToFreqMapping, 0.0f, 13.0f},
    };
    for (const RangeCase& c : cases)
    {
        const MappedRange range(c.min, c.max, c.type, c.first, c.second);
        for (float v : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 880.0f, kNaN})
        {
            const float x = range.ToNormalized(v);
            EXPECT_TRUE(x >= 0.0f && x <= 1.0f) << c.label << " at " << v << " gave " << x;
        }
    }
}

TEST(MappedRange, TableIsReferencedNotOwned)
{
    auto table = std::make_unique<TablePotardMapping>(std::vector<float>{1.0f, 2.0f, 4.0f});
    MappedRange range(PotardMappingVariant(table.get()), table->GetFirstValue(), table->GetLastValue());
    EXPECT_EQ(range.GetMappingVariant().GetKind(), PotardMappingVariant::kOutside);
    EXPECT_EQ(&range.GetMapping(), table.get());
    EXPECT_TRUE(range.YieldsPlainValues());
    EXPECT_FLOAT_EQ(range.FromNormalized(0.75f), 3.0f);
    EXPECT_FLOAT_EQ(range.ToNormalized(3.0f), 0.75f);
    EXPECT_FLOAT_EQ(range.ToNormalized(5.0f), 1.0f);
    EXPECT_FLOAT_EQ(range.ToNormalized(0.5f), 0.0f);

    const MappedRange copy(range);
    EXPECT_EQ(&copy.GetMapping(), table.get());
}

TEST(MappedRange, EmptyMappingBecomesLinear)
{
    const MappedRange fromNull(PotardMappingVariant(static_cast<const IPotardMapping*>(nullptr)), 0.0f, 10.0f);
    EXPECT_EQ(fromNull.GetMappingVariant().GetKind(), PotardMappingVariant::kLinear);
    EXPECT_FLOAT_EQ(fromNull.FromNormalized(0.5f), 5.0f);

    MappedRange range(0.0f, 10.0f, kPolynomialMapping, 2.0f);
    range.SetMapping(PotardMappingVariant());
    EXPECT_FLOAT_EQ(range.FromNormalized(0.5f), 5.0f);
}

MappedRange MakeConfiguredRange()
{
    MappedRange range(-60.0f, 12.0f, kExponentialMapping, -3.0f);
    range.SetInverted(true);
    range.SetPrecisions(2, 3);
    return range;
}

void ExpectConfiguredRange(const MappedRange& range, const char* label)
{
    const MappedRange reference = MakeConfiguredRange();
    EXPECT_EQ(range.GetMappingVariant().GetKind(), PotardMappingVariant::kExponential) << label;
    EXPECT_EQ(&range.GetMapping(), range.GetMappingVariant().Get()) << label;
    EXPECT_EQ(range.GetMin(), -60.0f) << label;
    EXPECT_EQ(range.GetMax(), 12.0f) << label;
    EXPECT_EQ(range.GetPrecision(), 2) << label;
    EXPECT_EQ(range.GetFinePrecision(), 3) << label;
    EXPECT_TRUE(range.IsInverted()) << label;
    for (float x : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(range.FromNormalized(x), reference.FromNormalized(x)) << label;
}

TEST(MappedRange, CopiesKeepTheirOwnMapping)
{
    auto source = std::make_unique<MappedRange>(MakeConfiguredRange());
    const MappedRange copy(*source);
    MappedRange assigned(0.0f, 1.0f, kHarmonicMapping, 8.0f);
    assigned = *source;
    source.reset();
    ExpectConfiguredRange(copy, "copy");
    ExpectConfiguredRange(assigned, "assigned");
    EXPECT_FALSE(assigned.YieldsPlainValues());

    MappedRange self = MakeConfiguredRange();
    MappedRange& alias = self;
    self = alias;
    ExpectConfiguredRange(self, "self-assigned");
}

TEST(MappedRange, MovingLeavesTheSourceLinearOverItsRange)
{
    MappedRange source = MakeConfiguredRange();
    const MappedRange moved(std::move(source));
    ExpectConfiguredRange(moved, "move-constructed");
    EXPECT_EQ(source.GetMappingVariant().GetKind(), PotardMappingVariant::kLinear);
    EXPECT_EQ(source.GetMin(), -60.0f);
    EXPECT_EQ(source.GetMax(), 12.0f);
    EXPECT_EQ(&source.GetMapping(), source.GetMappingVariant().Get());

    MappedRange other = MakeConfiguredRange();
    MappedRange target(0.0f, 1.0f, kHarmonicMapping, 8.0f);
    target = std::move(other);
    ExpectConfiguredRange(target, "move-assigned");
    EXPECT_EQ(other.GetMappingVariant().GetKind(), PotardMappingVariant::kLinear);
    EXPECT_FALSE(other.YieldsPlainValues());
    EXPECT_FLOAT_EQ(other.FromNormalized(0.5f), -24.0f);

    MappedRange& alias = target;
    target = std::move(alias);
    ExpectConfiguredRange(target, "self-moved");
}

TEST(MappedRange, ConstructionFailuresPropagate)
{
    EXPECT_THROW(MappedRange(0.0f, 1.0f, 17u, 1.0f), Orvanta::CException);
    EXPECT_THROW(MappedRange(0.0f, 1.0f, kInverseMapping, 0.0f, 1.0f), Orvanta::CException);
}

} // namespace
