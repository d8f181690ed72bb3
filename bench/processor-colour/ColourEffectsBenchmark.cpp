// Per-block cost of the voice colouring modules: hardware mode types, the
// transformer core (table and closed form), wow and flutter.

#include "basictools/Resources.h"
#include "dsp/ProcessContext.h"
#include "effects/modulation/Flutter.h"
#include "effects/modulation/Wow.h"
#include "effects/saturation/TransfoPreCompute.h"
#include "product/HardwareMode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 128;

// Stereo input and output blocks with the modulation marker slot in front.
struct Buffers
{
    Buffers()
        : mStorage(8, std::vector<float>(kBlock + 4, 0.0f))
    {
        for (size_t c = 0; c < mStorage.size(); ++c)
            mPointers.push_back(mStorage[c].data() + 4);
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            mPointers[0][i] = 0.7f * std::sin(0.031f * static_cast<float>(i));
            mPointers[1][i] = 0.5f * std::sin(0.017f * static_cast<float>(i));
        }
    }

    Orvanta::dsp::ProcessContext Context(uint32_t inputs, uint32_t outputs)
    {
        Orvanta::dsp::ProcessContext context{};
        context.mInputs = mPointers.data();
        context.mNumInputs = inputs;
        context.mOutputs = mPointers.data() + 4;
        context.mNumOutputs = outputs;
        context.mNumFrames = kBlock;
        return context;
    }

    std::vector<std::vector<float>> mStorage;
    std::vector<float*> mPointers;
};

void HardwareModeBlock(benchmark::State& state)
{
    Orvanta::Processor::HardwareMode mode("HardwareMode");
    mode.SetParameterMapped(Orvanta::Processor::HardwareMode::kHWType, static_cast<float>(state.range(0)));
    mode.SetParameterMapped(Orvanta::Processor::HardwareMode::kFreq, 440.0f);
    mode.Prepare(kRate, kBlock);
    Buffers buffers;
    auto context = buffers.Context(2, 2);
    for (auto _ : state)
    {
        mode.RunBlock(context);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(HardwareModeBlock)->DenseRange(0, 9);

void TransformerBlock(benchmark::State& state)
{
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(DUSTLINE_RESOURCES_DIR);
    Orvanta::dsp::TransfoPreCompute transformer("Transfo");
    transformer.SetParameterMapped(Orvanta::dsp::TransfoPreCompute::kDrive, static_cast<float>(state.range(0)));
    transformer.SetParameterMapped(Orvanta::dsp::TransfoPreCompute::kStereo, 1.0f);
    transformer.Prepare(kRate, kBlock);
    Buffers buffers;
    auto context = buffers.Context(2, 2);
    if (state.range(0) == 0)
    {
        // Near silence: the closed form.
        for (uint32_t i = 0; i < kBlock; ++i)
            buffers.mPointers[0][i] = buffers.mPointers[1][i] = 1e-8f;
    }
    for (auto _ : state)
    {
        transformer.RunBlock(context);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
}
BENCHMARK(TransformerBlock)->Arg(0)->Arg(30)->Arg(60);

template <typename Effect>
void DelayModulationBlock(benchmark::State& state)
{
    Effect effect("Tape");
    effect.SetParameter(0, 1.0f);
    effect.Prepare(kRate, kBlock);
    Buffers buffers;
    auto context = buffers.Context(2, 2);
    for (auto _ : state)
    {
        effect.RunBlock(context);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(DelayModulationBlock<Orvanta::dsp::Wow>);
BENCHMARK(DelayModulationBlock<Orvanta::dsp::Flutter>);

} // namespace

BENCHMARK_MAIN();
