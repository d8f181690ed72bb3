#pragma once
// Byte classes of the SFZ syntax; bytes 128 to 255 belong to none of them.

#include <array>
#include <cstdint>
#include <string_view>

namespace sfz
{

namespace detail
{
enum : uint8_t
{
    kIdentifierClass = 1,
    kOpcodeNameClass = 2,
    // Bytes an opcode value never simply runs over: line ends, '<', '/', blanks.
    kValueStopClass = 4,
};

constexpr std::array<uint8_t, 256> makeClassTable()
{
    std::array<uint8_t, 256> table {};
    for (int c = 0; c < 256; ++c)
    {
        const bool identifier = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        const bool valueStop = c == '\n' || c == '\r' || c == '<' || c == '/' || c == ' ' || c == '\t';
        table[c] = (identifier ? kIdentifierClass | kOpcodeNameClass : 0) | (c == '$' ? kOpcodeNameClass : 0)
            | (valueStop ? kValueStopClass : 0);
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> kClassTable = makeClassTable();
} // namespace detail

// All tests accept -1 (end of input), which belongs to no class.
constexpr bool isIdentifierChar(int c)
{
    return c >= 0 && c < 256 && (detail::kClassTable[c] & detail::kIdentifierClass);
}

constexpr bool isOpcodeNameChar(int c)
{
    return c >= 0 && c < 256 && (detail::kClassTable[c] & detail::kOpcodeNameClass);
}

// Any byte of an opcode value other than those that may end it.
constexpr bool isPlainValueChar(int c)
{
    return c >= 0 && c < 256 && !(detail::kClassTable[c] & detail::kValueStopClass);
}

constexpr bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

constexpr bool isIdentifier(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isIdentifierChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

inline constexpr std::string_view kBlankChars = " \t";

} // namespace sfz
