// 16 SFZ voices at 48 kHz in 48-sample blocks: through the engine alone and
// through the per-voice players (gain pass included). Counters: ns per output
// sample of the whole block of 16 voices, and the real-time factor.
#include "platform/sfzengine/SfzEngine.h"
#include "product/SFZMaster.h"
#include "product/SFZVoicePlayer.h"
#include "sndfile_wrapper.h"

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

namespace Sfz = Orvanta::SfzEngine;
using Orvanta::Processor::SFZMaster;
using Orvanta::Processor::SFZVoicePlayer;

constexpr uint32_t kVoices = 16;
constexpr uint32_t kBlock = 48;
constexpr double kRate = 48000.0;

// A stereo looping instrument: one 2-second sample per octave region, so
// that voices spread over keys read different data at non-unity steps.
class BenchInstrument
{
public:
    BenchInstrument()
    {
        char pattern[] = "/tmp/dustline-sfz-bench-XXXXXX";
        mRoot = mkdtemp(pattern);
        std::string text = "<global> loop_mode=loop_continuous ampeg_release=0.2\n";
        Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
        for (int octave = 0; octave < 4; ++octave)
        {
            const std::string name = "s" + std::to_string(octave) + ".wav";
            Orvanta::SndfileInfo info;
            info.samplerate = 44100;
            info.channels = 2;
            info.format = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatPcm24;
            const auto path = mRoot / name;
            Orvanta::SndfileHandle handle = library.mOpen(path.c_str(), Orvanta::Sndfile::kModeWrite, &info);
            std::vector<float> frames(2 * 88200);
            for (size_t i = 0; i < frames.size(); ++i)
                frames[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * (i / 2) / 44100.0));
            library.mWriteFramesFloat(handle, frames.data(), 88200);
            library.mClose(handle);
            const int low = 36 + 12 * octave;
            text += "<region> sample=" + name + " lokey=" + std::to_string(low) + " hikey=" + std::to_string(low + 11) +
                    " pitch_keycenter=" + std::to_string(low + 6) + "\n";
        }
        std::ofstream(mRoot / "bench.sfz") << text;
    }
    ~BenchInstrument() { std::filesystem::remove_all(mRoot); }
    std::string Path() const { return (mRoot / "bench.sfz").string(); }

private:
    std::filesystem::path mRoot;
};

std::unique_ptr<SFZMaster> LoadedMaster(const BenchInstrument& instrument)
{
    auto master = std::make_unique<SFZMaster>("SFZ");
    const std::string path = instrument.Path();
    master->SetPath(0, reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(path.size()));
    while (!master->IsEngineReady(0))
    {
        master->ApplyPendingLoads();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Sfz::SetDSPSettings(master->GetEngine(0), kRate, kBlock, 0);
    for (uint32_t voice = 0; voice < kVoices; ++voice)
        master->StartVoice(voice, static_cast<uint8_t>(38 + voice * 3), 60, 100, 0);
    return master;
}

void SetCounters(benchmark::State& state)
{
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

void SixteenEngineVoices(benchmark::State& state)
{
    BenchInstrument instrument;
    auto master = LoadedMaster(instrument);
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float* buffers[2] = {left.data(), right.data()};
    for (auto _ : state)
    {
        for (uint32_t voice = 0; voice < kVoices; ++voice)
        {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            Sfz::RenderVoice(master->GetEngine(0), voice, buffers, kBlock);
            benchmark::DoNotOptimize(left.data());
        }
    }
    SetCounters(state);
}
BENCHMARK(SixteenEngineVoices);

void SixteenVoicePlayers(benchmark::State& state)
{
    BenchInstrument instrument;
    auto master = LoadedMaster(instrument);
    std::vector<std::unique_ptr<SFZVoicePlayer>> players;
    for (uint32_t voice = 0; voice < kVoices; ++voice)
    {
        players.push_back(std::make_unique<SFZVoicePlayer>("SFZPlayer"));
        players.back()->Attach(master.get(), 0, static_cast<int32_t>(voice));
        players.back()->SetParameterMapped(SFZVoicePlayer::kMidiNote, static_cast<float>(38 + voice * 3));
        players.back()->SetParameterMapped(SFZVoicePlayer::kFreq, 440.0f * std::exp2((38.0f + voice * 3.0f - 69.0f) / 12.0f));
        players.back()->Prepare(static_cast<float>(kRate), kBlock);
    }
    std::vector<std::vector<float>> storage(2 + SFZVoicePlayer::kInputCount, std::vector<float>(kBlock + 4, 0.0f));
    std::vector<float*> channels;
    for (auto& channel : storage)
        channels.push_back(channel.data() + 4);
    Orvanta::dsp::ProcessContext context{};
    context.mInputs = channels.data() + 2;
    context.mNumInputs = SFZVoicePlayer::kInputCount;
    context.mOutputs = channels.data();
    context.mNumOutputs = 2;
    context.mNumFrames = kBlock;
    for (auto _ : state)
    {
        for (auto& player : players)
        {
            player->RunBlock(context);
            benchmark::DoNotOptimize(channels[0]);
        }
    }
    SetCounters(state);
}
BENCHMARK(SixteenVoicePlayers);

} // namespace

BENCHMARK_MAIN();
