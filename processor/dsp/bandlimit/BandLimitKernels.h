#pragma once
// The spectra of the band-limiting kernels, built once per process on first
// use, and the zero-phase circular filtering of one wavetable frame with one
// of them by fast convolution.

#include "dsp/bandlimit/BandLimitHalfKernels.h"
#include "dsp/fft/FFTSetup.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Orvanta::dsp
{

inline constexpr std::size_t kWavetableFrameLength = 2048;

class BandLimitKernels
{
public:
    BandLimitKernels();
    ~BandLimitKernels();
    BandLimitKernels(const BandLimitKernels&) = delete;
    BandLimitKernels& operator=(const BandLimitKernels&) = delete;

    // The smallest power of two above 4 n + 2047.
    static uint32_t FftSizeForHalfLength(uint32_t halfLength);

    // Packed spectrum of the level's full kernel: FFT size / 2 + 1 complex bins
    // in a buffer of FFT size + 4 floats.
    const float* GetSpectrum(std::size_t level) const { return mSpectra[level]; }
    uint32_t GetFftSize(std::size_t level) const { return mFftSizes[level]; }

private:
    std::array<float*, kBandLimitLevelCount> mSpectra{};
    std::array<uint32_t, kBandLimitLevelCount> mFftSizes{};
};

// The process-wide record; the first call builds it (concurrent first callers
// wait for it), and it lives until the library is unloaded.
const BandLimitKernels& GetBandLimitKernels();

// Writes to destination (2048 floats) the frame (2048 floats, one period)
// circularly convolved with the symmetric kernel centred at a = n - 1:
// out[t] = sum over m = -a..a of h[|m|] frame[(t - m) mod 2048], unit scaling.
// work: at least fftSize + 2 floats; fft: sized to fftSize (it is resized when
// it is not). Allocates nothing once fft has its size.
void FilterFrameWithKernel(const float* frame, const float* kernelSpectrum, uint32_t fftSize, float* destination,
                           float* work, uint32_t a, FFTSetup& fft);

} // namespace Orvanta::dsp
