// Cost of each effect type alone in an effect slot: stereo, 48 kHz, blocks of
// 48 samples, fully wet. "per_sample" is the time per sample (seconds).

#include "product/FXVariant.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using Orvanta::Processor::FXVariant;

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
// One second of input, played in a loop so delays and filters see a moving signal.
constexpr uint32_t kSignalLength = 48000;

const char* const kTypeNames[FXVariant::kTypeCount] = {
    "NoEffect", "Reverb", "Delay", "TapeEcho", "OctaverDelay", "Chorus", "Juno6Chorus",
    "Flanger", "Phaser", "Compressor", "MultibandCompressor", "BitCrusher", "MultiModeFilter",
    "ParamEq", "StereoPan", "Distortion", "DoraverEzoZize", "SuperUnison", "TranceGate",
};

void BM_EffectSlot(benchmark::State& state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    state.SetLabel(kTypeNames[type]);

    auto slot = std::make_unique<FXVariant>("FX1");
    slot->SetParameter(FXVariant::kOwnId + FXVariant::kModuleType,
                       (static_cast<float>(type) + 0.5f) / static_cast<float>(FXVariant::kTypeCount));
    slot->SetParameter(FXVariant::kOwnId + FXVariant::kDryWet, 1.0f);
    slot->Prepare(kRate, kBlock);

    std::vector<float> left(kSignalLength);
    std::vector<float> right(kSignalLength);
    for (uint32_t i = 0; i < kSignalLength; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double w = 2.0 * std::numbers::pi * t;
        left[i] = static_cast<float>(0.4 * std::sin(220.0 * w) + 0.1 * std::sin(3170.0 * w));
        right[i] = static_cast<float>(0.4 * std::sin(330.0 * w));
    }

    // Every channel with a free float in front of its first sample (inactive modulation).
    std::vector<std::vector<float>> inputStorage(FXVariant::kInputCount, std::vector<float>(kBlock + 4, 0.0f));
    std::vector<std::vector<float>> outputStorage(2, std::vector<float>(kBlock + 4, 0.0f));
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    for (auto& buffer : inputStorage)
        inputs.push_back(buffer.data() + 4);
    for (auto& buffer : outputStorage)
        outputs.push_back(buffer.data() + 4);

    Orvanta::dsp::ProcessContext context{};
    context.mInputs = inputs.data();
    context.mNumInputs = FXVariant::kInputCount;
    context.mOutputs = outputs.data();
    context.mNumOutputs = 2;
    context.mNumFrames = kBlock;
    context.mTempo = 120.0f;

    uint32_t position = 0;
    for (auto _ : state)
    {
        std::copy(left.begin() + position, left.begin() + position + kBlock, inputs[0]);
        std::copy(right.begin() + position, right.begin() + position + kBlock, inputs[1]);
        position = (position + kBlock) % kSignalLength;
        slot->RunBlock(context);
        benchmark::DoNotOptimize(outputs[0][kBlock - 1]);
        benchmark::DoNotOptimize(outputs[1][kBlock - 1]);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EffectSlot)->DenseRange(0, FXVariant::kTypeCount - 1);

} // namespace

BENCHMARK_MAIN();
