// Cost of the modulation sources: 16 voices of each at 48 kHz in blocks of 64,
// reported per sample of the block ("per_sample", seconds; all 16 voices).

#include "dsp/ADSR.h"
#include "dsp/FunctionGenerator.h"
#include "dsp/LFO.h"
#include "engine/Sequencer.h"
#include "product/DustlineEnv.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kVoices = 16;

// One voice's buffers: inputs with their marker float in front (all inactive).
struct VoiceBuffers
{
    VoiceBuffers(uint32_t inputs, uint32_t outputs)
        : mInputStorage(inputs, std::vector<float>(kBlock + 4, 0.0f))
        , mOutputStorage(outputs, std::vector<float>(kBlock + 4, 0.0f))
    {
        for (auto& buffer : mInputStorage)
            mInputs.push_back(buffer.data() + 4);
        for (auto& buffer : mOutputStorage)
            mOutputs.push_back(buffer.data() + 4);
    }

    Orvanta::dsp::ProcessContext Context()
    {
        Orvanta::dsp::ProcessContext context{};
        context.mInputs = mInputs.data();
        context.mNumInputs = static_cast<uint32_t>(mInputs.size());
        context.mOutputs = mOutputs.data();
        context.mNumOutputs = static_cast<uint32_t>(mOutputs.size());
        context.mNumFrames = kBlock;
        context.mTempo = 120.0f;
        return context;
    }

    std::vector<std::vector<float>> mInputStorage;
    std::vector<std::vector<float>> mOutputStorage;
    std::vector<float*> mInputs;
    std::vector<float*> mOutputs;
};

template <typename Module>
struct Voices
{
    template <typename Setup>
    Voices(uint32_t inputs, uint32_t outputs, Setup setup)
    {
        for (uint32_t v = 0; v < kVoices; ++v)
        {
            mModules.push_back(std::make_unique<Module>("Voice"));
            mBuffers.emplace_back(inputs, outputs);
            setup(*mModules.back(), v);
            mModules.back()->Prepare(kRate, kBlock);
        }
    }

    void Run()
    {
        for (uint32_t v = 0; v < kVoices; ++v)
        {
            auto context = mBuffers[v].Context();
            mModules[v]->RunBlock(context);
        }
    }

    std::vector<std::unique_ptr<Module>> mModules;
    std::vector<VoiceBuffers> mBuffers;
};

void ReportPerSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Envelopes retriggered every 750 blocks (1 s), so every stage is visited.
template <typename Envelope>
void RunEnvelopes(benchmark::State& state)
{
    using Orvanta::dsp::ADSR;
    Voices<Envelope> voices(7, 1, [](Envelope& env, uint32_t v) {
        env.SetParameterMapped(ADSR::kAttack, 0.05f + 0.001f * v);
        env.SetParameterMapped(ADSR::kDecay, 0.2f);
        env.SetParameterMapped(ADSR::kSustain, 0.5f);
        env.SetParameterMapped(ADSR::kRelease, 0.3f);
        env.SetParameterMapped(ADSR::kAttackCurve, 1.4f);
        env.SetParameterMapped(ADSR::kDecayCurve, -3.0f);
        env.SetParameterMapped(ADSR::kReleaseCurve, -1.76f);
    });
    uint32_t block = 0;
    for (auto _ : state)
    {
        if (block % 750 == 0)
            for (auto& env : voices.mModules)
                env->SetParameter(ADSR::kGateIn, 1.0f);
        else if (block % 750 == 500)
            for (auto& env : voices.mModules)
                env->SetParameter(ADSR::kGateIn, 0.0f);
        voices.Run();
        ++block;
    }
    ReportPerSample(state);
}

void BM_ADSR16(benchmark::State& state)
{
    RunEnvelopes<Orvanta::dsp::ADSR>(state);
}
BENCHMARK(BM_ADSR16);

void BM_DustlineEnv16(benchmark::State& state)
{
    RunEnvelopes<Orvanta::Processor::DustlineEnv>(state);
}
BENCHMARK(BM_DustlineEnv16);

void BM_LFO16(benchmark::State& state)
{
    using Orvanta::dsp::LFO;
    Voices<LFO> voices(3, 2, [](LFO& lfo, uint32_t v) {
        lfo.SetParameterMapped(LFO::kRateUnSynced, 2.0f + 0.1f * v);
        lfo.SetParameterMapped(LFO::kWaveform, LFO::kSine); // the costliest shape
    });
    for (auto _ : state)
        voices.Run();
    ReportPerSample(state);
}
BENCHMARK(BM_LFO16);

// A 16-point curve with exponential segments of mixed tension; per sample, or
// once per block as the modulator slots run it (range(0) = control rate).
void BM_FunctionGenerator16Points16(benchmark::State& state)
{
    using Generator = Orvanta::dsp::FunctionGenerator<72, 1>;
    const bool controlRate = state.range(0) != 0;
    Voices<Generator> voices(2, 1, [controlRate](Generator& generator, uint32_t v) {
        generator.SetParameterMapped(Generator::kMode, 1.0f);
        generator.SetParameter(Generator::kControlRate, controlRate ? 1.0f : 0.0f);
        generator.SetParameterMapped(Generator::kRateUnSynced, 2.0f + 0.1f * v);
        generator.SetParameterMapped(Generator::kLastActivePointIndex, 15.0f);
        for (uint32_t i = 0; i < 16; ++i)
        {
            generator.SetParameterMapped(Generator::PointX(i), static_cast<float>(i) / 15.0f);
            generator.SetParameterMapped(Generator::PointY(i), (i % 3) * 0.4f);
            generator.SetParameterMapped(Generator::Tension(i), i % 2 == 0 ? -8.0f : 5.0f);
        }
    });
    for (auto _ : state)
        voices.Run();
    ReportPerSample(state);
}
BENCHMARK(BM_FunctionGenerator16Points16)->ArgName("controlRate")->Arg(0)->Arg(1);

void BM_Sequencer16(benchmark::State& state)
{
    using Orvanta::engine::Sequencer;
    Voices<Sequencer> voices(2, 1, [](Sequencer& seq, uint32_t v) {
        seq.SetParameterMapped(Sequencer::OwnId(Sequencer::kLength), 16.0f);
        seq.SetParameterMapped(Sequencer::OwnId(Sequencer::kSmooth), 0.3f);
        seq.SetParameterMapped(Sequencer::OwnId(Sequencer::kScale), 1.0f);
        seq.SetParameterMapped(Orvanta::dsp::IGenerator::kRateUnSynced, 8.0f + v);
        for (uint32_t step = 0; step < Sequencer::kStepCount; ++step)
            seq.SetParameterMapped(Sequencer::StepValueId(step), static_cast<float>(step) / 16.0f);
    });
    for (auto _ : state)
        voices.Run();
    ReportPerSample(state);
}
BENCHMARK(BM_Sequencer16);

} // namespace

BENCHMARK_MAIN();
