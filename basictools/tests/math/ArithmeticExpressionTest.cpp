#include "basictools/math/ArithmeticExpression.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Orvanta;

namespace
{

const ExpressionConstants kConstants = {{"x", 3.0}, {"Width", 200.0}, {"a_b.c", 1.5}, {"neg", -1.0}};
const FlatExpressionConstants kFlatConstants(kConstants.begin(), kConstants.end());

struct ValueCase
{
    const char* mText;
    double mValue;
};

struct ErrorCase
{
    std::string mText;
    std::string mError;
    size_t mPosition;
};

// The thrown text; CException appends the source location after it.
std::string ErrorText(const std::string& text)
{
    try
    {
        EvaluateArithmeticExpression(text, kConstants);
    }
    catch (const CException& e)
    {
        return e.what();
    }
    return "no error";
}

void ExpectError(const ErrorCase& c)
{
    const std::string expected = ArithmeticExpression::FormatError(c.mError, c.mText, c.mPosition);
    const std::string actual = ErrorText(c.mText);
    EXPECT_EQ(expected, actual.substr(0, expected.size())) << c.mText;
    EXPECT_EQ('(', actual.size() > expected.size() ? actual[expected.size()] : '\0') << c.mText;
}

} // namespace

TEST(ArithmeticExpression, EvaluatesOperatorsWithTheirPrecedence)
{
    const ValueCase cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"8 / 2 / 2", 2},
        {"7 \\ 2", 3},
        {"-7 \\ 2", -4},
        {"7 % 4", 3},
        {"-7 % 4", -3},
        {"2 ^ 3 ^ 2", 64},
        {"-2 ^ 2", 4},
        {"2 * 3 ^ 2", 36},
        {"5 M 3", 5},
        {"5 m 3", 3},
        {"1 < 2 and 2 le 2", 1},
        {"1 lt 2", 1},
        {"2 > 1", 1},
        {"1 gt 1", 0},
        {"1 >= 2", 0},
        {"1 ge 1", 1},
        {"2 <= 1", 0},
        {"2 == 2", 1},
        {"2 != 2", 0},
        {"2 eq 2", 1},
        {"3 ne 2", 1},
        {"1 < 2 == 1", 1},
        {"1 or 0 and 0", 1},
        {"0 and 1 or 1", 1},
        {"0 || 0", 0},
        {"2 && 3", 1},
        {"1 = = 1", 1},
        {"1 & & 0", 0},
        {"!0", 1},
        {"!5", 0},
        {"--3", 3},
        {"+-+2", -2},
        {"-!0", -1},
        {"!-1", 0},
        {"1 - -1", 2},
    };
    for (const ValueCase& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.mValue, EvaluateArithmeticExpression(c.mText, kConstants)) << c.mText;
        EXPECT_DOUBLE_EQ(c.mValue, EvaluateArithmeticExpression(c.mText, kFlatConstants)) << c.mText;
    }
}

TEST(ArithmeticExpression, ReadsNumbersConstantsAndCounts)
{
    const ValueCase cases[] = {
        {"1 2", 12},
        {".5", 0.5},
        {"3.25", 3.25},
        {"0.125 ", 0.125},
        {"  1 + 2  ", 3},
        {"x ^ 2", 9},
        {"${x} * 2", 6},
        {"Width/4", 50},
        {"a_b.c * 2", 3},
        {"neg*x", -3},
        {"count(a, b, c)", 3},
        {"count()", 0},
        {"count(x) + 1", 2},
        {"(((x)))", 3},
    };
    for (const ValueCase& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.mValue, EvaluateArithmeticExpression(c.mText, kConstants)) << c.mText;
        EXPECT_DOUBLE_EQ(c.mValue, EvaluateArithmeticExpression(c.mText, kFlatConstants)) << c.mText;
    }
}

TEST(ArithmeticExpression, FormatsErrorWithCaretUnderPosition)
{
    EXPECT_EQ("Unexpected end in expression:\n1 +\n   ^\n", ArithmeticExpression::FormatError("Unexpected end", "1 +", 3));
}

TEST(ArithmeticExpression, ReportsErrorsWithTextAndPosition)
{
    const ErrorCase cases[] = {
        {"1 +", "Unexpected end", 3},
        {"", "Unexpected end", 0},
        {"   ", "Unexpected end", 3},
        {"(1", "Mismatched parentheses", 2},
        {"((1)", "Mismatched parentheses", 4},
        {"(1 ? 2)", "Mismatched parentheses", 3},
        {"1)", "Unknown character or missing operator", 1},
        {"1 ? 2", "Unknown character or missing operator", 2},
        {"1.2.3", "Unknown character or missing operator", 3},
        {"1 = 2", "Unknown operator '=', did you mean '==' ?", 4},
        {"1 =", "Unknown operator '=', did you mean '==' ?", 3},
        {"1 | 2", "Unknown operator '|', did you mean '||' ?", 4},
        {"1 an 2", "Unknown operator 'an', did you mean 'and' ?", 5},
        {"1 ex 2", "Unknown operator 'e', did you mean 'eq' ?", 3},
        {"1 lx 2", "Unknown operator 'lx', did you mean 'lt' or 'le' ?", 3},
        {"1 g", "Unknown operator 'g', did you mean 'gt' or 'ge' ?", 3},
        {"x^2", "Unknown constant: x^2", 3},
        {"y + 1", "Unknown constant: y", 1},
        {"${x", "Unknown constant: ${x", 3},
        {"${}", "Missing operand", 3},
        {"1 + )", "Missing operand", 4},
        {"1 * * 2", "Missing operand", 4},
        {"count(a", "Mismatched parentheses for count().", 6},
    };
    for (const ErrorCase& c : cases)
        ExpectError(c);
}

TEST(ArithmeticExpression, BoundsNestingOfParentheses)
{
    const int depth = ArithmeticExpression::kMaxNesting;
    const std::string deepest = std::string(depth, '(') + "x" + std::string(depth, ')');
    EXPECT_DOUBLE_EQ(3.0, EvaluateArithmeticExpression(deepest, kConstants));

    ExpectError({std::string(depth + 1, '(') + "1" + std::string(depth + 1, ')'), "Parentheses nested too deeply",
                 static_cast<size_t>(depth)});
    ExpectError({std::string(1000000, '('), "Parentheses nested too deeply", static_cast<size_t>(depth)});
}

TEST(ArithmeticExpression, HostileInputEvaluatesOrThrowsWithoutCrashing)
{
    EXPECT_TRUE(std::isinf(EvaluateArithmeticExpression(std::string(400, '9'), kConstants)));
    EXPECT_DOUBLE_EQ(1.0, EvaluateArithmeticExpression(std::string(1000000, '-') + "1", kConstants));
    EXPECT_TRUE(std::isinf(EvaluateArithmeticExpression("1 / 0", kConstants)));
    EXPECT_TRUE(std::isnan(EvaluateArithmeticExpression("1 % 0", kConstants)));

    std::string longSum = "1";
    for (int i = 0; i < 100000; ++i)
        longSum += "+1";
    EXPECT_DOUBLE_EQ(100001.0, EvaluateArithmeticExpression(longSum, kConstants));

    const std::string withNul("1 +\0 2", 6);
    EXPECT_THROW(EvaluateArithmeticExpression(withNul, kConstants), CException);
}
