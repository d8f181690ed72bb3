#pragma once
// Splitting, joining and replacing text, and small text conversions.

#include <cstdint>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta
{

// Without wholeSeparator: cut at any character of separators, dropping empty
// pieces. With it: cut at each occurrence of the whole separator string,
// keeping empty pieces (a separator at the very start is skipped).
std::vector<std::string> SplitString(std::string_view text, std::string_view separators, bool wholeSeparator);

// The split at separator characters, as views into text.
void SplitStringToViews(std::string_view text, std::string_view separators, std::vector<std::string_view>& pieces);

// Replaces every occurrence of search, left to right; true when any was replaced.
bool ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
std::string ReplaceAllCopy(std::string text, std::string_view search, std::string_view replacement);

// Replaces each name of names that is not excluded by its number, in map order.
std::string ReplaceNamesByNumbers(std::string text, const std::map<std::string, int32_t>& names,
                                  const std::vector<std::string>& excludedNames);

// Each character pair read as one hexadecimal byte; empty for an odd length.
std::string HexToBytes(std::string_view text);

// Each "%" of the template replaced by a random lower-case hexadecimal digit.
std::string MakeRandomHexId(std::string idTemplate);

// True when the whole text reads as one float with the standard stream reader.
bool IsNumber(const std::string& text);

namespace stlutils
{

template <typename Iterator>
std::string join(std::string_view separator, Iterator begin, Iterator end)
{
    if constexpr (std::random_access_iterator<Iterator>)
    {
        if (end < begin)
            throw std::invalid_argument("stlutils::join : end must be reachable from begin");
    }
    std::string result;
    for (Iterator it = begin; it != end; ++it)
    {
        if (it != begin)
            result.append(separator);
        result.append(*it);
    }
    return result;
}

template <typename Range>
std::string join(std::string_view separator, const Range& range)
{
    return join(separator, std::begin(range), std::end(range));
}

} // namespace stlutils

} // namespace Orvanta
