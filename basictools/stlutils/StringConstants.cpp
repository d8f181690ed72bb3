#include "StringConstants.h"

#include "basictools/CException.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace Orvanta
{
namespace
{

constexpr std::string_view kReferenceStart = "${";

// Inner replacements by texts holding "$" (the only ones that can form new
// references) for one outer reference; reached when a constant refers to itself.
constexpr size_t kMaxInnerReplacements = 1024;

// Nested references are resolved innermost first. Open references are kept
// on an explicit stack, so deeply nested input cannot exhaust the call stack.
std::string Substitute(const std::string& text, const StringConstantTable& constants, bool keepUnknown)
{
    if (text.find(kReferenceStart) == std::string::npos)
        return text;

    std::string result = text;
    std::vector<size_t> openReferences;
    size_t innerReplacements = 0;
    size_t position = 0;
    for (;;)
    {
        const size_t nextStart = result.find(kReferenceStart, position);
        if (openReferences.empty())
        {
            if (nextStart == std::string::npos)
                return result;
            openReferences.push_back(nextStart);
            position = nextStart + kReferenceStart.size();
            continue;
        }

        const size_t close = result.find('}', position);
        if (close == std::string::npos)
            ORV_THROW("Brackets mismatch in string: " + text);
        if (nextStart < close)
        {
            openReferences.push_back(nextStart);
            position = nextStart + kReferenceStart.size();
            continue;
        }

        const size_t start = openReferences.back();
        openReferences.pop_back();
        const size_t nameStart = start + kReferenceStart.size();
        const std::string_view name(result.data() + nameStart, close - nameStart);

        size_t insertedLength = close + 1 - start;
        const auto found = constants.find(name);
        if (found != constants.end())
        {
            if (!openReferences.empty() && found->second.find('$') != std::string::npos &&
                ++innerReplacements > kMaxInnerReplacements)
                ORV_THROW("Recursive constant in string: " + text);
            result.replace(start, insertedLength, found->second);
            insertedLength = found->second.size();
        }
        else if (!keepUnknown)
        {
            ORV_THROW("In string \"" + text + "\", constant not found: " + std::string(name));
        }

        // An outer reference goes on from the second inserted character; at
        // the top level the inserted text is not searched again.
        if (openReferences.empty())
        {
            position = start + insertedLength;
            innerReplacements = 0;
        }
        else
        {
            position = start + std::min<size_t>(insertedLength, 1);
        }
    }
}

} // namespace

std::string ReplaceStringConstants(const std::string& text, const StringConstantTable& constants)
{
    return Substitute(text, constants, false);
}

namespace stlutils
{

std::string ExpandVariables(const std::string& text, const StringConstantTable& constants)
{
    return Substitute(text, constants, true);
}

} // namespace stlutils

} // namespace Orvanta
