#include "basictools/Resources.h"
#include "effects/modulation/Flutter.h"
#include "effects/modulation/Wow.h"
#include "effects/saturation/NonLinearity.h"
#include "effects/saturation/TransfoPreCompute.h"
#include "effects/saturation/TransfoTestFiles.h"
#include "effects/stereo/StereoEnhancer.h"
#include "effects/unison/Unison.h"
#include "product/HardwareMode.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using ProcessorTest::AllocationCounter;
using ProcessorTest::MakeContext;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 128;

struct Subject
{
    std::string mName;
    std::unique_ptr<Orvanta::dsp::Module> mModule;
    uint32_t mInputs;
    uint32_t mOutputs;
    // Parameter moves made between blocks: flat id and normalized value by block.
    std::function<void(Orvanta::dsp::Module&, uint32_t)> mMove;
};

} // namespace

TEST(ColouringEffectsAllocation, BlocksAndParameterMovesAllocateNothing)
{
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(ProcessorTest::SourceResources().string());
    auto cycle = [](uint32_t block, uint32_t period) { return static_cast<float>(block % period) / (period - 1); };
    std::vector<Subject> subjects;
    subjects.push_back({"Wow", std::make_unique<Orvanta::dsp::Wow>("Wow"), 2, 2, [&](auto& m, uint32_t b) {
                            m.SetParameter(0, cycle(b, 7));
                            m.SetParameter(1, cycle(b, 5));
                            m.SetParameter(2, cycle(b, 11));
                        }});
    subjects.push_back({"Flutter", std::make_unique<Orvanta::dsp::Flutter>("Flutter"), 2, 2, [&](auto& m, uint32_t b) {
                            m.SetParameter(0, cycle(b, 7));
                            m.SetParameter(1, cycle(b, 13));
                            m.SetParameter(2, cycle(b, 17));
                        }});
    subjects.push_back({"NonLinearity", std::make_unique<Orvanta::dsp::NonLinearity>("NonLinearityL"), 3, 2,
                        [&](auto& m, uint32_t b) {
                            m.SetParameter(0, cycle(b, 7));
                            m.SetParameter(1, cycle(b, 9));
                        }});
    subjects.push_back({"TransfoPreCompute", std::make_unique<Orvanta::dsp::TransfoPreCompute>("Transfo"), 5, 4,
                        [&](auto& m, uint32_t b) {
                            m.SetParameter(0, cycle(b, 7));
                            m.SetParameter(1, cycle(b, 23));
                            m.SetParameter(2, 0.5f);
                            m.SetParameter(3, cycle(b, 5));
                            m.SetParameter(4, 1.0f);
                            m.SetParameter(6, cycle(b, 19));
                        }});
    subjects.push_back({"Unison", std::make_unique<Orvanta::dsp::Unison>(8), 5, 0, [&](auto& m, uint32_t b) {
                            m.SetParameter(0, cycle(b, 31));
                            m.SetParameter(1, cycle(b, 9));
                            m.SetParameter(2, cycle(b, 4));
                            m.SetParameter(3, cycle(b, 6));
                            m.SetParameter(4, cycle(b, 13));
                            m.SetParameter(5, cycle(b, 3));
                            m.SetParameter(6, b % 37 == 0 ? 0.0f : 1.0f);
                        }});
    subjects.push_back({"StereoEnhancer", std::make_unique<Orvanta::dsp::StereoEnhancer>("Width"), 3, 2,
                        [&](auto& m, uint32_t b) {
                            m.SetParameter(0, cycle(b, 7));
                            m.SetParameter(1, cycle(b, 2));
                        }});
    subjects.push_back({"HardwareMode", std::make_unique<Orvanta::Processor::HardwareMode>("HardwareMode"), 2, 2,
                        [&](auto& m, uint32_t b) {
                            m.SetParameter(Orvanta::Processor::HardwareMode::kFreq, cycle(b, 29));
                            m.SetParameter(Orvanta::Processor::HardwareMode::kHWType, cycle(b / 40, 10));
                        }});

    for (Subject& subject : subjects)
    {
        subject.mModule->Prepare(kRate, kBlock);
        SignalBuffers inputs(std::max(subject.mInputs, 1u), kBlock);
        SignalBuffers outputs(std::max(subject.mOutputs, 1u), kBlock);
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            inputs[0][i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
            if (subject.mInputs > 1)
                inputs[1][i] = 0.5f * std::sin(0.021f * static_cast<float>(i));
        }
        auto context = MakeContext(&inputs, subject.mOutputs > 0 ? &outputs : nullptr, kBlock);
        context.mNumInputs = subject.mInputs;
        context.mNumOutputs = subject.mOutputs;

        AllocationCounter allocations;
        for (uint32_t block = 0; block < 600; ++block)
        {
            subject.mMove(*subject.mModule, block);
            subject.mModule->RunBlock(context);
            if (block % 150 == 149)
                subject.mModule->Reset(block % 300 == 299);
        }
        EXPECT_EQ(0u, allocations.Count()) << subject.mName;
    }
}
