// Stereo convolution with a 3 s response at 48 kHz in 48-sample blocks: CPU
// time per second of audio on the audio thread and in all threads, with the
// long levels inline (0 workers), on one worker or on two; and a short
// response that is all head, per 48-sample block.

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

// One stereo block of noise in and room for the output, with its context.
struct StereoBlock
{
    std::vector<float> mInLeft, mInRight, mOutLeft = std::vector<float>(kBlock), mOutRight = std::vector<float>(kBlock);
    float* mInputs[2] = {mInLeft.data(), mInRight.data()};
    float* mOutputs[2] = {mOutLeft.data(), mOutRight.data()};
    ProcessContext mContext{};

    StereoBlock(uint32_t seed)
        : mInLeft(Noise(kBlock, seed)), mInRight(Noise(kBlock, seed + 1))
    {
        mContext.mInputs = mInputs;
        mContext.mNumInputs = 2;
        mContext.mOutputs = mOutputs;
        mContext.mNumOutputs = 2;
        mContext.mNumFrames = kBlock;
    }
};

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

    StereoBlock block(3);
    ProcessContext& context = block.mContext;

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
            benchmark::DoNotOptimize(block.mOutLeft.data());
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

// A response as short as the tape's (range(0) samples): all of it is the head,
// a direct FIR plus head partitions, run on the audio thread every block.
void StereoHeadConvolution(benchmark::State& state)
{
    const auto length = static_cast<size_t>(state.range(0));
    const std::vector<float> left = Noise(length, 5);
    const std::vector<float> right = Noise(length, 6);
    const ConvoEngineConfig config = MakeDefaultEngineConfig(length, kBlock, kRate);
    ConvolutionEngine engine(left.data(), left.size(), right.data(), right.size(), config.mLevels,
                             config.mHeadLength);
    engine.mUseWorkers = false;
    engine.SetSampleRate(kRate, kBlock);
    engine.ResetState(true);

    StereoBlock block(7);
    ProcessContext& context = block.mContext;
    for (auto _ : state)
    {
        engine.Process(context);
        benchmark::DoNotOptimize(block.mOutLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    engine.Terminate();
}

} // namespace

BENCHMARK(StereoHeadConvolution)->Arg(256)->Arg(2048);
BENCHMARK(StereoConvolution)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
