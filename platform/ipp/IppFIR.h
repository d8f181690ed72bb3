#pragma once
// Stands in for Intel IPP's single-rate FIR filter with 32-bit float taps
// (ippsFIRSRGetSize, ippsFIRSRInit_32f, ippsFIRSR_32f), as a direct form.
//
// y[n] = sum over k of taps[k] x[n - k]. The delay lines hold the tapsLen - 1
// inputs before the block, oldest first; a null source delay line reads as
// zeros, and the destination delay line receives the last tapsLen - 1 inputs
// of the block (the same buffer may serve as both). Filtering in place is
// allowed; it neither allocates nor locks.

#include "platform/ipp/IppTypes.h"

struct IppsFIRSpec_32f;

// Only ipp32f taps are offered.
IppStatus ippsFIRSRGetSize(int tapsLen, IppDataType tapsType, int* pSpecSize, int* pBufSize);
// pSpec: pSpecSize bytes of any alignment, used as the spec structure itself.
IppStatus ippsFIRSRInit_32f(const Ipp32f* pTaps, int tapsLen, IppAlgType algType, IppsFIRSpec_32f* pSpec);
IppStatus ippsFIRSR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRSpec_32f* pSpec,
                        const Ipp32f* pDlySrc, Ipp32f* pDlyDst, Ipp8u* pBuf);
