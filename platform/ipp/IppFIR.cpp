#include "platform/ipp/IppFIR.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace
{

constexpr std::uint32_t kSpecMagic = 0x52495346; // "FSIR"
// Samples filtered per pass through the work buffer.
constexpr std::size_t kChunk = 256;

} // namespace

// Header followed by the taps in reverse order.
struct IppsFIRSpec_32f
{
    std::uint32_t magic = kSpecMagic;
    int tapsLen = 0;

    float* ReversedTaps() { return reinterpret_cast<float*>(this + 1); }
};

namespace
{

IppsFIRSpec_32f* AlignedSpec(void* memory, std::size_t bytes)
{
    void* place = memory;
    return static_cast<IppsFIRSpec_32f*>(std::align(alignof(IppsFIRSpec_32f), sizeof(IppsFIRSpec_32f), place, bytes));
}

std::size_t SpecBytes(int tapsLen)
{
    return sizeof(IppsFIRSpec_32f) + alignof(IppsFIRSpec_32f) + static_cast<std::size_t>(tapsLen) * sizeof(float);
}

using Float4 = float __attribute__((vector_size(16)));

Float4 LoadFour(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// 4 * Registers outputs from window[0 ..], summed from the first tap on.
template <std::size_t Registers>
void FilterGroup(const float* reversed, std::size_t taps, const float* x, float* out)
{
    Float4 sum[Registers] = {};
    for (std::size_t k = 0; k < taps; ++k, ++x)
    {
        const float tap = reversed[k];
        const Float4 t = {tap, tap, tap, tap};
#pragma GCC unroll 8
        for (std::size_t r = 0; r < Registers; ++r)
            sum[r] += t * LoadFour(x + 4 * r);
    }
    std::memcpy(out, sum, sizeof(sum));
}

// window[0 .. count + taps - 2] holds the inputs from x[n - taps + 1] on;
// output i is the dot product of the reversed taps with window[i ..], summed
// from the first tap on.
void FilterWindow(const float* reversed, std::size_t taps, const float* window, float* out, std::size_t count)
{
    std::size_t i = 0;
    // Outputs in groups of eight, four and two registers: each tap is
    // broadcast once per group.
    for (; i + 32 <= count; i += 32)
        FilterGroup<8>(reversed, taps, window + i, out + i);
    for (; i + 16 <= count; i += 16)
        FilterGroup<4>(reversed, taps, window + i, out + i);
    for (; i + 8 <= count; i += 8)
        FilterGroup<2>(reversed, taps, window + i, out + i);
    for (; i < count; ++i)
    {
        float sum = 0.0f;
        for (std::size_t k = 0; k < taps; ++k)
            sum += reversed[k] * window[i + k];
        out[i] = sum;
    }
}

} // namespace

IppStatus ippsFIRSRGetSize(int tapsLen, IppDataType tapsType, int* pSpecSize, int* pBufSize)
{
    if (!pSpecSize || !pBufSize)
        return ippStsNullPtrErr;
    if (tapsLen <= 0)
        return ippStsFIRLenErr;
    if (tapsType != ipp32f)
        return ippStsDataTypeErr;
    *pSpecSize = static_cast<int>(SpecBytes(tapsLen));
    *pBufSize = static_cast<int>((static_cast<std::size_t>(tapsLen) - 1 + kChunk) * sizeof(float) + alignof(float));
    return ippStsNoErr;
}

IppStatus ippsFIRSRInit_32f(const Ipp32f* pTaps, int tapsLen, IppAlgType algType, IppsFIRSpec_32f* pSpec)
{
    if (!pTaps || !pSpec)
        return ippStsNullPtrErr;
    if (tapsLen <= 0)
        return ippStsFIRLenErr;
    if (algType != ippAlgAuto && algType != ippAlgDirect && algType != ippAlgFFT)
        return ippStsAlgTypeErr;
    auto* spec = new (AlignedSpec(pSpec, SpecBytes(tapsLen))) IppsFIRSpec_32f;
    spec->tapsLen = tapsLen;
    std::reverse_copy(pTaps, pTaps + tapsLen, spec->ReversedTaps());
    return ippStsNoErr;
}

IppStatus ippsFIRSR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRSpec_32f* pSpec,
                        const Ipp32f* pDlySrc, Ipp32f* pDlyDst, Ipp8u* pBuf)
{
    if (!pSrc || !pDst || !pSpec || !pBuf)
        return ippStsNullPtrErr;
    if (numIters <= 0)
        return ippStsSizeErr;
    IppsFIRSpec_32f* spec = AlignedSpec(pSpec, SpecBytes(1));
    if (spec->magic != kSpecMagic)
        return ippStsContextMatchErr;

    const auto taps = static_cast<std::size_t>(spec->tapsLen);
    const std::size_t history = taps - 1;
    void* place = pBuf;
    std::size_t space = (history + kChunk) * sizeof(float) + alignof(float);
    auto* window = static_cast<float*>(std::align(alignof(float), (history + kChunk) * sizeof(float), place, space));

    if (pDlySrc)
        std::memmove(window, pDlySrc, history * sizeof(float));
    else
        std::fill(window, window + history, 0.0f);

    const auto total = static_cast<std::size_t>(numIters);
    for (std::size_t done = 0; done < total;)
    {
        const std::size_t count = std::min(kChunk, total - done);
        std::memmove(window + history, pSrc + done, count * sizeof(float));
        FilterWindow(spec->ReversedTaps(), taps, window, pDst + done, count);
        std::memmove(window, window + count, history * sizeof(float));
        done += count;
    }
    if (pDlyDst)
        std::memmove(pDlyDst, window, history * sizeof(float));
    return ippStsNoErr;
}
