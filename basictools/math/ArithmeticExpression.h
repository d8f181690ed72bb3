#pragma once
// Evaluator of the small arithmetic and logic language in which descriptions
// write numbers and conditions ("${Width} * 2", "count(a, b) > 1 and x ne 0").

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Orvanta
{

using ExpressionConstants = std::map<std::string, double, std::less<>>;
using FlatExpressionConstants = absl::flat_hash_map<std::string, double>;

// Recursive descent over doubles; errors throw CException with the text
// from FormatError.
class ArithmeticExpression
{
public:
    // Deepest nesting of parentheses accepted, so that hostile input cannot
    // exhaust the stack.
    static constexpr int32_t kMaxNesting = 64;

    explicit ArithmeticExpression(std::string_view text) : mText(text), mLength(text.size()) {}

    template <typename Constants>
    double Evaluate(const Constants& constants)
    {
        mConstants = &constants;
        mLookUp = &LookUpIn<Constants>;
        return EvaluateAll();
    }

    // The error, the expression and a caret under the position of the error.
    static std::string FormatError(std::string_view error, std::string_view expression, size_t position);

private:
    using LookUpFunction = bool (*)(const void* constants, std::string_view name, double& value);

    template <typename Constants>
    static bool LookUpIn(const void* constants, std::string_view name, double& value)
    {
        const Constants& table = *static_cast<const Constants*>(constants);
        // Abseil's hash takes its own string view type.
        const auto found = table.find(absl::string_view(name.data(), name.size()));
        if (found == table.end())
            return false;
        value = found->second;
        return true;
    }

    double EvaluateAll();
    double ParseOr();
    double ParseAnd();
    double ParseEquality();
    double ParseRelational();
    double ParseAdditive();
    double ParseMultiplicative();
    double ParseUnary();
    double ParsePrimary();
    double ParseNumber();
    double ParseCount();
    double ParseConstant();

    int PeekToken();
    void SkipBlanks();
    void ReadOperator(std::string_view op);
    [[noreturn]] void Fail(std::string_view error) const;

    std::string_view mText;
    size_t mLength = 0;
    size_t mPosition = 0;
    int32_t mNesting = 0;
    const void* mConstants = nullptr;
    LookUpFunction mLookUp = nullptr;
};

double EvaluateArithmeticExpression(std::string_view text, const ExpressionConstants& constants);
double EvaluateArithmeticExpression(std::string_view text, const FlatExpressionConstants& constants);

} // namespace Orvanta
