#pragma once
// A real-FFT set-up of one power-of-two size: the transform spec structure and
// its work buffer. The forward transform is unscaled and maps n floats to the
// packed spectrum of n/2 + 1 complex bins (real and imaginary interleaved,
// n + 2 floats, DC and Nyquist included); the inverse maps that spectrum back
// to n floats divided by n. Both also run in place on a buffer of n + 2 floats.
// SetSize allocates; the transforms do not. One set-up serves one thread at a
// time, as the transforms share its work buffer.

#include "platform/ipp/IppFFT.h"

#include <cstdint>

namespace Orvanta::dsp
{

class FFTSetup
{
public:
    FFTSetup() = default;
    ~FFTSetup();
    FFTSetup(const FFTSetup&) = delete;
    FFTSetup& operator=(const FFTSetup&) = delete;
    FFTSetup(FFTSetup&& other) noexcept;
    FFTSetup& operator=(FFTSetup&& other) noexcept;

    // Nothing happens when n is the current size. Otherwise the set-up is
    // rebuilt for n; 0, a size that is not a power of two or a failed set-up
    // leave it empty (size 0), and the transforms then do nothing.
    void SetSize(uint64_t n);

    uint64_t GetSize() const { return mSize; }
    const IppsFFTSpec_R_32f* GetSpec() const { return mSpec; }
    Ipp8u* GetWorkBuffer() const { return mWorkBuffer; }

    void Forward(const float* input, float* spectrum);
    void ForwardInPlace(float* buffer);
    void Inverse(const float* spectrum, float* output);
    void InverseInPlace(float* buffer);

private:
    void Release();

    uint64_t mSize = 0;
    IppsFFTSpec_R_32f* mSpec = nullptr;
    Ipp8u* mSpecMemory = nullptr;
    Ipp8u* mWorkBuffer = nullptr;
};

} // namespace Orvanta::dsp
