// Cost of the modulation oscillator per voice and sample: 16 voices at 48 kHz
// in blocks of 64, one benchmark per waveform.
#include "common/BenchBuffers.h"
#include "dsp/oscillators/ModOsc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr uint32_t kVoices = 16;
constexpr uint32_t kBlock = 64;

void ModOscVoices(benchmark::State& state)
{
    const int waveform = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Orvanta::dsp::ModOsc>> voices;
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        auto osc = std::make_unique<Orvanta::dsp::ModOsc>("ModOsc");
        osc->SetParameterMapped(Orvanta::dsp::ModOsc::kFreq, 110.0f * static_cast<float>(v + 1));
        osc->SetParameterMapped(Orvanta::dsp::ModOsc::kWaveform, static_cast<float>(waveform));
        osc->Prepare(48000.0f, kBlock);
        voices.push_back(std::move(osc));
    }
    Bench::Buffers inputs(2, kBlock), outputs(3, kBlock);
    Orvanta::dsp::ProcessContext context{};
    context.mInputs = inputs.mPointers.data();
    context.mNumInputs = 2;
    context.mOutputs = outputs.mPointers.data();
    context.mNumOutputs = 3;
    context.mNumFrames = kBlock;
    for (auto _ : state)
    {
        for (auto& voice : voices)
            voice->RunBlock(context);
        benchmark::DoNotOptimize(outputs.mPointers[0][0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoices * kBlock);
    // Seconds per voice and sample (printed with an "n" for nanoseconds).
    state.counters["time_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(kVoices * kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// 0 sine, 1 triangle, 2 inverted saw, 3 saw, 4 square, 6 white noise.
BENCHMARK(ModOscVoices)->ArgName("waveform")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6);

BENCHMARK_MAIN();
