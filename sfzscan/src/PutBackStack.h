#pragma once
// The reader's put-back stack. Bytes are kept in reading order at the end of
// their storage, so that the top and the bytes under it read forward and a
// put-back sequence is one copy.

#include "CopyBytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace sfz
{

class PutBackStack
{
public:
    explicit PutBackStack(size_t reserved) { grow(reserved); }

    bool empty() const { return mTop == mCapacity; }
    size_t size() const { return mCapacity - mTop; }
    // The next byte to be read, then the ones after it.
    const char* data() const { return mData.get() + mTop; }
    char top() const { return mData[mTop]; }

    void pop(size_t count = 1) { mTop += count; }
    [[gnu::always_inline]] void push(char c)
    {
        if (mTop == 0)
            grow(1);
        mData[--mTop] = c;
    }
    // `bytes` end up on top, its first byte next.
    void push(std::string_view bytes)
    {
        if (mTop < bytes.size())
            grow(bytes.size());
        mTop -= bytes.size();
        copyBytes(mData.get() + mTop, bytes.data(), bytes.size());
    }

private:
    void grow(size_t atLeast)
    {
        const size_t used = size();
        const size_t capacity = std::max({ size_t { 64 }, 2 * mCapacity, used + atLeast });
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (used)
            std::memcpy(grown.get() + capacity - used, data(), used);
        mData = std::move(grown);
        mTop = capacity - used;
        mCapacity = capacity;
    }

    std::unique_ptr<char[]> mData;
    size_t mCapacity = 0;
    size_t mTop = 0;
};

} // namespace sfz
