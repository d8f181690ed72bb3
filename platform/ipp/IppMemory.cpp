#include "platform/ipp/IppMemory.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr std::size_t kAlignment = 64;

void* AllocateAligned(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    return std::aligned_alloc(kAlignment, rounded);
}

} // namespace

Ipp8u* ippsMalloc_8u(int len)
{
    if (len <= 0)
        return nullptr;
    return static_cast<Ipp8u*>(AllocateAligned(static_cast<std::size_t>(len)));
}

Ipp32f* ippsMalloc_32f(int len)
{
    if (len <= 0)
        return nullptr;
    return static_cast<Ipp32f*>(AllocateAligned(static_cast<std::size_t>(len) * sizeof(Ipp32f)));
}

void ippsFree(void* ptr)
{
    std::free(ptr);
}

IppStatus ippsZero_32f(Ipp32f* pDst, int len)
{
    if (!pDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    std::memmove(pDst, pSrc, static_cast<std::size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}
