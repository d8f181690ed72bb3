#pragma once
// Channel buffers for benchmark contexts, each with the one float that module
// inputs carry in front of their first sample.
#include <cstdint>
#include <vector>

namespace Bench
{

struct Buffers
{
    Buffers(uint32_t channels, uint32_t frames)
        : mStorage(channels, std::vector<float>(frames + 4, 0.0f))
    {
        for (auto& channel : mStorage)
            mPointers.push_back(channel.data() + 4);
    }
    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

} // namespace Bench
