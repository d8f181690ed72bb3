#include "dsp/ADSR.h"
#include "dsp/ADSRDisp.h"
#include "dsp/DADSR.h"
#include "dsp/FunctionGenerator.h"
#include "dsp/LFO.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/RandomAndHold.h"
#include "engine/FunctionTool.h"
#include "engine/ModFunction.h"
#include "engine/ModuleCloner.h"
#include "engine/Sequencer.h"
#include "engine/VoiceModulator.h"
#include "product/DustlineEnv.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using ProcessorTest::AllocationCounter;
using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr uint32_t kBlock = 64;

// One module under churn: every block some parameters move, gates toggle,
// the transport starts, stops and jumps, inputs turn active, and now and then
// the module is reset.
struct Subject
{
    Orvanta::dsp::Module* module;
    uint32_t parameterCount;
    uint32_t gate;
    uint32_t inputs;
    uint32_t outputs;
};

template <typename T>
uint32_t CountOf(T&)
{
    return T::kParameterCount;
}

void Churn(Subject& subject, uint32_t block, SignalBuffers& inputs, SignalBuffers& outputs)
{
    Orvanta::dsp::Module& module = *subject.module;
    for (uint32_t id = block % 7; id < subject.parameterCount; id += 7)
        module.SetParameter(id, static_cast<float>((block * 37 + id * 11) % 101) / 100.0f);
    module.SetParameter(subject.gate, block % 3 == 0 ? 0.0f : 1.0f);
    for (uint32_t channel = 0; channel < inputs.Channels(); ++channel)
        inputs.SetActive(channel, (block + channel) % 4 == 0);
    inputs.Fill(static_cast<float>(block % 5) * 0.1f - 0.2f);
    auto context = MakeContext(&inputs, &outputs, kBlock);
    context.mNumInputs = subject.inputs;
    context.mNumOutputs = subject.outputs;
    context.mPlaying = (block / 20) % 2;
    context.mSongPosition = static_cast<float>((block % 50) * 0.1);
    context.mTempo = 90.0f + static_cast<float>(block % 3) * 30.0f;
    module.RunBlock(context);
    if (block % 97 == 0)
        module.Reset(block % 2 == 0);
}

} // namespace

TEST(ModulationAllocation, SourcesAllocateNothingWhileProcessing)
{
    Orvanta::dsp::ADSR adsr("Env");
    Orvanta::dsp::ADSRDisp dispersed("Env");
    Orvanta::dsp::DADSR dadsr("Env");
    Orvanta::Processor::DustlineEnv product("Env");
    Orvanta::dsp::LFO lfo("LFO");
    Orvanta::dsp::RandomAndHold randomHold("RandomAndHold");
    Orvanta::dsp::NoiseGenerator noise;
    Orvanta::dsp::FunctionGenerator<72, 1> function("F");
    Orvanta::engine::ModFunction<72, 1> modFunction("ModFunction");
    Orvanta::engine::FunctionTool<4, 1> tool("Curve");
    Orvanta::engine::Sequencer sequencer("Sequencer");
    Orvanta::engine::VoiceModulator8<16> voiceModulator("VoiceModulator");
    Orvanta::engine::ModuleCloner<Orvanta::engine::ModFunction<72, 1>, 16, 1, 0> cloner("", "ModFunction");

    using Seq = Orvanta::engine::Sequencer;
    std::vector<Subject> subjects{
        {&adsr, CountOf(adsr), Orvanta::dsp::ADSR::kGateIn, 7, 1},
        {&dispersed, CountOf(dispersed), Orvanta::dsp::ADSR::kGateIn, 7, 1},
        {&dadsr, CountOf(dadsr), Orvanta::dsp::DADSR::kDADSRGate, 12, 1},
        {&product, CountOf(product), Orvanta::dsp::ADSR::kGateIn, 7, 1},
        {&lfo, CountOf(lfo), Orvanta::dsp::IGenerator::kGateIn, 3, 2},
        {&randomHold, CountOf(randomHold), Orvanta::dsp::IGenerator::kGateIn, 5, 1},
        {&noise, CountOf(noise), Orvanta::dsp::NoiseGenerator::kNoiseColor, 1, 1},
        {&function, CountOf(function), Orvanta::dsp::IGenerator::kGateIn, 2, 1},
        {&modFunction, CountOf(modFunction), Orvanta::dsp::IGenerator::kGateIn, 2, 1},
        {&tool, CountOf(tool), 0, 0, 0},
        {&sequencer, Seq::kParameterCount, Seq::kStepClockGateIn, 2, 1},
        {&voiceModulator, CountOf(voiceModulator), 4, 1, 16},
    };
    // Envelope mode and loops for the modulator-slot function.
    modFunction.SetParameterMapped(Orvanta::engine::ModFunction<72, 1>::kEnvMode, 1.0f);
    modFunction.SetParameterMapped(Orvanta::engine::ModFunction<72, 1>::kLoopOn, 1.0f);
    SignalBuffers inputs(16, kBlock);
    SignalBuffers outputs(16, kBlock);
    SignalBuffers clonerInputs(34, kBlock);
    SignalBuffers clonerOutputs(17, kBlock);
    for (Subject& subject : subjects)
        subject.module->Prepare(48000.0f, kBlock);
    cloner.Prepare(48000.0f, kBlock);
    const uint32_t voices[] = {0, 3, 7, 15};

    AllocationCounter allocations;
    for (uint32_t block = 0; block < 600; ++block)
    {
        for (Subject& subject : subjects)
            Churn(subject, block, inputs, outputs);
        voiceModulator.AssignVoice(block % 16, 40 + block % 30);
        lfo.RestartFade();
        for (uint32_t id = block % 5; id < 392; id += 5)
            cloner.SetParameter(id, static_cast<float>(block % 10) / 10.0f);
        auto context = MakeContext(&clonerInputs, &clonerOutputs, kBlock);
        cloner.ProcessVoices(context, voices);
    }
    EXPECT_EQ(0u, allocations.Count());
}
