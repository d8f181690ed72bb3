// Cost of the sampler engine: 16 voices at 48 kHz in the processor's blocks of
// 48, each playing a stereo sample of one second at its own pitch; one-shot,
// looped with a crossfade, and ping-pong.
#include "dsp/Simpler.h"
#include "support/SignalBuffers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using Sampler = Orvanta::dsp::Simpler<5, 0>;
constexpr uint32_t kVoices = 16;
constexpr uint32_t kBlock = 48;
constexpr float kRate = 48000.0f;

std::unique_ptr<Orvanta::dsp::SampleData> StereoTone(uint32_t frames)
{
    Orvanta::dsp::AlignedVector<float> left(frames), right(frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float t = static_cast<float>(i) / kRate;
        left[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * t);
        right[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 330.0f * t);
    }
    return std::make_unique<Orvanta::dsp::SampleData>(std::move(left), std::move(right), kRate,
                                                      Orvanta::dsp::SampleData::InstrumentBlock{});
}

// range(0): 0 one-shot, 1 forward loop, 2 ping-pong loop.
void SamplerVoices(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const auto sample = StereoTone(48000);
    std::vector<std::unique_ptr<Sampler>> voices;
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        auto voice = std::make_unique<Sampler>("Sampler");
        voice->Prepare(kRate, kBlock);
        voice->SetSlotSample(sample.get(), 0);
        voice->SetParameterMapped(Sampler::kKeyTrack, 1.0f);
        voice->SetParameterMapped(Sampler::kFreq, 261.62558f * std::exp2(static_cast<float>(v) / 12.0f - 0.5f));
        voice->SetParameterMapped(Sampler::kFilter, v % 2 ? 0.3f : -0.3f);
        if (mode > 0)
        {
            voice->SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopOn, 0), 1.0f);
            voice->SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopType, 0), mode == 2 ? 1.0f : 0.0f);
            voice->SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopStart, 0), 0.3f);
            voice->SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopStop, 0), 0.6f);
            voice->SetParameterMapped(Sampler::SlotParameter(Sampler::kCrossFade, 0), 0.2f);
        }
        voices.push_back(std::move(voice));
    }
    ProcessorTest::SignalBuffers inputs(5, kBlock), outputs(2, kBlock);
    Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        // A one-shot note lasts about a second; start it again now and then.
        if (mode == 0 && blocks % 800 == 0)
            for (auto& voice : voices)
                voice->Reset(false);
        for (auto& voice : voices)
            voice->RunBlock(context);
        benchmark::DoNotOptimize(outputs[0][0]);
        ++blocks;
    }
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    // Time per output frame of all 16 voices, and how many times faster than real time.
    state.counters["ns_per_sample"] = benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(SamplerVoices)->Arg(0)->Arg(1)->Arg(2)->ArgName("loop")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
