#pragma once
// Stands in for Intel IPP's single-precision real FFT (size query, set-up and
// the transforms between real signals and the packed CCS spectrum), on FFTW.
//
// CCS layout of a transform of n = 2^order samples: n/2 + 1 complex bins from
// DC to Nyquist, real and imaginary interleaved (n + 2 floats); the imaginary
// parts of DC and Nyquist are 0. Set-up plans the transform and may allocate
// and lock; the transforms themselves neither allocate nor lock and may run
// concurrently on one spec structure, each caller with its own work buffer.
// The work buffer is required: a null one is refused with ippStsNullPtrErr.

#include "platform/ipp/IppTypes.h"

struct IppsFFTSpec_R_32f;

// Orders 0 to 27; flag one of IPP_FFT_*; the hint is accepted and ignored.
IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize);
// Builds the spec structure inside pSpec (pSpecSize bytes of any alignment)
// and returns it through ppFFTSpec; pSpecBuffer may be null.
IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec,
                            Ipp8u* pSpecBuffer);

// n real samples to the CCS spectrum (n + 2 floats).
IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
// In place on a buffer of n + 2 floats.
IppStatus ippsFFTFwd_RToCCS_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
// CCS spectrum (n + 2 floats) to n real samples; the source is left intact.
IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CCSToR_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
