#pragma once
// Copies a few bytes without a call: the texts the parser moves around are
// mostly shorter than 16 bytes.

#include <cstdint>
#include <cstring>

namespace sfz
{

[[gnu::always_inline]] inline void copyBytes(char* to, const char* from, size_t count)
{
    if (count >= 8 && count <= 16)
    {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    }
    else if (count >= 4 && count < 8)
    {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    }
    else if (count < 4)
    {
        for (size_t i = 0; i < count; ++i)
            to[i] = from[i];
    }
    else
    {
        std::memcpy(to, from, count);
    }
}

} // namespace sfz
