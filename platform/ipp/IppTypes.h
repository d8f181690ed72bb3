#pragma once
// Stands in for the basic types, status codes and option values of Intel IPP
// that the DSP code passes to and receives from the functions of this layer.

#include <cstdint>

using Ipp8u = std::uint8_t;
using Ipp32s = std::int32_t;
using Ipp32f = float;
using IppStatus = int;

enum : IppStatus
{
    ippStsAlgTypeErr = -228,
    ippStsFIRLenErr = -26,
    ippStsContextMatchErr = -17,
    ippStsFftFlagErr = -16,
    ippStsFftOrderErr = -15,
    ippStsDataTypeErr = -12,
    ippStsMemAllocErr = -9,
    ippStsNullPtrErr = -8,
    ippStsSizeErr = -6,
    ippStsBadArgErr = -5,
    ippStsNoErr = 0,
};

enum IppHintAlgorithm
{
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2,
};

enum IppAlgType
{
    ippAlgAuto = 0,
    ippAlgDirect = 1,
    ippAlgFFT = 2,
};

enum IppDataType
{
    ipp32f = 13,
    ipp64f = 19,
};

// Normalization flags of the FFT functions.
inline constexpr int IPP_FFT_DIV_FWD_BY_N = 1;
inline constexpr int IPP_FFT_DIV_INV_BY_N = 2;
inline constexpr int IPP_FFT_DIV_BY_SQRTN = 4;
inline constexpr int IPP_FFT_NODIV_BY_ANY = 8;
