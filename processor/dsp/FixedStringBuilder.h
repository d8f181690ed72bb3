#pragma once
// A text written into a caller's buffer of fixed capacity: cut at capacity - 1
// characters, always zero-terminated, with a count of the length the whole text
// would have had. Parameter names are composed through it without allocating.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Orvanta::dsp
{

class FixedStringBuilder
{
public:
    // wanted is the caller's start value of the full-length count (the
    // processor starts it at 1, for the terminator).
    FixedStringBuilder(char* buffer, uint64_t capacity, uint64_t wanted = 0);

    void Append(const char* text, uint64_t count);
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void AppendSeparator() { Append("_", 1); }
    // Decimal digits only: no sign, no leading zeros, "0" for 0.
    void AppendUnsigned(uint64_t value);

    uint64_t GetCapacity() const { return mCapacity; }
    const char* GetBuffer() const { return mBuffer; }
    uint64_t GetLength() const { return mLength; }
    uint64_t GetWanted() const { return mWanted; }
    std::string_view GetText() const { return {mBuffer ? mBuffer : "", mBuffer ? mLength : 0}; }

private:
    uint64_t mCapacity;
    char* mBuffer;
    uint64_t mLength = 0;
    uint64_t mWanted;
};

} // namespace Orvanta::dsp
