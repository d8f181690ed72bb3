// Per-block cost of the delay (whole-sample and interpolated reads), the
// super unison by voice count and the trance gate.

#include "dsp/ProcessContext.h"
#include "effects/delay/Delay.h"
#include "effects/gate/TranceGate.h"
#include "effects/unison/SuperUnison.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 128;
constexpr uint32_t kInputs = 10;

// Input and output blocks with the modulation marker slot in front of each.
struct Buffers
{
    Buffers()
        : mStorage(kInputs + 2, std::vector<float>(kBlock + 4, 0.0f))
    {
        for (auto& storage : mStorage)
            mPointers.push_back(storage.data() + 4);
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            mPointers[0][i] = 0.7f * std::sin(0.031f * static_cast<float>(i));
            mPointers[1][i] = 0.5f * std::sin(0.017f * static_cast<float>(i));
        }
    }

    // Marks an input as an active modulation of zero.
    void Activate(uint32_t input) { mPointers[input][-1] = 1.0f; }

    Orvanta::dsp::ProcessContext Context(uint32_t inputs)
    {
        Orvanta::dsp::ProcessContext context{};
        context.mInputs = mPointers.data();
        context.mNumInputs = inputs;
        context.mOutputs = mPointers.data() + kInputs;
        context.mNumOutputs = 2;
        context.mNumFrames = kBlock;
        context.mTempo = 120.0f;
        context.mPlaying = 1;
        return context;
    }

    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

void DelayBlock(benchmark::State& state)
{
    using Orvanta::dsp::Delay;
    Delay delay("Delay");
    delay.SetParameter(Delay::kWet, 0.5f);
    delay.SetParameter(Delay::kFeedback, 0.6f);
    delay.SetParameter(Delay::kLPFreq, 0.8f);
    delay.Prepare(kRate, kBlock);
    Buffers buffers;
    if (state.range(0) != 0)
        buffers.Activate(Delay::kTimeInput);
    auto context = buffers.Context(Delay::kInputCount);
    for (auto _ : state)
    {
        delay.RunBlock(context);
        benchmark::DoNotOptimize(buffers.mPointers[kInputs][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(DelayBlock)->ArgName("modulated")->Arg(0)->Arg(1);

void SuperUnisonBlock(benchmark::State& state)
{
    using Orvanta::dsp::SuperUnison;
    SuperUnison unison("SuperUnison");
    unison.SetParameterMapped(SuperUnison::kVoices, static_cast<float>(state.range(0)));
    unison.SeedRandom(1);
    unison.Prepare(kRate, kBlock);
    Buffers buffers;
    auto context = buffers.Context(SuperUnison::kInputCount);
    for (auto _ : state)
    {
        unison.RunBlock(context);
        benchmark::DoNotOptimize(buffers.mPointers[kInputs][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(SuperUnisonBlock)->ArgName("voices")->Arg(1)->Arg(5)->Arg(8);

void TranceGateBlock(benchmark::State& state)
{
    using Orvanta::dsp::TranceGate;
    TranceGate gate("TranceGate");
    gate.SetParameter(Orvanta::dsp::IGenerator::kMidiSync, 1.0f);
    gate.SetParameter(TranceGate::kDryWet, 1.0f);
    gate.SetParameterMapped(TranceGate::kEnvelopeMode, static_cast<float>(state.range(0)));
    std::vector<uint8_t> steps(TranceGate::kStepCount, 1);
    gate.SetGateSteps(steps);
    gate.Prepare(kRate, kBlock);
    Buffers buffers;
    auto context = buffers.Context(6);
    for (auto _ : state)
    {
        gate.RunBlock(context);
        context.mSongPosition += 120.0f / 60.0f * kBlock / kRate;
        benchmark::DoNotOptimize(buffers.mPointers[kInputs][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(TranceGateBlock)->ArgName("envelope")->DenseRange(0, 4);

} // namespace

BENCHMARK_MAIN();
