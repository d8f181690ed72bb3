// Cost of the engine variant: 16 voices at 48 kHz in the processor's blocks of
// 48, all on one engine: the SFZ player (a looped sine instrument written to a
// scratch folder), the sampler (a looped stereo sine) or the wavetable
// oscillator (the built-in sine frame).
#include "processorsdk/wavetable/WavetableFrame.h"
#include "processorsdk/wavetable/WavetableLoader.h"
#include "product/EngineVariant.h"
#include "product/SFZMaster.h"
#include "sndfile_wrapper.h"
#include "support/SignalBuffers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace
{

using Orvanta::Processor::EngineVariant;
using Orvanta::Processor::SFZMaster;

constexpr uint32_t kVoices = 16;
constexpr uint32_t kBlock = 48;
constexpr float kRate = 48000.0f;

uint32_t Own(uint32_t own)
{
    return EngineVariant::kOwnId + own;
}

// A one-region instrument looping a 220 Hz sine, in a fresh scratch folder.
std::filesystem::path WriteInstrument()
{
    char pattern[] = "/tmp/dustline-engine-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
    Orvanta::SndfileInfo info;
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    info.format = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatPcm24;
    if (Orvanta::SndfileHandle handle = library.mOpen((folder / "tone.wav").c_str(), Orvanta::Sndfile::kModeWrite, &info))
    {
        std::vector<float> tone(48000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * static_cast<float>(i) / kRate);
        library.mWriteFramesFloat(handle, tone.data(), static_cast<int64_t>(tone.size()));
        library.mClose(handle);
    }
    std::ofstream(folder / "tone.sfz")
        << "<region> sample=tone.wav loop_mode=loop_continuous pitch_keycenter=57 ampeg_release=0.01\n";
    return folder;
}

// Loads the instrument on engine 0 as the processor does between blocks.
bool LoadInstrument(SFZMaster& master, const std::string& path)
{
    master.SetPath(0, reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(path.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        master.ApplyPendingLoads();
        if (master.IsEngineReady(0))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// range(0): the engine ("ModuleType" 0 SFZ, 1 sampler, 2 wavetable).
void EngineVariantVoices(benchmark::State& state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    Orvanta::dsp::AlignedVector<float> left(48000), right(48000);
    for (uint32_t i = 0; i < 48000; ++i)
    {
        left[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * static_cast<float>(i) / kRate);
        right[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 330.0f * static_cast<float>(i) / kRate);
    }
    const Orvanta::dsp::SampleData sample(std::move(left), std::move(right), kRate,
                                          Orvanta::dsp::SampleData::InstrumentBlock{});
    std::vector<Orvanta::dsp::WavetableFrame> frames(1);
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    for (size_t band = 0; band < Orvanta::dsp::WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + Orvanta::dsp::WavetableFrame::kLength, frames[0].GetBand(band));

    std::unique_ptr<SFZMaster> master;
    std::filesystem::path folder;
    if (type == EngineVariant::kSFZEngine)
    {
        master = std::make_unique<SFZMaster>("SFZ");
        folder = WriteInstrument();
        if (!LoadInstrument(*master, (folder / "tone.sfz").string()))
        {
            state.SkipWithError("the instrument did not load");
            return;
        }
        Orvanta::SfzEngine::SetDSPSettings(master->GetEngine(0), kRate, kBlock, 0);
    }

    std::vector<std::unique_ptr<EngineVariant>> voices;
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        auto voice = std::make_unique<EngineVariant>("Variant");
        voice->SetParameterMapped(Own(EngineVariant::kModuleType), static_cast<float>(type));
        voice->SetParameterMapped(Own(EngineVariant::kVibrato), 0.0f);
        voice->SetParameterMapped(Own(EngineVariant::kFine), 0.0f);
        voice->SetParameterMapped(Own(EngineVariant::kFreq), 220.0f * std::exp2(static_cast<float>(v) / 12.0f));
        voice->SetParameterMapped(Own(EngineVariant::kSlotRootNote), 57.0f);
        voice->SetParameterMapped(Own(EngineVariant::kSlotLoopMode), 1.0f);
        voice->SetParameterMapped(Own(EngineVariant::kSlotLevel), 0.0f);
        voice->SetParameterMapped(EngineVariant::kSFZId + Orvanta::Processor::SFZVoicePlayer::kMidiNote,
                                  static_cast<float>(57 + v));
        voice->GetSampler().SetSlotSample(&sample, 0);
        voice->GetWavetableOscillator().SetWavetable(frames.data(), 1);
        if (master)
            voice->GetSFZPlayer().Attach(master.get(), 0, static_cast<int32_t>(v));
        voice->Prepare(kRate, kBlock);
        voice->Reset(false);
        if (master)
            master->StartVoice(v, static_cast<uint8_t>(57 + v), static_cast<uint8_t>(57 + v), 100, 0);
        voices.push_back(std::move(voice));
    }

    ProcessorTest::SignalBuffers inputs(EngineVariant::kInputCount, kBlock), outputs(2, kBlock);
    Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
    for (auto _ : state)
    {
        for (auto& voice : voices)
            voice->RunBlock(context);
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    const double frames48 = static_cast<double>(state.iterations()) * kBlock;
    // Time per output frame of all 16 voices, and how many times faster than real time.
    state.counters["ns_per_sample"] =
        benchmark::Counter(frames48 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames48 / kRate, benchmark::Counter::kIsRate);

    voices.clear();
    master.reset();
    if (!folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace

BENCHMARK(EngineVariantVoices)->ArgName("engine")->Arg(0)->Arg(1)->Arg(2);
