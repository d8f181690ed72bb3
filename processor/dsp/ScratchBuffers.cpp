#include "dsp/ScratchBuffers.h"

namespace Orvanta::dsp
{

uint32_t AllocateScratchBuffers(uint32_t blockSize, AlignedVector<float>& storage, float*& first, float*& second)
{
    const uint32_t length = RoundUpToFour(blockSize);
    storage.assign(2u * static_cast<size_t>(length), 0.0f);
    first = storage.data();
    second = storage.data() + length;
    return 2;
}

void AllocateScratchBuffers(uint32_t blockSize, AlignedVector<float>& storage, float** buffers, uint32_t count)
{
    const uint32_t length = RoundUpToFour(blockSize);
    storage.assign(static_cast<size_t>(count) * length, 0.0f);
    storage.shrink_to_fit();
    for (uint32_t k = 0; k < count; ++k)
        buffers[k] = storage.data() + static_cast<size_t>(k) * length;
}

} // namespace Orvanta::dsp
