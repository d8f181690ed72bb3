#include "dsp/FastApprox.h"
#include "effects/dynamics/DynamicsModuleInterface.h"
#include "effects/EffectRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Orvanta::dsp::DynamicsModuleInterface;
using Orvanta::dsp::DynamicsTools;
using Orvanta::dsp::ProcessContext;
using namespace ProcessorTest;

namespace
{

// Writes a constant gain ("Level") into both outputs and records its callback.
class ConstantGain
    : public DynamicsModuleInterface<DynamicsTools::SmootherFixed, DynamicsTools::SmootherAR>
{
public:
    static constexpr uint32_t kParameterCount = 2;
    static constexpr uint32_t kLevel = 1;

    ConstantGain()
        : DynamicsModuleInterface("Gain", 2, 2, {"Level"})
    {
        ConfigureOwnParameter(kLevel, Orvanta::MappingTools::kLinearMapping, 0.0f, 2.0f, 0.0f);
        SetParameterMapped(kLevel, 0.5f);
        AddParameterCallback(kLevel, [this](float value) { mCalls.push_back(value); });
    }

    void SetChannels(uint32_t count) { mChannelCount = count; }

    std::vector<float> mCalls;

protected:
    void DoSetSampleRate(float, uint32_t) override {}
    void DoResetState(bool) override {}
    bool DoUpdateParameters(ProcessContext&) override { return true; }
    void DoProcess(ProcessContext& context) override
    {
        const float level = Mapped(kLevel);
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(context.mOutputs[c], context.mOutputs[c] + context.mNumFrames, level);
    }
};

} // namespace

TEST(DynamicsModuleInterface, AppliesTheComputedGainUnlessAskedForTheGainOnly)
{
    const Signal in(64, 0.8f);
    ConstantGain module;
    module.Prepare(48000.0f, 64);
    Channels out = Render(module, {in, in}, 2, 64);
    EXPECT_FLOAT_EQ(0.4f, out[0][10]);
    EXPECT_FLOAT_EQ(0.4f, out[1][10]);

    module.SetChannels(1);
    out = Render(module, {in, in}, 2, 64);
    EXPECT_FLOAT_EQ(0.4f, out[0][10]);
    EXPECT_FLOAT_EQ(0.5f, out[1][10]) << "beyond the channel count the gain stays";

    module.SetParameter(ConstantGain::kConfOnlyComputeGain, 1.0f);
    out = Render(module, {in, in}, 2, 64);
    EXPECT_FLOAT_EQ(0.5f, out[0][10]);
}

TEST(DynamicsModuleInterface, CallbacksRunOncePerChangeAndForEveryParameterAfterPrepare)
{
    const Signal in(64, 0.8f);
    ConstantGain module;
    module.Prepare(48000.0f, 64);
    Render(module, {in, in}, 2, 64);
    ASSERT_EQ(1u, module.mCalls.size());
    EXPECT_FLOAT_EQ(0.5f, module.mCalls[0]);
    Render(module, {in, in}, 2, 64);
    EXPECT_EQ(1u, module.mCalls.size());
    module.SetParameterMapped(ConstantGain::kLevel, 1.5f);
    Render(module, {in, in}, 2, 64);
    ASSERT_EQ(2u, module.mCalls.size());
    EXPECT_FLOAT_EQ(1.5f, module.mCalls[1]);
}

TEST(DynamicsModuleInterface, ZeroTimesFollowTheInputAtOnce)
{
    DynamicsTools::SmootherFixed fixed;
    fixed.mTime = 0.0f;
    fixed.SetSampleRate(44100.0f);
    EXPECT_EQ(0.7f, fixed.Step(0.7f, 1));

    DynamicsTools::SmootherAR ar;
    ar.SetAttackTime(0.0f, 44100.0f);
    ar.SetReleaseTime(-1.0f, 44100.0f);
    EXPECT_EQ(0.9f, ar.Step(0.9f, 0));
    EXPECT_FLOAT_EQ(0.1f, ar.Step(0.1f, 0));

    ar.SetAttackTime(10.0f, 1000.0f); // a 10-sample time constant
    ar.ClearState();
    for (int i = 0; i < 10; ++i)
        ar.Step(1.0f, 1);
    EXPECT_NEAR(1.0 - std::exp(-1.0), ar.mState[1], 1e-3);
}

TEST(FastApprox, StaysCloseToTheExactFunctions)
{
    using namespace Orvanta::dsp;
    EXPECT_NEAR(0.0f, FastLog2(1.0f), 0.01f);
    EXPECT_NEAR(1.0f, FastPow2(0.0f), 1e-3f);
    EXPECT_EQ(FastPow2(-126.0f), FastPow2(-200.0f));
    for (float x : {1e-6f, 0.001f, 0.3f, 1.0f, 7.0f, 1000.0f})
        EXPECT_NEAR(20.0 * std::log10(x), FastLevelToDecibels(x), 0.01) << x;
    for (float db : {-100.0f, -36.0f, -6.0f, 0.0f, 0.5f, 12.0f, 24.0f})
        EXPECT_NEAR(std::pow(10.0, db / 20.0), FastDbToGain(db), 2e-4 * std::pow(10.0, db / 20.0)) << db;
}
