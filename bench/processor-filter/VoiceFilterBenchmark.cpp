// Cost of the voice filter: 16 copies at 48 kHz in the processor's blocks of
// 48 on a stereo source, in its first model (12 dB low-pass): open with a
// noise on its FM input (the default patch), half-closed without FM, and
// half-closed with key tracking (a held FM value).
#include "product/EngineVariantVCF.h"
#include "support/SignalBuffers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using Orvanta::Processor::EngineVariantVCF;
using ProcessorTest::SignalBuffers;

constexpr uint32_t kVoices = 16;
constexpr uint32_t kBlock = 48;
constexpr float kRate = 48000.0f;

enum Setting
{
    kOpenWithNoiseFM = 0,
    kHalfClosed = 1,
    kHalfClosedKeyTracked = 2,
};

void RenderVoiceFilters(benchmark::State& state)
{
    const auto setting = static_cast<Setting>(state.range(0));
    std::vector<std::unique_ptr<EngineVariantVCF>> filters;
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        auto filter = std::make_unique<EngineVariantVCF>();
        filter->SetParameter(EngineVariantVCF::kOwnId + EngineVariantVCF::kCutoff,
                             setting == kOpenWithNoiseFM ? 1.0f : 0.5f);
        if (setting == kOpenWithNoiseFM)
            filter->SetParameterMapped(EngineVariantVCF::kOwnId + EngineVariantVCF::kFMAmount, 0.05f);
        if (setting == kHalfClosedKeyTracked)
        {
            filter->SetParameterMapped(EngineVariantVCF::kOwnId + EngineVariantVCF::kKeyTracking, 1.0f);
            filter->SetParameterMapped(EngineVariantVCF::kOwnId + EngineVariantVCF::kKeyTrackNote, 48.0f + v);
        }
        filter->Prepare(kRate, kBlock);
        filters.push_back(std::move(filter));
    }
    SignalBuffers inputs(EngineVariantVCF::kInputCount, kBlock);
    SignalBuffers outputs(2, kBlock);
    uint32_t noise = 1;
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        inputs[EngineVariantVCF::kInputEngine1Left][i] = 0.1f * std::sin(0.05f * static_cast<float>(i));
        inputs[EngineVariantVCF::kInputEngine1Right][i] = 0.1f * std::cos(0.05f * static_cast<float>(i));
        noise = noise * 1664525u + 1013904223u;
        inputs[EngineVariantVCF::kInputFM][i] = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
    }
    for (auto _ : state)
    {
        for (auto& filter : filters)
        {
            auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
            filter->RunBlock(context);
        }
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kVoices * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(RenderVoiceFilters)->ArgName("setting")->Arg(kOpenWithNoiseFM)->Arg(kHalfClosed)->Arg(kHalfClosedKeyTracked);

BENCHMARK_MAIN();
