// The wavetable oscillator: cost per voice and sample (16 voices at 48 kHz,
// one unison voice each; also as the engine plays it by default) and the
// strongest alias of a full-spectrum saw table, band-limited by the loader, at
// notes 84, 96 and 108.
#include "common/BenchBuffers.h"
#include "AliasMeter.h"
#include "dsp/oscillators/WTOsc.h"
#include "processorsdk/wavetable/WavetableLoader.h"
#include "sndfile_wrapper.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t kBlock = 64;

// A loader holding a one-frame saw table (written to a temporary file).
std::unique_ptr<Orvanta::dsp::WavetableLoader> SawTable()
{
    const std::string path = (std::filesystem::temp_directory_path() / "dustline-bench-saw.wav").string();
    Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
    Orvanta::SndfileInfo info;
    info.samplerate = 48000;
    info.channels = 1;
    info.format = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatFloat;
    Orvanta::SndfileHandle handle = library.mOpen(path.c_str(), Orvanta::Sndfile::kModeWrite, &info);
    std::vector<float> saw(2048);
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = 1.0f - 2.0f * static_cast<float>(i) / 2048.0f;
    library.mWriteFramesFloat(handle, saw.data(), 2048);
    library.mClose(handle);
    auto loader = std::make_unique<Orvanta::dsp::WavetableLoader>();
    uint32_t length = static_cast<uint32_t>(path.size());
    loader->SetPendingPath(path.data(), length);
    do
    {
        loader->InstallPending([](const Orvanta::dsp::WavetableFrame*, uint32_t) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (loader->IsBusy());
    std::filesystem::remove(path);
    return loader;
}

std::unique_ptr<Orvanta::dsp::WTOsc> MakeOsc(const Orvanta::dsp::WavetableLoader& loader, float hz, float rate)
{
    using Orvanta::dsp::WTOsc;
    auto osc = std::make_unique<WTOsc>();
    const auto id = [](WTOsc::Own own) { return WTOsc::kChildParameterCount + own; };
    osc->ConfigureOwnParameter(WTOsc::kMainVolume, 1, -70.0f, 0.0f, 1.0f);
    osc->SetParameterMapped(id(WTOsc::kMainVolume), 0.0f);
    osc->SetParameterMapped(id(WTOsc::kKeyTrack), 1.0f);
    osc->SetParameterMapped(id(WTOsc::kFreq), hz);
    osc->SetParameterMapped(id(WTOsc::kFreqCoeff), 1.0f);
    osc->SetWavetable(loader.GetActiveFrames().data(), static_cast<uint32_t>(loader.GetActiveFrames().size()));
    osc->Prepare(rate, kBlock);
    return osc;
}

// Runs the voices block by block with outputCount outputs connected.
void RunVoices(benchmark::State& state, std::vector<std::unique_ptr<Orvanta::dsp::WTOsc>>& voices,
               uint32_t outputCount)
{
    Bench::Buffers inputs(21, kBlock), outputs(outputCount, kBlock);
    Orvanta::dsp::ProcessContext context{};
    context.mInputs = inputs.mPointers.data();
    context.mNumInputs = 21;
    context.mOutputs = outputs.mPointers.data();
    context.mNumOutputs = outputCount;
    context.mNumFrames = kBlock;
    for (auto _ : state)
    {
        for (auto& voice : voices)
            voice->RunBlock(context);
        benchmark::DoNotOptimize(outputs.mPointers[0][0]);
    }
    state.counters["time_per_voice_sample"] =
        benchmark::Counter(static_cast<double>(voices.size()) * kBlock,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void WTOscVoices(benchmark::State& state)
{
    const auto loader = SawTable();
    std::vector<std::unique_ptr<Orvanta::dsp::WTOsc>> voices;
    for (uint32_t v = 0; v < 16; ++v)
        voices.push_back(MakeOsc(*loader, 110.0f * static_cast<float>(v + 1), 48000.0f));
    RunVoices(state, voices, 3);
}

// As the engine plays it by default: the engine's volume ranges (the modulation
// oscillators at their silent lowest setting), morphing on, no modulation
// output connected, so only the wavetable voice renders.
void WTOscEngineDefaultVoices(benchmark::State& state)
{
    using Orvanta::dsp::WTOsc;
    const auto loader = SawTable();
    const auto id = [](WTOsc::Own own) { return WTOsc::kChildParameterCount + own; };
    std::vector<std::unique_ptr<WTOsc>> voices;
    for (uint32_t v = 0; v < 16; ++v)
    {
        auto osc = MakeOsc(*loader, 110.0f * static_cast<float>(v + 1), 48000.0f);
        osc->ConfigureOwnParameter(WTOsc::kModOscVolume, 4, -70.0f, 0.0f, -1.5f);
        osc->SetParameterMapped(id(WTOsc::kMorph), 1.0f);
        osc->SetParameterMapped(id(WTOsc::kSync), 3.0f);
        osc->Prepare(48000.0f, kBlock);
        voices.push_back(std::move(osc));
    }
    RunVoices(state, voices, 2);
}

void WTOscStrongestAlias(benchmark::State& state)
{
    const auto loader = SawTable();
    const int note = static_cast<int>(state.range(0));
    const float rate = 48000.0f;
    const float hz = 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
    double level = 0.0;
    double audible = 0.0;
    for (auto _ : state)
    {
        auto osc = MakeOsc(*loader, hz, rate);
        Bench::Buffers inputs(21, kBlock), outputs(3, kBlock);
        Orvanta::dsp::ProcessContext context{};
        context.mInputs = inputs.mPointers.data();
        context.mNumInputs = 21;
        context.mOutputs = outputs.mPointers.data();
        context.mNumOutputs = 3;
        context.mNumFrames = kBlock;
        std::vector<float> signal;
        for (uint32_t done = 0; done < 65536 + 4096; done += kBlock)
        {
            osc->RunBlock(context);
            signal.insert(signal.end(), outputs.mPointers[0], outputs.mPointers[0] + kBlock);
        }
        const std::vector<float> tail(signal.end() - 65536, signal.end());
        level = OscillatorBench::StrongestAliasDb(tail, rate, hz, rate / 2);
        audible = OscillatorBench::StrongestAliasDb(tail, rate, hz, 20000.0);
    }
    state.counters["strongest_alias_dB"] = level;
    state.counters["below_20kHz_dB"] = audible;
}

} // namespace

BENCHMARK(WTOscVoices);
BENCHMARK(WTOscEngineDefaultVoices);
BENCHMARK(WTOscStrongestAlias)->ArgName("note")->Arg(84)->Arg(96)->Arg(108)->Iterations(1)->Unit(benchmark::kMillisecond);
