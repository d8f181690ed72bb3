#include "Opcode.h"

#include <absl/strings/numbers.h>
#include <absl/strings/string_view.h>

namespace sfz
{

namespace
{
constexpr uint64_t kHashOffset = 2166136261u;
constexpr uint64_t kHashPrime = 16777619u;

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isTrimmed(char c)
{
    return c == ' ' || c == '\r' || c == '\t' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr uint64_t hashStep(uint64_t state, unsigned char byte)
{
    return (state ^ byte) * kHashPrime;
}

OpcodeCategory categoryOf(std::string_view name)
{
    if (name.empty() || !isDigit(name.back()))
        return OpcodeCategory::Normal;
    while (!name.empty() && isDigit(name.back()))
        name.remove_suffix(1);
    const auto endsWith = [name](std::string_view suffix) { return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix; };
    if (endsWith("_oncc") || endsWith("_cc"))
        return OpcodeCategory::OnCc;
    if (endsWith("_curvecc"))
        return OpcodeCategory::CurveCc;
    if (endsWith("_stepcc"))
        return OpcodeCategory::StepCc;
    if (endsWith("_smoothcc"))
        return OpcodeCategory::SmoothCc;
    return OpcodeCategory::Normal;
}
} // namespace

Opcode::Opcode(std::string_view inputName, std::string_view inputValue)
    : name(trim(inputName))
    , value(trim(inputValue))
    , category(categoryOf(inputName))
{
    uint64_t state = kHashOffset;
    size_t i = 0;
    while (i < name.size())
    {
        if (!isDigit(name[i]))
        {
            if (name[i] != '&')
                state = hashStep(state, static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        const size_t runStart = i;
        while (i < name.size() && isDigit(name[i]))
            ++i;
        uint32_t number = 0;
        // A run too large for 32 bits leaves no trace.
        if (absl::SimpleAtoi(absl::string_view(name.data() + runStart, i - runStart), &number))
        {
            state = hashStep(state, '&');
            parameters.push_back(static_cast<uint16_t>(number));
        }
    }
    lettersOnlyHash = state;
}

} // namespace sfz
