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

} // namespace Orvanta::dsp
