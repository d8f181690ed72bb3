#pragma once
// A small synth tree for tests: a voice cloner with two dispersion tables, a
// filter variant, a cloner of gains whose copies carry the name, a source,
// and two own parameters. Its Process runs every child, allocation-free.

#include "dsp/ModuleContainer.h"
#include "dsp/ScratchBuffers.h"
#include "engine/ModuleCloner.h"
#include "support/TestModules.h"

#include <array>
#include <memory>

namespace ProcessorTest
{

using VoiceCloner = Orvanta::engine::ModuleCloner<TestVoice, 4, 0, 2>;
using GainCloner = Orvanta::engine::ModuleCloner<Gain, 5, 0, 0>;

inline VoiceCloner::DispersionEntries MakeVoiceDispersion()
{
    VoiceCloner::DispersionEntries entries;
    entries[0].mTarget = 1; // the source's "Tune"
    entries[0].mDisperser = std::make_unique<Orvanta::engine::TableDisperser>(
        std::initializer_list<float>{0.0f, 1.0f, 2.0f, 3.0f});
    entries[1].mTarget = 2; // the gain
    entries[1].mDisperser = std::make_unique<Orvanta::engine::TableDisperser>(
        std::initializer_list<float>{0.5f, 1.0f, 1.5f, 2.0f});
    return entries;
}

class TestSynth : public Orvanta::dsp::ModuleContainer<VoiceCloner, FilterVariant, GainCloner, LevelSource>
{
public:
    static constexpr uint32_t kParameterCount = kChildParameterCount + 2;

    TestSynth()
        : ModuleContainer("", 0, 2, {"Master", "Panic"},
                          Orvanta::dsp::ChildArguments("Voices", "", MakeVoiceDispersion()),
                          Orvanta::dsp::ChildArguments("Filter"), Orvanta::dsp::ChildArguments("", "VCA"),
                          Orvanta::dsp::ChildArguments("Lfo"))
    {
    }

    void SetSampleRate(float, uint32_t blockSize) override
    {
        const uint32_t length = Orvanta::dsp::RoundUpToFour(blockSize) + 4;
        mStorage.assign(static_cast<size_t>(length) * kBuffers, 0.0f);
        for (uint32_t b = 0; b < kBuffers; ++b)
            mBuffers[b] = mStorage.data() + static_cast<size_t>(b) * length + 4;
    }
    void ResetState(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return true; }

    bool Process(ProcessContext& context) override
    {
        if (context.mNumOutputs < 2)
            return false;
        const uint32_t frames = context.mNumFrames;
        bool result = true;

        // Four voices, two channels each, summed.
        std::array<float*, 4> voiceInputs{};
        std::array<float*, 8> voiceOutputs{};
        for (uint32_t b = 0; b < 8; ++b)
            voiceOutputs[b] = mBuffers[b];
        ProcessContext voices =
            Orvanta::dsp::MakeChildContext(context, voiceInputs.data(), 4, voiceOutputs.data(), 8);
        result = GetChild<0>().RunBlock(voices) && result;
        float* sumLeft = mBuffers[8];
        float* sumRight = mBuffers[9];
        for (uint32_t i = 0; i < frames; ++i)
        {
            sumLeft[i] = voiceOutputs[0][i] + voiceOutputs[2][i] + voiceOutputs[4][i] + voiceOutputs[6][i];
            sumRight[i] = voiceOutputs[1][i] + voiceOutputs[3][i] + voiceOutputs[5][i] + voiceOutputs[7][i];
        }

        // Five gains on the sum, into scratch.
        std::array<float*, 15> gainInputs{};
        std::array<float*, 10> gainOutputs{};
        for (uint32_t copy = 0; copy < 5; ++copy)
        {
            gainInputs[3 * copy] = sumLeft;
            gainInputs[3 * copy + 1] = sumRight;
            gainOutputs[2 * copy] = mBuffers[10];
            gainOutputs[2 * copy + 1] = mBuffers[11];
        }
        ProcessContext gains =
            Orvanta::dsp::MakeChildContext(context, gainInputs.data(), 15, gainOutputs.data(), 10);
        result = GetChild<2>().RunBlock(gains) && result;

        std::array<float*, 1> lfoInputs{};
        std::array<float*, 2> lfoOutputs{mBuffers[12], mBuffers[13]};
        ProcessContext lfo = Orvanta::dsp::MakeChildContext(context, lfoInputs.data(), 1, lfoOutputs.data(), 2);
        result = GetChild<3>().RunBlock(lfo) && result;

        // The filter writes the main outputs.
        std::array<float*, 4> filterInputs{sumLeft, sumRight, nullptr, nullptr};
        ProcessContext filter =
            Orvanta::dsp::MakeChildContext(context, filterInputs.data(), 4, context.mOutputs, 2);
        result = GetChild<1>().RunBlock(filter) && result;
        return result;
    }

private:
    static constexpr uint32_t kBuffers = 14;
    Orvanta::dsp::AlignedVector<float> mStorage;
    std::array<float*, kBuffers> mBuffers{};
};

} // namespace ProcessorTest
