#include "basictools/stlutils/StringConstants.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvanta;

namespace
{

std::string ThrownText(const std::string& text, const StringConstantTable& constants)
{
    try
    {
        ReplaceStringConstants(text, constants);
    }
    catch (const CException& e)
    {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(StringConstants, ReplacesPlainAndNestedReferences)
{
    const StringConstantTable constants = {
        {"N", "3"}, {"B", "x"}, {"Ax", "5"}, {"Empty", ""}, {"Av", "v"}, {"Self", "${Self}"}};
    const struct
    {
        const char* mText;
        const char* mResult;
    } cases[] = {
        {"gain_${N}", "gain_3"},
        {"no reference", "no reference"},
        {"${N}${N}-${B}", "33-x"},
        {"${A${B}}", "5"},
        {"[${A${B}}]", "[5]"},
        {"${Av${Empty}}", "v"},
        // Inserted text is not searched again at the top level.
        {"${Self}", "${Self}"},
        {"$N {N}", "$N {N}"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.mResult, ReplaceStringConstants(c.mText, constants)) << c.mText;
        EXPECT_EQ(c.mResult, stlutils::ExpandVariables(c.mText, constants)) << c.mText;
    }
}

TEST(StringConstants, ThrowsOnMissingBraceAndUnknownName)
{
    const StringConstantTable constants = {{"Y", "y"}};
    EXPECT_EQ(0u, ThrownText("${A", constants).find("Brackets mismatch in string: ${A("));
    EXPECT_EQ(0u, ThrownText("a ${Y${Y} b", constants).find("Brackets mismatch in string: a ${Y${Y} b("));
    EXPECT_EQ(0u, ThrownText("${X}-${Y}", constants).find("In string \"${X}-${Y}\", constant not found: X("));
    EXPECT_THROW(stlutils::ExpandVariables("${A", constants), CException);
}

TEST(StringConstants, ExpandVariablesKeepsUnknownReferences)
{
    const StringConstantTable constants = {{"Y", "y"}};
    EXPECT_EQ("${X}-y", stlutils::ExpandVariables("${X}-${Y}", constants));
    EXPECT_EQ("${A${X}}", stlutils::ExpandVariables("${A${X}}", constants));
}

TEST(StringConstants, SelfReferenceInsideReferenceThrowsInsteadOfGrowing)
{
    const StringConstantTable constants = {{"B", "x${B}"}, {"Ax", "5"}};
    EXPECT_EQ(0u, ThrownText("${A${B}}", constants).find("Recursive constant in string: ${A${B}}("));
}

TEST(StringConstants, DeepNestingDoesNotExhaustTheStack)
{
    const StringConstantTable constants = {{"v", "v"}, {"", "v"}};
    const int depth = 5000;
    std::string nested;
    for (int i = 0; i < depth; ++i)
        nested += "${";
    EXPECT_EQ("v", ReplaceStringConstants(nested + std::string(depth, '}'), constants));
    EXPECT_THROW(ReplaceStringConstants(nested, constants), CException);
}
