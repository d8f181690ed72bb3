#pragma once
// Dotted version strings ("1.2.3") and their comparison.

#include <cstdint>
#include <string_view>

namespace Orvanta
{

// A missing part is 0.
struct VersionTriple
{
    int32_t mMajor = 0;
    int32_t mMinor = 0;
    int32_t mPatch = 0;

    bool operator==(const VersionTriple&) const = default;
};

// Never throws: unreadable parts read as 0.
VersionTriple ParseVersion(std::string_view text);
bool VersionLessOrEqual(const VersionTriple& a, const VersionTriple& b);
bool IsVersionAtMost(const VersionTriple& version, std::string_view text);

} // namespace Orvanta
