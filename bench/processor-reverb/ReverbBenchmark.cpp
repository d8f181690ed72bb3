// Per-block cost of the plate reverb: with the size settled (whole-sample
// reads) and while the size glides (interpolated reads, lengths per sample).

#include "dsp/ProcessContext.h"
#include "effects/reverb/Reverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 128;

struct Buffers
{
    Buffers()
        : mStorage(4, std::vector<float>(kBlock + 4, 0.0f))
    {
        for (size_t c = 0; c < mStorage.size(); ++c)
            mPointers.push_back(mStorage[c].data() + 4);
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            mPointers[0][i] = 0.7f * std::sin(0.031f * static_cast<float>(i));
            mPointers[1][i] = 0.5f * std::sin(0.017f * static_cast<float>(i));
        }
    }

    Orvanta::dsp::ProcessContext Context()
    {
        Orvanta::dsp::ProcessContext context{};
        context.mInputs = mPointers.data();
        context.mNumInputs = 2;
        context.mOutputs = mPointers.data() + 2;
        context.mNumOutputs = 2;
        context.mNumFrames = kBlock;
        return context;
    }

    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

void ReverbBlock(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    Orvanta::dsp::Reverb reverb("Reverb");
    reverb.SetParameterMapped(Orvanta::dsp::DattorroCore::kSmoothTimeDelay, 1.0f);
    reverb.Prepare(kRate, kBlock);
    Buffers buffers;
    uint32_t block = 0;
    for (auto _ : state)
    {
        if (gliding)
            reverb.SetParameterMapped(Orvanta::dsp::DattorroCore::kSize, (block++ / 64) % 2 == 0 ? 0.5f : 1.5f);
        auto context = buffers.Context();
        reverb.RunBlock(context);
        benchmark::DoNotOptimize(buffers.mPointers[2][0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(ReverbBlock)->Arg(0)->Arg(1)->ArgNames({"gliding"});

} // namespace

BENCHMARK_MAIN();
