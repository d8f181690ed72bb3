// Stereo convolution with a 3 s response at 48 kHz in 48-sample blocks: CPU
// time per second of audio on the audio thread and in all threads, with the
// long levels inline (0 workers), on one worker or on two.

#include "dsp/XorShift32.h"
#include "effects/convolution/ConvolutionEngine.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

using namespace Orvanta::dsp;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
constexpr size_t kResponseLength = 3 * 48000;
constexpr int kBlocksPerSecond = 1000;

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::vector<float> Noise(size_t length, uint32_t seed)
{
    XorShift32 random(seed);
    std::vector<float> out(length);
    for (float& v : out)
        v = 0.05f * random.NextBipolar();
    return out;
}

void StereoConvolution(benchmark::State& state)
{
    const auto workers = static_cast<uint64_t>(state.range(0));
    const std::vector<float> left = Noise(kResponseLength, 1);
    const std::vector<float> right = Noise(kResponseLength, 2);
    ConvoEngineConfig config = MakeDefaultEngineConfig(kResponseLength, kBlock, kRate);
    for (PartitionLevel& level : config.mLevels)
        level.mWorkerGroup = workers == 0 ? ConvolutionEngine::kNoWorker : std::min(level.mWorkerGroup, workers - 1);

    ConvolutionEngine engine(left.data(), left.size(), right.data(), right.size(), config.mLevels,
                             config.mHeadLength);
    engine.SetSampleRate(kRate, kBlock);
    engine.ResetState(true);

    std::vector<float> inL = Noise(kBlock, 3), inR = Noise(kBlock, 4), outL(kBlock), outR(kBlock);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    ProcessContext context{};
    context.mInputs = inputs;
    context.mNumInputs = 2;
    context.mOutputs = outputs;
    context.mNumOutputs = 2;
    context.mNumFrames = kBlock;

    double audioSeconds = 0.0;
    double totalSeconds = 0.0;
    double audioThreadCpu = 0.0;
    double processCpu = 0.0;
    for (auto _ : state)
    {
        const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kBlocksPerSecond; ++i)
        {
            engine.Process(context);
            benchmark::DoNotOptimize(outL.data());
        }
        audioThreadCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        engine.WaitForWorkers();
        processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        audioSeconds += 1.0;
    }
    totalSeconds = processCpu;
    state.counters["audio_thread_cpu_per_audio_s"] = audioThreadCpu / audioSeconds;
    state.counters["total_cpu_per_audio_s"] = totalSeconds / audioSeconds;
    state.counters["realtime_factor_total"] = audioSeconds / totalSeconds;
    engine.Terminate();
}

} // namespace

BENCHMARK(StereoConvolution)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
