#include "VersionString.h"

#include "StringTools.h"
#include "basictools/LogStatements.h"

#include <limits>
#include <tuple>
#include <vector>

namespace Orvanta
{
namespace
{

// Leading blanks and a sign allowed, stops at the first non-digit, no digits
// gives 0; a value beyond 32 bits saturates.
int32_t ReadLeadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
        {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

VersionTriple ParseVersion(std::string_view text)
{
    VersionTriple version;
    if (text.empty())
    {
        ORV_LOG("common", CLog::kNotice, "Empty version");
        return version;
    }

    std::vector<std::string_view> pieces;
    SplitStringToViews(text, ".", pieces);
    if (pieces.size() > 3)
        ORV_LOG("common", CLog::kNotice,
                "Version provided with more than 3 numbers. Be careful, comparison is only performed on the 3 first "
                "numbers");

    int32_t* const parts[] = {&version.mMajor, &version.mMinor, &version.mPatch};
    for (size_t i = 0; i < pieces.size() && i < 3; ++i)
        *parts[i] = ReadLeadingInteger(pieces[i]);
    return version;
}

bool VersionLessOrEqual(const VersionTriple& a, const VersionTriple& b)
{
    return std::tie(a.mMajor, a.mMinor, a.mPatch) <= std::tie(b.mMajor, b.mMinor, b.mPatch);
}

bool IsVersionAtMost(const VersionTriple& version, std::string_view text)
{
    return VersionLessOrEqual(version, ParseVersion(text));
}

} // namespace Orvanta
