#include "basictools/CException.h"
#include "basictools/math/mapping/MappingTools.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>

using namespace Orvanta::MappingTools;

namespace
{

// The exception's text is the message followed by "(file:line)".
void ExpectCException(const std::string& message, const std::function<void()>& action, const std::string& label)
{
    try
    {
        action();
        ADD_FAILURE() << label << ": no exception";
    }
    catch (const Orvanta::CException& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, message.size() + 1), message + "(") << label << ": " << what;
    }
}

std::string NotWellFormed(const std::string& tag)
{
    return "Not well formed mapping tag " + tag +
           " - Expected: Type(Order,Center), where order is a float and type can be X,InvX,Exp,BipolarExp,BipolarX";
}

TEST(MappingTools, TypeBuildsItsKind)
{
    using Kind = PotardMappingVariant::Kind;
    const Kind kinds[17] = {
        Kind::kLinear,          Kind::kLinear,        Kind::kPolynomial,
        Kind::kInvPolynomial,   Kind::kExponential,   Kind::kBipolarExp,
        Kind::kBipolarPolynomial, Kind::kBipolarVariableCenterInvPow, Kind::kExponential,
        Kind::kEnveloppeTime,   Kind::kMixerTime,     Kind::kVuMeter,
        Kind::kHarmonic,        Kind::kReverse,       Kind::kPiecewiseLinear,
        Kind::kInverse,         Kind::kSemiToneToFreq,
    };
    for (unsigned type = 0; type <= 16; ++type)
        EXPECT_EQ(MakePotardMapping(type, 2.0f, 3.0f).GetKind(), kinds[type]) << "type " << type;
}

TEST(MappingTools, TypeAbove16IsNotFound)
{
    for (unsigned type : {17u, 18u, 1000u, UINT_MAX})
        ExpectCException("Potard Mapping not found.", [type] { MakePotardMapping(type, 1.0f); },
                         std::to_string(type));
}

TEST(MappingTools, InverseRangeIsChecked)
{
    const std::string crossing = "Inverse Mapping range should not cross 0 value";
    const std::string order = "Max value must be bigger than min value";
    struct Case
    {
        float min;
        float max;
        const std::string& message;
    };
    const Case cases[] = {
        {0.0f, 1.0f, crossing},  {-1.0f, 1.0f, crossing}, {-1.0f, 0.0f, crossing},
        {2.0f, 1.0f, order},     {1.0f, 1.0f, order},     {-1.0f, -2.0f, order},
        {std::nanf(""), 1.0f, crossing},
    };
    for (const Case& c : cases)
        ExpectCException(c.message, [&c] { MakePotardMapping(kInverseMapping, c.min, c.max); },
                         std::to_string(c.min) + ".." + std::to_string(c.max));
    EXPECT_EQ(MakePotardMapping(kInverseMapping, -2.0f, -1.0f).GetKind(), PotardMappingVariant::kInverse);
}

struct TagCase
{
    const char* tag;
    PotardMappingVariant::Kind kind;
    float first;
    float second;
};

TEST(MappingTools, NameTagBuildsKindWithParameters)
{
    using Kind = PotardMappingVariant::Kind;
    const TagCase cases[] = {
        {"linear", Kind::kLinear, 0.0f, 0.0f},
        {"reverse", Kind::kReverse, 0.0f, 0.0f},
        {"Exp", Kind::kExponential, 1.0f, 0.0f},
        {"Exp(7.1)", Kind::kExponential, 7.1f, 0.0f},
        {"Exp(-3)", Kind::kExponential, -3.0f, 0.0f},
        {"X(2)", Kind::kPolynomial, 2.0f, 0.0f},
        {"X( 2.5e0 )", Kind::kPolynomial, 2.5f, 0.0f},
        {"X(2]", Kind::kPolynomial, 2.0f, 0.0f},
        {"InvX(3)", Kind::kInvPolynomial, 3.0f, 0.0f},
        {"BipolarExp(4)", Kind::kBipolarExp, 4.0f, 0.0f},
        {"BipolarX(2)", Kind::kBipolarPolynomial, 2.0f, 0.0f},
        {"BipolarVariableCenterInvPow(2,0.25)", Kind::kBipolarVariableCenterInvPow, 2.0f, 0.25f},
        {"BipolarVariableCenterInvPow(2)", Kind::kBipolarVariableCenterInvPow, 2.0f, 0.5f},
        {"BipolarVariableCenterInvPow", Kind::kBipolarVariableCenterInvPow, 1.0f, 0.5f},
        {"Harmonic(64)", Kind::kHarmonic, 64.0f, 0.0f},
        {"PiecewiseLinear(0.2)", Kind::kPiecewiseLinear, 0.2f, 0.0f},
        {"Inverse(20,20000)", Kind::kInverse, 20.0f, 20000.0f},
        {"StToFreq(440, 13)", Kind::kSemiToneToFreq, 440.0f, 13.0f},
        {"PotA", Kind::kExponential, 4.429489f, 0.0f},
        {"PotA(7)", Kind::kExponential, 4.429489f, 0.0f},
        {"PotA(not a number", Kind::kExponential, 4.429489f, 0.0f},
        {"EnveloppeTime", Kind::kEnveloppeTime, 0.0f, 0.0f},
        {"MixerTime(1,2)", Kind::kMixerTime, 0.0f, 0.0f},
        {"VuMeter", Kind::kVuMeter, 0.0f, 0.0f},
    };
    for (const TagCase& c : cases)
    {
        const PotardMappingVariant held = MakePotardMappingFromName(c.tag);
        EXPECT_EQ(held.GetKind(), c.kind) << c.tag;
        EXPECT_FLOAT_EQ(held.Get()->GetFirstParameter(), c.first) << c.tag;
        EXPECT_FLOAT_EQ(held.Get()->GetSecondParameter(), c.second) << c.tag;
    }
    EXPECT_FLOAT_EQ(MakePotardMappingFromName("X(2)").Get()->Map(0.5f), 0.25f);
}

TEST(MappingTools, BadTagsFailWithTheirMessage)
{
    const std::string maxMessage = "Max value must be bigger than min value";
    struct Case
    {
        std::string tag;
        std::string message;
    };
    const Case cases[] = {
        {"Linear", "Potard Mapping not found Linear"},
        {"", "Potard Mapping not found "},
        {"x(2)", "Potard Mapping not found x(2)"},
        {" X(2)", "Potard Mapping not found  X(2)"},
        {"X((2))", "Potard Mapping not found X((2))"},
        {"X(abc)", NotWellFormed("X(abc)")},
        {"X()", NotWellFormed("X()")},
        {"X(", NotWellFormed("X(")},
        {"(", NotWellFormed("(")},
        {"X(2", NotWellFormed("X(2")},
        {"X(2,)", NotWellFormed("X(2,)")},
        {"X(,2)", NotWellFormed("X(,2)")},
        {"X(1e60)", NotWellFormed("X(1e60)")},
        {"linear(abc)", NotWellFormed("linear(abc)")},
        {"Unknown(abc)", NotWellFormed("Unknown(abc)")},
        {"Inverse", maxMessage},
        {"Inverse(2,1)", maxMessage},
        {"Inverse(0,1)", "Inverse Mapping range should not cross 0 value"},
    };
    for (const Case& c : cases)
        ExpectCException(c.message, [&c] { MakePotardMappingFromName(c.tag); }, "tag '" + c.tag + "'");
}

TEST(MappingTools, LastCommaSplitsLongParameterLists)
{
    std::string tag = "X(";
    for (int i = 0; i < 100000; ++i)
        tag += "1,";
    tag += "3)";
    const PotardMappingVariant held = MakePotardMappingFromName(tag);
    EXPECT_FLOAT_EQ(held.Get()->GetFirstParameter(), 1.0f);

    const PotardMappingVariant centred = MakePotardMappingFromName("BipolarVariableCenterInvPow(2,9,0.75)");
    EXPECT_FLOAT_EQ(centred.Get()->GetFirstParameter(), 2.0f);
    EXPECT_FLOAT_EQ(centred.Get()->GetSecondParameter(), 0.75f);
}

TEST(MappingTools, ArbitraryTagsEitherBuildOrThrowCException)
{
    const std::string pieces[] = {"X", "Exp", "Inverse", "StToFreq", "PotA", "linear", "(", ")", ",",
                                  "-", "1", "0", ".", "e", "9", "nan", "inf", " ", "\t", "0x1p3",
                                  "1e40", std::string(1, '\0')};
    std::mt19937 random(20240611u);
    for (int round = 0; round < 20000; ++round)
    {
        std::string tag;
        const int count = static_cast<int>(random() % 10);
        for (int i = 0; i < count; ++i)
            tag += pieces[random() % std::size(pieces)];
        try
        {
            const PotardMappingVariant held = MakePotardMappingFromName(tag);
            ASSERT_NE(held.Get(), nullptr) << tag;
            (void)held.Get()->Map(0.5f);
            (void)held.Get()->Unmap(0.5f);
        }
        catch (const Orvanta::CException&)
        {
        }
    }
}

} // namespace
