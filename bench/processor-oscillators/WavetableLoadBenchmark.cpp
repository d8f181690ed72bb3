// Time from handing a 256-frame wavetable path to the loader until the
// prepared set is installed (read, band-limiting of 256 x 8 bands, swap).
#include "processorsdk/wavetable/WavetableLoader.h"
#include "sndfile_wrapper.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{

std::string WriteTable(uint32_t frames, const std::string& tag)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("dustline-bench-wavetable-" + std::to_string(frames) + tag + ".wav"))
                                 .string();
    Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
    Orvanta::SndfileInfo info;
    info.samplerate = 48000;
    info.channels = 1;
    info.format = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatFloat;
    Orvanta::SndfileHandle handle = library.mOpen(path.c_str(), Orvanta::Sndfile::kModeWrite, &info);
    std::vector<float> samples(static_cast<size_t>(frames) * 2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 2.0f * static_cast<float>(i % 2048) / 2048.0f - 1.0f; // full-spectrum saw
    library.mWriteFramesFloat(handle, samples.data(), static_cast<int64_t>(frames) * 2048);
    library.mClose(handle);
    return path;
}

void WavetableLoadToReady(benchmark::State& state)
{
    const std::string pathA = WriteTable(static_cast<uint32_t>(state.range(0)), "a");
    const std::string pathB = WriteTable(static_cast<uint32_t>(state.range(0)), "b");
    Orvanta::dsp::WavetableLoader loader;
    bool toggle = false;
    for (auto _ : state)
    {
        // Two files in turn, so every round loads.
        const std::string& request = toggle ? pathB : pathA;
        toggle = !toggle;
        uint32_t length = static_cast<uint32_t>(request.size());
        loader.SetPendingPath(request.data(), length);
        const auto start = std::chrono::steady_clock::now();
        loader.InstallPending([](const Orvanta::dsp::WavetableFrame*, uint32_t) {});
        while (loader.IsBusy())
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            loader.InstallPending([](const Orvanta::dsp::WavetableFrame*, uint32_t) {});
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(pathA);
    std::filesystem::remove(pathB);
}

} // namespace

// Includes up to one 10 ms poll period of the loader thread.
BENCHMARK(WavetableLoadToReady)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
