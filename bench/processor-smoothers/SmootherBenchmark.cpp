// Cost of one block (48 samples at 48 kHz) from each smoother, settled and
// while moving toward a new target.

#include "dsp/Smoother.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{

using Orvanta::dsp::SmootherInterpLPF;
using Orvanta::dsp::SmootherLPF;
using Orvanta::dsp::SmootherSRL;

constexpr uint32_t kBlock = 48;

template <typename Smoother>
void Prepare(Smoother& smoother)
{
    smoother.mSampleRate = 48000.0f;
    smoother.mStepsPerCall = 1;
    smoother.UpdateStep();
    smoother.Reset(0.5f);
}

// moving: every block starts a new approach from the far end.
template <typename Smoother>
void Run(benchmark::State& state, Smoother& smoother, bool moving)
{
    std::array<float, kBlock> out{};
    float target = 1.0f;
    for (auto _ : state)
    {
        if (moving)
        {
            smoother.SetTarget(target);
            target = 1.0f - target;
        }
        smoother.Process(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_SmootherLPF(benchmark::State& state)
{
    SmootherLPF smoother(0.05);
    Prepare(smoother);
    Run(state, smoother, state.range(0) != 0);
}

void BM_SmootherInterpLPF(benchmark::State& state)
{
    SmootherInterpLPF smoother;
    smoother.SetInterpolationSteps(kBlock);
    Prepare(smoother);
    Run(state, smoother, state.range(0) != 0);
}

void BM_SmootherSRL(benchmark::State& state)
{
    SmootherSRL smoother(0.05f);
    Prepare(smoother);
    Run(state, smoother, state.range(0) != 0);
}

} // namespace

BENCHMARK(BM_SmootherLPF)->ArgName("moving")->Arg(0)->Arg(1);
BENCHMARK(BM_SmootherInterpLPF)->ArgName("moving")->Arg(0)->Arg(1);
BENCHMARK(BM_SmootherSRL)->ArgName("moving")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
