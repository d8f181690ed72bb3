#pragma once
// A growable byte string whose per-byte operations always inline; the
// parser collects names and values in it.

#include "CopyBytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace sfz
{

class ByteString
{
public:
    explicit ByteString(size_t reserved = 0) { reserve(reserved); }

    bool empty() const { return mSize == 0; }
    size_t size() const { return mSize; }
    const char* data() const { return mData.get(); }
    std::string_view view() const { return { mData.get(), mSize }; }
    // The text with a NUL written after it, for callers that hand it on as C text.
    std::string_view terminatedView()
    {
        reserve(mSize + 1);
        mData[mSize] = 0;
        return view();
    }
    char back() const { return mData[mSize - 1]; }

    void clear() { mSize = 0; }
    void pop_back() { --mSize; }
    [[gnu::always_inline]] void push_back(char c)
    {
        if (mSize == mCapacity)
            reserve(std::max<size_t>(mCapacity + 1, 64));
        mData[mSize++] = c;
    }
    void append(std::string_view text)
    {
        reserve(mSize + text.size());
        copyBytes(mData.get() + mSize, text.data(), text.size());
        mSize += text.size();
    }

    void reserve(size_t capacity)
    {
        if (capacity <= mCapacity)
            return;
        capacity = std::max(capacity, 2 * mCapacity);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (mSize)
            std::memcpy(grown.get(), mData.get(), mSize);
        mData = std::move(grown);
        mCapacity = capacity;
    }

private:
    std::unique_ptr<char[]> mData;
    size_t mSize = 0;
    size_t mCapacity = 0;
};

} // namespace sfz
