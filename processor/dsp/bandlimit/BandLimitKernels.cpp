#include "dsp/bandlimit/BandLimitKernels.h"

#include "basictools/CException.h"
#include "basictools/LogStatements.h"
#include "platform/ipp/IppMemory.h"

#include <algorithm>
#include <string>

namespace Orvanta::dsp
{

uint32_t BandLimitKernels::FftSizeForHalfLength(uint32_t halfLength)
{
    uint32_t size = 4 * halfLength + 2047;
    size |= size >> 1;
    size |= size >> 2;
    size |= size >> 4;
    size |= size >> 8;
    size |= size >> 16;
    return size + 1;
}

BandLimitKernels::BandLimitKernels()
{
    try
    {
        for (std::size_t level = 0; level < kBandLimitLevelCount; ++level)
        {
            const auto halfLength = static_cast<uint32_t>(BandLimitKernelLengths[level]);
            const std::span<const float> half = BandLimitHalfKernels[level];
            const uint32_t size = FftSizeForHalfLength(halfLength);

            FFTSetup fft;
            fft.SetSize(size);
            float* spectrum = ippsMalloc_32f(static_cast<int>(size + 4));
            float* kernel = ippsMalloc_32f(static_cast<int>(size));
            if (fft.GetSize() != size || !spectrum || !kernel || half.size() != halfLength)
            {
                ippsFree(spectrum);
                ippsFree(kernel);
                ORV_THROW("BandLimitKernels: cannot build the spectrum of level " + std::to_string(level));
            }
            mSpectra[level] = spectrum;
            mFftSizes[level] = size;
            ippsZero_32f(spectrum, static_cast<int>(size + 4));
            ippsZero_32f(kernel, static_cast<int>(size));
            const uint32_t centre = halfLength - 1;
            for (uint32_t j = 0; j < halfLength; ++j)
                kernel[centre + j] = kernel[centre - j] = half[j];
            fft.Forward(kernel, spectrum);
            ippsFree(kernel);
        }
    }
    catch (...)
    {
        for (float* spectrum : mSpectra)
            ippsFree(spectrum);
        throw;
    }
}

BandLimitKernels::~BandLimitKernels()
{
    for (float* spectrum : mSpectra)
        ippsFree(spectrum);
}

const BandLimitKernels& GetBandLimitKernels()
{
    static const BandLimitKernels kernels;
    return kernels;
}

void FilterFrameWithKernel(const float* frame, const float* kernelSpectrum, uint32_t fftSize, float* destination,
                           float* work, uint32_t a, FFTSetup& fft)
{
    constexpr uint32_t kFrame = kWavetableFrameLength;
    if (3 * static_cast<uint64_t>(a) + kFrame > fftSize)
    {
        ORV_LOG("audio_engine", CLog::kError, "FilterFrameWithKernel: kernel centre ", a, " does not fit FFT size ",
                fftSize, ".");
        std::fill(destination, destination + kFrame, 0.0f);
        return;
    }
    fft.SetSize(fftSize);

    // Periodic extension with w[2a] = frame[0]: w[k] = frame[(k - 2a) mod 2048].
    std::fill(work, work + fftSize, 0.0f);
    const uint32_t extended = 3 * a + kFrame;
    uint32_t source = (kFrame - (2 * a) % kFrame) % kFrame;
    for (uint32_t k = 0; k < extended;)
    {
        const uint32_t run = std::min(kFrame - source, extended - k);
        std::copy(frame + source, frame + source + run, work + k);
        k += run;
        source = 0;
    }

    fft.ForwardInPlace(work);
    for (uint32_t bin = 0; bin <= fftSize / 2; ++bin)
    {
        const float re = work[2 * bin];
        const float im = work[2 * bin + 1];
        const float kr = kernelSpectrum[2 * bin];
        const float ki = kernelSpectrum[2 * bin + 1];
        work[2 * bin] = re * kr - im * ki;
        work[2 * bin + 1] = im * kr + re * ki;
    }
    fft.InverseInPlace(work);
    std::copy(work + 3 * a, work + 3 * a + kFrame, destination);
}

} // namespace Orvanta::dsp
