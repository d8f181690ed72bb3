#include "ArithmeticExpression.h"

#include "basictools/CException.h"

#include <algorithm>
#include <cmath>

namespace Orvanta
{
namespace
{

constexpr int kEnd = -1;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters that end a constant name (besides the blank).
bool EndsName(char c)
{
    switch (c)
    {
    case ' ':
    case '(':
    case ')':
    case '*':
    case '/':
    case '\\':
    case '%':
    case '+':
    case '-':
    case '<':
    case '>':
    case '=':
    case '!':
    case '&':
    case '|':
        return true;
    default:
        return false;
    }
}

double Truth(bool value)
{
    return value ? 1.0 : 0.0;
}

} // namespace

std::string ArithmeticExpression::FormatError(std::string_view error, std::string_view expression, size_t position)
{
    std::string text;
    text.reserve(error.size() + expression.size() + position + 20);
    text.append(error).append(" in expression:\n");
    text.append(expression).append("\n");
    text.append(position, ' ').append("^\n");
    return text;
}

void ArithmeticExpression::Fail(std::string_view error) const
{
    ORV_THROW(FormatError(error, mText, mPosition));
}

void ArithmeticExpression::SkipBlanks()
{
    while (mPosition < mLength && mText[mPosition] == ' ')
        ++mPosition;
}

int ArithmeticExpression::PeekToken()
{
    SkipBlanks();
    return mPosition < mLength ? static_cast<unsigned char>(mText[mPosition]) : kEnd;
}

// The opening character is known to match; the rest must follow.
void ArithmeticExpression::ReadOperator(std::string_view op)
{
    ++mPosition;
    for (size_t i = 1; i < op.size(); ++i)
    {
        if (PeekToken() != static_cast<unsigned char>(op[i]))
            Fail("Unknown operator '" + std::string(op.substr(0, i)) + "', did you mean '" + std::string(op) + "' ?");
        ++mPosition;
    }
}

double ArithmeticExpression::EvaluateAll()
{
    mPosition = 0;
    mNesting = 0;
    const double value = ParseOr();
    if (mPosition < mLength)
        Fail("Unknown character or missing operator");
    return value;
}

double ArithmeticExpression::ParseOr()
{
    double value = ParseAnd();
    for (;;)
    {
        const int c = PeekToken();
        if (c == 'o')
            ReadOperator("or");
        else if (c == '|')
            ReadOperator("||");
        else
            return value;
        const double right = ParseAnd();
        value = Truth(value != 0.0 || right != 0.0);
    }
}

double ArithmeticExpression::ParseAnd()
{
    double value = ParseEquality();
    for (;;)
    {
        const int c = PeekToken();
        if (c == 'a')
            ReadOperator("and");
        else if (c == '&')
            ReadOperator("&&");
        else
            return value;
        const double right = ParseEquality();
        value = Truth(value != 0.0 && right != 0.0);
    }
}

double ArithmeticExpression::ParseEquality()
{
    double value = ParseRelational();
    for (;;)
    {
        bool equal = true;
        switch (PeekToken())
        {
        case '=':
            ReadOperator("==");
            break;
        case '!':
            ReadOperator("!=");
            equal = false;
            break;
        case 'e':
            ReadOperator("eq");
            break;
        case 'n':
            ReadOperator("ne");
            equal = false;
            break;
        default:
            return value;
        }
        const double right = ParseRelational();
        value = Truth((value == right) == equal);
    }
}

double ArithmeticExpression::ParseRelational()
{
    double value = ParseAdditive();
    for (;;)
    {
        const int c = PeekToken();
        bool less = false;
        bool orEqual = false;
        if (c == '<' || c == '>')
        {
            less = c == '<';
            ++mPosition;
            if (PeekToken() == '=')
            {
                orEqual = true;
                ++mPosition;
            }
        }
        else if (c == 'l' || c == 'g')
        {
            less = c == 'l';
            std::string read(1, static_cast<char>(c));
            ++mPosition;
            const int next = PeekToken();
            if (next != 't' && next != 'e')
            {
                if (next != kEnd)
                    read.push_back(static_cast<char>(next));
                Fail("Unknown operator '" + read + "', did you mean " + (less ? "'lt' or 'le'" : "'gt' or 'ge'") +
                     " ?");
            }
            orEqual = next == 'e';
            ++mPosition;
        }
        else
        {
            return value;
        }
        const double right = ParseAdditive();
        if (less)
            value = Truth(orEqual ? value <= right : value < right);
        else
            value = Truth(orEqual ? value >= right : value > right);
    }
}

double ArithmeticExpression::ParseAdditive()
{
    double value = ParseMultiplicative();
    for (;;)
    {
        const int c = PeekToken();
        if (c != '+' && c != '-')
            return value;
        ++mPosition;
        const double right = ParseMultiplicative();
        value = c == '+' ? value + right : value - right;
    }
}

double ArithmeticExpression::ParseMultiplicative()
{
    double value = ParseUnary();
    for (;;)
    {
        const int c = PeekToken();
        switch (c)
        {
        case '*':
        case '/':
        case '%':
        case '\\':
        case '^':
        case 'M':
        case 'm':
            break;
        default:
            return value;
        }
        ++mPosition;
        const double right = ParseUnary();
        switch (c)
        {
        case '*':
            value *= right;
            break;
        case '/':
            value /= right;
            break;
        case '%':
            value = std::fmod(value, right);
            break;
        case '\\':
            value = std::floor(value / right);
            break;
        case '^':
            value = std::pow(value, right);
            break;
        case 'M':
            value = std::max(value, right);
            break;
        default:
            value = std::min(value, right);
            break;
        }
    }
}

double ArithmeticExpression::ParseUnary()
{
    // Collected first and applied innermost first, without recursion.
    std::string operators;
    for (int c = PeekToken(); c == '!' || c == '-' || c == '+'; c = PeekToken())
    {
        operators.push_back(static_cast<char>(c));
        ++mPosition;
    }
    double value = ParsePrimary();
    for (auto it = operators.rbegin(); it != operators.rend(); ++it)
    {
        if (*it == '!')
            value = Truth(value == 0.0);
        else if (*it == '-')
            value = -value;
    }
    return value;
}

double ArithmeticExpression::ParsePrimary()
{
    const int c = PeekToken();
    if (c == kEnd)
        Fail("Unexpected end");
    if (c == '(')
    {
        if (mNesting >= kMaxNesting)
            Fail("Parentheses nested too deeply");
        ++mNesting;
        ++mPosition;
        const double value = ParseOr();
        if (PeekToken() != ')')
            Fail("Mismatched parentheses");
        ++mPosition;
        --mNesting;
        return value;
    }
    if (IsDigit(static_cast<char>(c)) || c == '.')
        return ParseNumber();
    if (mText.substr(mPosition).starts_with("count("))
        return ParseCount();
    return ParseConstant();
}

// Blanks may stand between the digits; no exponent and no sign.
double ArithmeticExpression::ParseNumber()
{
    double value = 0.0;
    while (mPosition < mLength && IsDigit(mText[mPosition]))
    {
        value = value * 10.0 + (mText[mPosition] - '0');
        ++mPosition;
        SkipBlanks();
    }
    if (mPosition < mLength && mText[mPosition] == '.')
    {
        ++mPosition;
        SkipBlanks();
        double weight = 0.1;
        while (mPosition < mLength && IsDigit(mText[mPosition]))
        {
            value += (mText[mPosition] - '0') * weight;
            weight /= 10.0;
            ++mPosition;
            SkipBlanks();
        }
    }
    return value;
}

// The items are counted, not evaluated.
double ArithmeticExpression::ParseCount()
{
    mPosition += 6;
    const size_t close = mText.find(')', mPosition);
    if (close == std::string_view::npos)
        Fail("Mismatched parentheses for count().");
    const std::string_view items = mText.substr(mPosition, close - mPosition);
    mPosition = close + 1;
    if (items.empty())
        return 0.0;
    return 1.0 + static_cast<double>(std::count(items.begin(), items.end(), ','));
}

double ArithmeticExpression::ParseConstant()
{
    const size_t start = mPosition;
    while (mPosition < mLength)
    {
        const char c = mText[mPosition];
        if (c == '$' || c == '{')
        {
            // A reference runs to its "}", whatever it holds.
            const size_t close = mText.find('}', mPosition);
            mPosition = close == std::string_view::npos ? mLength : close + 1;
            continue;
        }
        if (EndsName(c))
            break;
        ++mPosition;
    }

    std::string_view name = mText.substr(start, mPosition - start);
    if (name.starts_with("${") && name.find('}') == name.size() - 1)
        name = name.substr(2, name.size() - 3);
    if (name.empty())
        Fail("Missing operand");

    double value = 0.0;
    if (!mLookUp(mConstants, name, value))
        Fail("Unknown constant: " + std::string(name));
    return value;
}

double EvaluateArithmeticExpression(std::string_view text, const ExpressionConstants& constants)
{
    return ArithmeticExpression(text).Evaluate(constants);
}

double EvaluateArithmeticExpression(std::string_view text, const FlatExpressionConstants& constants)
{
    return ArithmeticExpression(text).Evaluate(constants);
}

} // namespace Orvanta
