// Per-block cost of the voice drive (each "DistoType", on a sounding and on a
// silent voice) and of the multi-curve distortion's curves with and without
// anti-aliasing, at the processor's 48-sample blocks.

#include "basictools/Resources.h"
#include "dsp/ProcessContext.h"
#include "effects/distortion/MultiDist.h"
#include "product/DriveVariant.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;

// Input channels (left, right, drive modulation, two feedback returns) and
// two outputs, each with the modulation marker slot in front. Sounding input
// is a low note and its fifth that keep running from block to block.
class Buffers
{
public:
    explicit Buffers(float level)
        : mLevel(level)
        , mStorage(7, std::vector<float>(kBlock + 4, 0.0f))
    {
        for (std::vector<float>& storage : mStorage)
            mPointers.push_back(storage.data() + 4);
    }

    void NextBlock()
    {
        if (mLevel == 0.0f)
            return;
        for (uint32_t i = 0; i < kBlock; ++i, ++mFrame)
        {
            const float t = static_cast<float>(mFrame % 48000u) / kRate;
            mPointers[0][i] = mLevel * std::sin(6.2831853f * 110.0f * t);
            mPointers[1][i] = mLevel * std::sin(6.2831853f * 165.0f * t);
        }
    }

    Orvanta::dsp::ProcessContext Context(uint32_t inputs)
    {
        Orvanta::dsp::ProcessContext context{};
        context.mInputs = mPointers.data();
        context.mNumInputs = inputs;
        context.mOutputs = mPointers.data() + 5;
        context.mNumOutputs = 2;
        context.mNumFrames = kBlock;
        return context;
    }

private:
    float mLevel;
    uint32_t mFrame = 0;
    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

// Arguments: "DistoType" 0..7, input level (per mille; 0 is a silent voice).
void DriveVariantBlock(benchmark::State& state)
{
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(DUSTLINE_RESOURCES_DIR);
    using Orvanta::Processor::DriveVariant;
    DriveVariant drive("");
    drive.SetParameterMapped(DriveVariant::kOwnId + DriveVariant::kDistoType, static_cast<float>(state.range(0)));
    drive.SetParameter(DriveVariant::kOwnId + DriveVariant::kDrive, 0.3f);
    drive.Prepare(kRate, kBlock);
    Buffers buffers(static_cast<float>(state.range(1)) / 1000.0f);
    for (int warmUp = 0; warmUp < 100; ++warmUp)
    {
        buffers.NextBlock();
        auto context = buffers.Context(3);
        drive.RunBlock(context);
    }
    for (auto _ : state)
    {
        buffers.NextBlock();
        auto context = buffers.Context(3);
        benchmark::DoNotOptimize(drive.RunBlock(context));
    }
}
BENCHMARK(DriveVariantBlock)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {300}})->Args({4, 10})->Args({4, 1})->Args({4, 0});

// Arguments: curve 0..15, anti-aliasing on (1) or off (0).
void MultiDistCurveBlock(benchmark::State& state)
{
    using Orvanta::dsp::MultiDist;
    MultiDist dist("MultiDist");
    dist.SetParameterMapped(MultiDist::kDistType, static_cast<float>(state.range(0)));
    dist.SetParameter(MultiDist::kConfAntiAl, static_cast<float>(state.range(1)));
    dist.SetParameter(MultiDist::kConfUpsamp, 0.0f);
    dist.SetParameterMapped(MultiDist::kDrive, 12.0f);
    dist.Prepare(kRate, kBlock);
    Buffers buffers(0.3f);
    for (auto _ : state)
    {
        buffers.NextBlock();
        auto context = buffers.Context(5);
        benchmark::DoNotOptimize(dist.RunBlock(context));
    }
}
BENCHMARK(MultiDistCurveBlock)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {0, 1}});

} // namespace

BENCHMARK_MAIN();
