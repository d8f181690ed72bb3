#include "NaturalOrder.h"

#include "basictools/LogStatements.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Orvanta
{
namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char LowerCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The number of the digit run starting at start; a run too large for
// 64 bits counts as the largest value.
int64_t ReadDigitRun(std::string_view text, size_t start)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    bool outOfRange = false;
    for (size_t i = start; i < text.size() && IsDigit(text[i]); ++i)
    {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10)
            outOfRange = true;
        else
            value = value * 10 + digit;
    }
    if (outOfRange)
    {
        ORV_LOG("common", CLog::kError, "Conversion from string to Long Long Int reached out of range.");
        return kMax;
    }
    return value;
}

} // namespace

bool NaturalLessNoCase(std::string_view a, std::string_view b)
{
    if (a.empty())
        return !b.empty();
    if (b.empty())
        return false;

    const size_t common = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < common && LowerCase(a[i]) == LowerCase(b[i]))
        ++i;
    if (i == common)
        return a.size() < b.size();

    if (IsDigit(a[i]) && IsDigit(b[i]))
    {
        // Numbers compare whole: go back to where the shared digit run began,
        // so that 12 comes before 100.
        size_t runStart = i;
        while (runStart > 0 && IsDigit(a[runStart - 1]))
            --runStart;
        const int64_t numberA = ReadDigitRun(a, runStart);
        const int64_t numberB = ReadDigitRun(b, runStart);
        if (numberA != numberB)
            return numberA < numberB;
        return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
    }
    return static_cast<signed char>(LowerCase(a[i])) < static_cast<signed char>(LowerCase(b[i]));
}

} // namespace Orvanta
