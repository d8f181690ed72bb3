#pragma once
// Small modules for the framework tests: a constant generator, a gain stage
// and a two-child voice container, each recording the life-cycle calls it gets.

#include "dsp/ModuleContainer.h"
#include "dsp/ModuleVariant.h"
#include "dsp/UnitModule.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ProcessorTest
{

using Orvanta::dsp::FixedStringBuilder;
using Orvanta::dsp::ProcessContext;

// Life-cycle calls in order ("Prepare:Name", "Reset:Name:hard", ...), when a test
// installs one.
inline std::vector<std::string>*& Journal()
{
    static std::vector<std::string>* journal = nullptr;
    return journal;
}

// Builds the entry only while a journal is installed, so that recording
// allocates nothing otherwise.
inline void Record(const char* what, const std::string& name, const char* detail = "")
{
    if (Journal())
        Journal()->push_back(what + (":" + name) + detail);
}

// Writes its "Level" (modulated by input 0) to both outputs.
class LevelSource : public Orvanta::dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 2;
    enum Parameter : uint32_t
    {
        kLevel = 0,
        kTune = 1,
    };

    explicit LevelSource(std::string name)
        : UnitModule(std::move(name), 1, 2, std::vector<std::string>{"Level", "Tune"})
    {
        Record("Construct", mName);
        ConfigureSteppedParameter(kTune, 5, 0.0f, 1.0f);
    }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override
    {
        mSampleRate = sampleRate;
        mBlockSize = blockSize;
        Record("SetSampleRate", mName);
    }
    void ResetState(bool hard) override
    {
        ++(hard ? mHardResets : mSoftResets);
        Record("ResetState", mName, hard ? ":hard" : ":soft");
    }
    void Terminate() override { Record("Terminate", mName); }
    bool UpdateParameters(ProcessContext&) override
    {
        mSawChange = AnyParameterChanged();
        return mAcceptBlocks;
    }
    bool Process(ProcessContext& context) override
    {
        ++mBlocks;
        const float level = mParameters[kLevel].GetModulatedValue(context, 0);
        for (uint32_t channel = 0; channel < std::min(2u, context.mNumOutputs); ++channel)
            std::fill(context.mOutputs[channel], context.mOutputs[channel] + context.mNumFrames, level);
        return true;
    }

    float mSampleRate = 0.0f;
    uint32_t mBlockSize = 0;
    int mHardResets = 0;
    int mSoftResets = 0;
    int mBlocks = 0;
    bool mSawChange = false;
    bool mAcceptBlocks = true;
};

// Multiplies inputs 0 and 1 by "Gain" (linear 0..2, modulated by input 2).
class Gain : public Orvanta::dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 1;

    explicit Gain(std::string name)
        : UnitModule(std::move(name), 3, 2, std::vector<std::string>{"Gain"})
    {
        Record("Construct", mName);
        ConfigureParameter(0, 1, 0.0f, 2.0f, 1.0f);
    }

    void SetSampleRate(float, uint32_t) override { Record("SetSampleRate", mName); }
    void ResetState(bool hard) override
    {
        ++(hard ? mHardResets : mSoftResets);
        Record("ResetState", mName, hard ? ":hard" : ":soft");
    }
    void Terminate() override { Record("Terminate", mName); }
    bool UpdateParameters(ProcessContext&) override { return true; }
    bool Process(ProcessContext& context) override
    {
        if (context.mNumInputs < 2 || context.mNumOutputs < 2)
            return false;
        ++mBlocks;
        const float gain = mParameters[0].GetModulatedValue(context, 2);
        for (uint32_t channel = 0; channel < 2; ++channel)
            for (uint32_t i = 0; i < context.mNumFrames; ++i)
                context.mOutputs[channel][i] = context.mInputs[channel][i] * gain;
        return true;
    }

    int mHardResets = 0;
    int mSoftResets = 0;
    int mBlocks = 0;
};

// A voice: a source named "Osc" into a gain named "Amp"; own "Volume" and
// "Link", the latter linked to the source's level and the gain.
class TestVoice : public Orvanta::dsp::ModuleContainer<LevelSource, Gain>
{
public:
    static constexpr uint32_t kParameterCount = kChildParameterCount + 2;

    explicit TestVoice(std::string name)
        : ModuleContainer(std::move(name), 1, 2, {"Volume", "Link"}, Orvanta::dsp::ChildArguments("Osc"),
                          Orvanta::dsp::ChildArguments("Amp"))
    {
        LinkParameter(1, 0);
        LinkParameter(1, 2);
    }

    void SetSampleRate(float, uint32_t) override { Record("SetSampleRate", mName); }
    void ResetState(bool hard) override { Record("ResetState", mName, hard ? ":hard" : ":soft"); }
    void OnTerminate() override { Record("OnTerminate", mName); }
    bool UpdateParameters(ProcessContext&) override { return true; }
    bool Process(ProcessContext& context) override
    {
        if (context.mNumOutputs < 2)
            return false;
        ProcessContext source = Orvanta::dsp::MakeChildContext(context, context.mInputs, context.mNumInputs,
                                                               context.mOutputs, 2);
        bool result = GetChild<0>().RunBlock(source);
        mAmpInputs[0] = context.mOutputs[0];
        mAmpInputs[1] = context.mOutputs[1];
        ProcessContext amp = Orvanta::dsp::MakeChildContext(context, mAmpInputs, 2, context.mOutputs, 2);
        result = GetChild<1>().RunBlock(amp) && result;
        return result;
    }

private:
    float* mAmpInputs[2] = {};
};

// Generators as alternatives: "Quiet" and "Loud" sources.
class SourceVariant : public Orvanta::dsp::ModuleVariant<0, 2, LevelSource, LevelSource>
{
public:
    static constexpr uint32_t kParameterCount = kChildParameterCount + 5;

    explicit SourceVariant(std::string name)
        : ModuleVariant(std::move(name), {}, Orvanta::dsp::ChildArguments("Quiet"),
                        Orvanta::dsp::ChildArguments("Loud"))
    {
    }
};

// Filters as alternatives: two gain stages sharing inputs 0 and 1, and a "Mix"
// of the variant's own.
class FilterVariant : public Orvanta::dsp::ModuleVariant<2, 2, Gain, Gain>
{
public:
    static constexpr uint32_t kParameterCount = kChildParameterCount + 6;

    explicit FilterVariant(std::string name)
        : ModuleVariant(std::move(name), {"Mix"}, Orvanta::dsp::ChildArguments("Low"),
                        Orvanta::dsp::ChildArguments("High"))
    {
    }
};

} // namespace ProcessorTest
