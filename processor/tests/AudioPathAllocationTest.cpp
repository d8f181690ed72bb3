#include "dsp/Smoother.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"
#include "support/TestSynth.h"

#include <gtest/gtest.h>

#include <vector>

using ProcessorTest::AllocationCounter;
using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;
using ProcessorTest::TestSynth;

namespace
{

bool CountingWorks()
{
    AllocationCounter allocations;
    std::vector<int>* vector = new std::vector<int>(8);
    delete vector;
    return allocations.Count() == 2;
}

} // namespace

TEST(AudioPathAllocation, ParameterWritesBlocksAndNamesAllocateNothing)
{
    ASSERT_TRUE(CountingWorks());
    TestSynth synth;
    synth.Prepare(48000.0f, 48);
    SignalBuffers outputs(2, 48);
    SignalBuffers voiceInputs(4, 48);
    SignalBuffers voiceOutputs(8, 48);
    const uint32_t voices[] = {3, 1};
    char name[256];

    AllocationCounter allocations;
    for (uint32_t block = 0; block < 200; ++block)
    {
        const float value = static_cast<float>(block % 10) / 10.0f;
        for (uint32_t id = 0; id < TestSynth::kParameterCount + 3; ++id)
            synth.SetParameter(id, value);
        synth.SetParameterMapped(9, static_cast<float>(block / 50 % 2)); // filter module type
        synth.SetParameterMapped(10, static_cast<float>(block / 30 % 2)); // filter bypass
        synth.SetParameterMapped(12, 1.0f);                               // crossfade on bypass
        synth.SetParameterMapped(13, 1.0f);                               // fade on module change
        auto context = MakeContext(nullptr, &outputs, 48);
        synth.RunBlock(context);
        auto voiceContext = MakeContext(&voiceInputs, &voiceOutputs, 48);
        synth.GetChild<0>().ProcessVoices(voiceContext, voices);
        for (uint32_t id = 0; id < TestSynth::kParameterCount; ++id)
        {
            Orvanta::dsp::FixedStringBuilder builder(name, sizeof(name), 1);
            synth.GetParameterName(id, builder);
            synth.GetParameterNormalized(id);
            synth.GetParameterMapped(id);
        }
        if (block % 64 == 0)
            synth.Reset(block % 128 == 0);
    }
    EXPECT_EQ(0u, allocations.Count());
}

TEST(AudioPathAllocation, SmootherBlocksAllocateNothing)
{
    Orvanta::dsp::SmootherSRL srl(0.05f);
    Orvanta::dsp::SmootherLPF lpf(0.01);
    Orvanta::dsp::SmootherInterpLPF interp;
    srl.mSampleRate = 48000.0f;
    lpf.mSampleRate = 48000.0;
    interp.mSampleRate = 48000.0;
    srl.UpdateStep();
    lpf.UpdateStep();
    interp.UpdateStep();
    interp.SetInterpolationSteps(48);
    float out[48];

    AllocationCounter allocations;
    for (int block = 0; block < 100; ++block)
    {
        const float target = static_cast<float>(block % 7) / 7.0f;
        srl.SetTarget(target);
        lpf.SetTarget(target);
        interp.SetTarget(target);
        srl.Process(out, 48);
        lpf.Process(out, 48);
        interp.Process(out, 48);
    }
    EXPECT_EQ(0u, allocations.Count());
}
