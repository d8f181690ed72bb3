// Block renderers against the shapers' per-sample paths: ns per sample of one
// anti-aliased PolyBLEP shaper at 48 kHz in blocks of 64, free running and
// hard-synced, per waveform.
#include "dsp/oscillators/PolyBlepBlock.h"
#include "dsp/oscillators/PolyBlepResiduals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace Orvanta::dsp;

constexpr uint32_t kBlock = 64;
constexpr float kIncrement = 2345.6f / 48000.0f;

struct Inputs
{
    Inputs(bool synced)
        : mStorage(6, std::vector<float>(kBlock + 4, 0.0f))
    {
        for (auto& channel : mStorage)
            mPointers.push_back(channel.data() + 4);
        const float slaveRate = 1.37f; // sync every 1 / 1.37 cycles
        float phase = 0.0f;
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            mPointers[0][i] = phase;
            mPointers[1][i] = kIncrement;
            mPointers[3][i] = kNoDiscontinuity;
            mPointers[4][i] = kNoDiscontinuity;
            mPointers[5][i] = 0.5f;
            phase += kIncrement;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
        if (synced)
            for (uint32_t i = 0; i + 2 < kBlock; i += static_cast<uint32_t>(1.0f / (kIncrement * slaveRate)))
            {
                mPointers[3][i] = 0.4f;
                mPointers[2][i + 1] = 1.0f;
                mPointers[4][i + 1] = 0.6f;
            }
    }
    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

template <typename Shaper>
void RunShaper(benchmark::State& state, void (*render)(Shaper&, ProcessContext&))
{
    const bool block = state.range(0) != 0;
    const bool synced = state.range(1) != 0;
    Shaper shaper("Shaper");
    shaper.SetParameter(0, 1.0f);
    shaper.SetParameter(1, synced ? 1.0f : 0.0f);
    shaper.SetParameter(2, 0.3f);
    shaper.SetParameter(3, 1.0f);
    shaper.Prepare(48000.0f, kBlock);
    Inputs inputs(synced);
    std::vector<float> output(kBlock + 4, 0.0f);
    float* outputs[1] = {output.data() + 4};
    ProcessContext context{};
    context.mInputs = inputs.mPointers.data();
    context.mNumInputs = shaper.GetInputCount();
    context.mOutputs = outputs;
    context.mNumOutputs = 1;
    context.mNumFrames = kBlock;
    shaper.UpdateParameters(context);
    for (auto _ : state)
    {
        if (block)
            render(shaper, context);
        else
            shaper.Process(context);
        benchmark::DoNotOptimize(outputs[0][kBlock - 1]);
    }
    state.SetLabel(std::string(block ? "block" : "per-sample") + (synced ? ", synced" : ", free"));
    state.counters["time_per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sine(benchmark::State& state)
{
    RunShaper<PolyBlepSine>(state, RenderSine);
}
void Square(benchmark::State& state)
{
    RunShaper<PolyBlepSquare>(state, RenderSquare);
}
void Saw(benchmark::State& state)
{
    RunShaper<PolyBlepSaw>(state, RenderSaw);
}
void Triangle(benchmark::State& state)
{
    RunShaper<PolyBlepTriangle>(state, RenderTriangle);
}

} // namespace

BENCHMARK(Sine)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(Square)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(Saw)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(Triangle)->ArgsProduct({{0, 1}, {0, 1}});
