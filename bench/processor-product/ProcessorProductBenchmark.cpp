// Cost of the default patch through the library's factory, at 48 kHz in the
// processor's blocks of 48 samples, rendering offline (so the convolution runs
// on the calling thread): the wavetable engine, four effects and the tape on,
// with 16 voices held, one voice, or no note at all. Reports nanoseconds per sample and the
// real-time factor (seconds of audio per second of wall time).
#include "HostError.h"
#include "ProcessorLibrary.h"
#include "ProcessorSession.h"
#include "RenderJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Orvanta::Processor::MIDIPacket;
using Orvanta::Processor::ParameterChange;
using Orvanta::RenderHost::ParameterSetting;

constexpr float kRate = 48000.0f;
// Settling time before measuring: attacks done, voices at their sustain.
constexpr uint32_t kSettleBlocks = 1000;

// Normalized value of an effect slot's type: 19 values, 0 being no effect.
enum EffectType
{
    kReverb = 1,
    kDelay = 2,
    kChorus = 5,
    kCompressor = 9,
    kEffectTypeCount = 19,
};

constexpr float EffectTypeValue(EffectType type)
{
    return (static_cast<float>(type) + 0.5f) / static_cast<float>(kEffectTypeCount);
}

// On top of the host's basic patch: the effect bus on with a reverb, a delay,
// a chorus and a compressor, and the tape in its first mode with its lo-fi
// controls engaged (the impulse response mixed in).
const std::vector<ParameterSetting>& PatchSettings()
{
    static const std::vector<ParameterSetting> settings = {
        {"FX_Enable", 1.0f},
        {"FX1_ModuleType", EffectTypeValue(kReverb)}, {"FX1_Bypass", 0.0f}, {"FX1_Dry_Wet", 0.3f},
        {"FX2_ModuleType", EffectTypeValue(kDelay)}, {"FX2_Bypass", 0.0f}, {"FX2_Dry_Wet", 0.3f},
        {"FX3_ModuleType", EffectTypeValue(kChorus)}, {"FX3_Bypass", 0.0f}, {"FX3_Dry_Wet", 0.5f},
        {"FX4_ModuleType", EffectTypeValue(kCompressor)}, {"FX4_Bypass", 0.0f}, {"FX4_Dry_Wet", 1.0f},
        {"TapeProcessorBypass", 0.0f}, {"Tape_Mode", 0.0f},
        {"Ziru Amount", 1.0f}, {"Speaker", 0.5f}, {"Drive", 0.3f}, {"Fluctuation", 0.5f}, {"Wear", 0.5f},
    };
    return settings;
}

struct ProductProcessor
{
    Orvanta::RenderHost::ProcessorLibrary mLibrary{DUSTLINE_STAGED_PROCESSOR_LIBRARY};
    std::ostringstream mWarnings;
    Orvanta::RenderHost::ProcessorSession mSession{mLibrary.CreateProcessor(), mWarnings};
};

void RenderDefaultPatch(benchmark::State& state)
{
    const auto voices = static_cast<uint8_t>(state.range(0));
    std::unique_ptr<ProductProcessor> product;
    std::vector<ParameterChange> arming;
    try
    {
        product = std::make_unique<ProductProcessor>();
        arming = Orvanta::RenderHost::ArmingChanges(product->mSession, "wavetable", PatchSettings());
        product->mSession.SetOffline(true);
        product->mSession.SetUp(kRate);
        product->mSession.WaitForLoads(std::chrono::seconds(30));
    }
    catch (const Orvanta::RenderHost::HostError& error)
    {
        state.SkipWithError(error.what());
        return;
    }
    Orvanta::RenderHost::ProcessorSession& session = product->mSession;
    const uint32_t block = session.GetBlockSize();

    // Notes a minor third apart from C2, held for the whole run.
    std::vector<MIDIPacket> notes;
    for (uint8_t voice = 0; voice < voices; ++voice)
        notes.push_back({0x90, static_cast<uint8_t>(36 + 3 * voice), 100, 0, 0, 3, 0});
    session.ProcessBlock(arming, notes, block);
    session.EndHostBlock();
    for (uint32_t i = 0; i < kSettleBlocks; ++i)
    {
        session.ProcessBlock({}, {}, block);
        session.EndHostBlock();
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        session.ProcessBlock({}, {}, block);
        session.EndHostBlock();
        benchmark::DoNotOptimize(session.GetOutput(0)[block - 1]);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto frames = static_cast<double>(state.iterations()) * block;
    state.counters["ns_per_sample"] = elapsed.count() * 1e9 / frames;
    state.counters["realtime_factor"] = frames / kRate / elapsed.count();
    // The last block's peak: shows the held voices really sound.
    float peak = 0.0f;
    for (uint32_t i = 0; i < block; ++i)
        peak = std::max(peak, std::fabs(session.GetOutput(0)[i]));
    state.counters["output_peak"] = peak;
    if (!product->mWarnings.str().empty())
        std::cerr << product->mWarnings.str();
}

BENCHMARK(RenderDefaultPatch)->ArgName("voices")->Arg(16)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
