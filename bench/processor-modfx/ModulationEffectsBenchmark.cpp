// Cost of the modulation effects of the effect bus on a stereo signal at
// 48 kHz in blocks of 64, reported per sample ("per_sample", seconds).

#include "effects/modulation/Chorus.h"
#include "effects/modulation/DoraverEzoZize.h"
#include "effects/modulation/Flanger.h"
#include "effects/modulation/Juno6Chorus.h"
#include "effects/modulation/Phaser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;

// Runs a prepared module over a block of noise-like input, again and again.
void RunEffect(benchmark::State& state, Orvanta::dsp::Module& module, uint32_t inputs)
{
    std::vector<std::vector<float>> inputStorage(inputs, std::vector<float>(kBlock + 4, 0.0f));
    std::vector<std::vector<float>> outputStorage(2, std::vector<float>(kBlock + 4, 0.0f));
    std::vector<float*> in;
    std::vector<float*> out;
    for (auto& buffer : inputStorage)
        in.push_back(buffer.data() + 4);
    for (auto& buffer : outputStorage)
        out.push_back(buffer.data() + 4);
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        in[0][i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        in[1][i] = 0.5f * std::sin(0.07f * static_cast<float>(i));
    }
    Orvanta::dsp::ProcessContext context{};
    context.mInputs = in.data();
    context.mNumInputs = inputs;
    context.mOutputs = out.data();
    context.mNumOutputs = 2;
    context.mNumFrames = kBlock;
    context.mTempo = 120.0f;
    for (auto _ : state)
    {
        module.RunBlock(context);
        benchmark::DoNotOptimize(out[0][kBlock - 1]);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChorusThreeVoicesStereo(benchmark::State& state)
{
    Orvanta::dsp::Chorus chorus("Chorus");
    chorus.SetParameterMapped(Orvanta::dsp::Chorus::kVoices, 3.0f);
    chorus.SetParameter(Orvanta::dsp::Chorus::kStereoMode, 1.0f);
    chorus.SetParameter(Orvanta::dsp::Chorus::kLPFOn, 1.0f);
    chorus.Prepare(kRate, kBlock);
    RunEffect(state, chorus, 5);
}
BENCHMARK(BM_ChorusThreeVoicesStereo);

void BM_Flanger(benchmark::State& state)
{
    Orvanta::dsp::Flanger flanger("Flanger");
    flanger.SetParameterMapped(Orvanta::dsp::Flanger::kDepthFlangerId, 2.0f);
    flanger.Prepare(kRate, kBlock);
    RunEffect(state, flanger, 5);
}
BENCHMARK(BM_Flanger);

void BM_PhaserTwelveStages(benchmark::State& state)
{
    Orvanta::dsp::Phaser phaser("Phaser");
    phaser.SetParameter(Orvanta::dsp::Phaser::OwnId(Orvanta::dsp::Phaser::kNPoles), 1.0f);
    phaser.SetParameter(Orvanta::dsp::Phaser::OwnId(Orvanta::dsp::Phaser::kLFOAmount), 0.5f);
    phaser.SetParameter(Orvanta::dsp::Phaser::OwnId(Orvanta::dsp::Phaser::kGain), 1.0f);
    phaser.Prepare(kRate, kBlock);
    RunEffect(state, phaser, 6);
}
BENCHMARK(BM_PhaserTwelveStages);

void BM_DoraverEzoZizeFastestClock(benchmark::State& state)
{
    using Orvanta::dsp::DoraverEzoZize;
    DoraverEzoZize flanger("DoraverEzoZize");
    flanger.SetParameter(DoraverEzoZize::OwnId(DoraverEzoZize::kMixWet), 0.5f);
    flanger.Prepare(kRate, kBlock);
    RunEffect(state, flanger, 4);
}
BENCHMARK(BM_DoraverEzoZizeFastestClock);

void BM_Juno6Chorus512Stages(benchmark::State& state)
{
    using Orvanta::dsp::Juno6Chorus;
    Juno6Chorus chorus("Juno6Chorus", true, 512, 1);
    chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMixKnobOn), 1.0f);
    chorus.SetParameter(Juno6Chorus::OwnId(Juno6Chorus::kWetMix), 0.5f);
    chorus.Prepare(kRate, kBlock);
    RunEffect(state, chorus, 4);
}
BENCHMARK(BM_Juno6Chorus512Stages);

} // namespace

BENCHMARK_MAIN();
