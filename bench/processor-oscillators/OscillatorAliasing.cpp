// Strongest alias of the anti-aliased saw and square at notes 84, 96 and 108
// (48 kHz), reported as counters in dB below the fundamental: over the
// whole band and below 20 kHz.
#include "AliasMeter.h"
#include "dsp/oscillators/ModOsc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

std::vector<float> Render(int waveform, float hz, float rate, uint32_t samples)
{
    constexpr uint32_t kBlock = 64;
    Orvanta::dsp::ModOsc osc("ModOsc");
    osc.SetParameterMapped(Orvanta::dsp::ModOsc::kFreq, hz);
    osc.SetParameterMapped(Orvanta::dsp::ModOsc::kWaveform, static_cast<float>(waveform));
    osc.Prepare(rate, kBlock);
    std::vector<std::vector<float>> storage(3, std::vector<float>(kBlock + 4, 0.0f));
    std::vector<float*> outputs;
    for (auto& channel : storage)
        outputs.push_back(channel.data() + 4);
    Orvanta::dsp::ProcessContext context{};
    context.mOutputs = outputs.data();
    context.mNumOutputs = 3;
    context.mNumFrames = kBlock;
    std::vector<float> signal;
    signal.reserve(samples + 4096);
    for (uint32_t done = 0; done < samples + 4096; done += kBlock)
    {
        osc.RunBlock(context);
        signal.insert(signal.end(), outputs[0], outputs[0] + kBlock);
    }
    return {signal.end() - samples, signal.end()};
}

void StrongestAlias(benchmark::State& state)
{
    const int waveform = static_cast<int>(state.range(0));
    const int note = static_cast<int>(state.range(1));
    const float rate = 48000.0f;
    const float hz = 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
    double level = 0.0;
    double audible = 0.0;
    for (auto _ : state)
    {
        const std::vector<float> signal = Render(waveform, hz, rate, 65536);
        level = OscillatorBench::StrongestAliasDb(signal, rate, hz, rate / 2);
        audible = OscillatorBench::StrongestAliasDb(signal, rate, hz, 20000.0);
    }
    state.counters["strongest_alias_dB"] = level;
    state.counters["below_20kHz_dB"] = audible;
}

} // namespace

// waveform 3 saw, 4 square; notes 84, 96, 108.
BENCHMARK(StrongestAlias)
    ->ArgNames({"waveform", "note"})
    ->ArgsProduct({{3, 4}, {84, 96, 108}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
