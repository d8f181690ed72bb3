// Real FFT round trips and the band-limiting of one wavetable frame per level.

#include "dsp/bandlimit/BandLimitKernels.h"
#include "dsp/fft/FFTSetup.h"
#include "platform/ipp/IppMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Orvanta::dsp;

static void RealFftRoundTrip(benchmark::State& state)
{
    const auto size = static_cast<uint64_t>(state.range(0));
    FFTSetup fft;
    fft.SetSize(size);
    std::vector<float> buffer(size + 2);
    for (uint64_t i = 0; i < size; ++i)
        buffer[i] = std::sin(0.01f * float(i));
    for (auto _ : state)
    {
        fft.ForwardInPlace(buffer.data());
        fft.InverseInPlace(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(RealFftRoundTrip)->RangeMultiplier(2)->Range(1024, 131072);

static void BandLimitOneFrame(benchmark::State& state)
{
    const auto level = static_cast<size_t>(state.range(0));
    const BandLimitKernels& kernels = GetBandLimitKernels();
    FFTSetup fft;
    fft.SetSize(kernels.GetFftSize(level));
    float* work = ippsMalloc_32f(32772);
    std::vector<float> frame(kWavetableFrameLength), out(kWavetableFrameLength);
    for (size_t t = 0; t < frame.size(); ++t)
        frame[t] = float(t) / float(frame.size()) - 0.5f;
    for (auto _ : state)
    {
        FilterFrameWithKernel(frame.data(), kernels.GetSpectrum(level), kernels.GetFftSize(level), out.data(), work,
                              uint32_t(BandLimitKernelLengths[level] - 1), fft);
        benchmark::DoNotOptimize(out.data());
    }
    ippsFree(work);
}
BENCHMARK(BandLimitOneFrame)->DenseRange(0, 7);

BENCHMARK_MAIN();
