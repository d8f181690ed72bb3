// Cost of recording one stage duration, as the audio thread does per block.

#include "basictools/PerfLogger.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

void RecordStage(benchmark::State& state, bool ratioMode)
{
    // Enabled, with a histogram on the recorded stage: the longest path.
    setenv("PERF_LOGGER", "1", 1);
    setenv("PERF_HISTO", "process", 1);
    setenv("PERF_HISTO_MIN", "0us", 1);
    setenv("PERF_HISTO_MAX", "100us", 1);
    auto measure = Orvanta::PerfLogger::CreateMeasure({"process", "voices"});
    if (ratioMode)
        measure->SetBudget(0, 50000);
    int64_t duration = 0;
    for (auto _ : state)
    {
        measure->StartStage(0);
        measure->Record(0, duration);
        duration = (duration + 7919) % 120000;
    }
}

void BM_RecordDuration(benchmark::State& state)
{
    RecordStage(state, false);
}

void BM_RecordRatio(benchmark::State& state)
{
    RecordStage(state, true);
}

BENCHMARK(BM_RecordDuration);
BENCHMARK(BM_RecordRatio);

} // namespace

BENCHMARK_MAIN();
