#pragma once
// Stands in for Intel IPP's aligned allocation, release, zero fill and copy
// (ippsMalloc_8u/_32f, ippsFree, ippsZero_32f, ippsCopy_32f).

#include "platform/ipp/IppTypes.h"

// Blocks aligned to 64 bytes; null for len <= 0 or when memory runs out.
Ipp8u* ippsMalloc_8u(int len);
Ipp32f* ippsMalloc_32f(int len);
// Releases a block of ippsMalloc_*; null is ignored.
void ippsFree(void* ptr);

IppStatus ippsZero_32f(Ipp32f* pDst, int len);
// Overlapping ranges are copied as if through a temporary.
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
