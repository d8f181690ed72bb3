#include "engine/ModuleCloner.h"
#include "product/DustlineOsc.h"
#include "effects/EffectRendering.h"
#include "product/EngineVariantTestKit.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ProcessorTest
{
namespace
{

using Orvanta::dsp::FixedStringBuilder;
using Orvanta::Processor::DustlineOsc;
using Orvanta::Processor::EngineVariant;
using Sampler = EngineVariant::Sampler;

constexpr uint32_t VariantOwn(uint32_t own)
{
    return DustlineOsc::kVariantId + EngineVariant::kOwnId + own;
}
constexpr uint32_t Own(uint32_t own)
{
    return DustlineOsc::kOwnId + own;
}

// One oscillator voice playing a looped 440 Hz sine on its sampler engine.
struct OscRig
{
    OscRig()
    {
        osc->SetParameterMapped(VariantOwn(EngineVariant::kVibrato), 0.0f);
        osc->SetParameterMapped(VariantOwn(EngineVariant::kFine), 0.0f);
        osc->SetParameterMapped(VariantOwn(EngineVariant::kSlotRootNote), 69.0f);
        osc->SetParameterMapped(VariantOwn(EngineVariant::kSlotLoopMode), 1.0f);
        osc->SetParameterMapped(VariantOwn(EngineVariant::kSlotLevel), 0.0f);
        osc->SetParameterMapped(VariantOwn(EngineVariant::kModuleType), 1.0f);
        osc->SetParameterMapped(VariantOwn(EngineVariant::kFreq), 440.0f);
        osc->SetParameterMapped(Own(DustlineOsc::kVolume), 0.0f);
        osc->GetVariant().GetSampler().SetSlotSample(sample.get(), 0);
        osc->Prepare(kEngineRate, kEngineBlock);
    }

    std::vector<float> Render(uint32_t blocks, const std::function<void(uint32_t)>& beforeBlock = {})
    {
        std::vector<float> left;
        for (uint32_t block = 0; block < blocks; ++block)
        {
            if (beforeBlock)
                beforeBlock(block);
            runner.Run();
            left.insert(left.end(), runner.Outputs()[0], runner.Outputs()[0] + kEngineBlock);
        }
        return left;
    }

    std::unique_ptr<Orvanta::dsp::SampleData> sample = SineSample(440.0f, 48000);
    std::unique_ptr<DustlineOsc> osc = std::make_unique<DustlineOsc>("");
    BlockRunner runner{*osc, DustlineOsc::kInputCount, 2, kEngineBlock};
};

TEST(DustlineOsc, ParametersFollowTheVariantAndTheHardwareMode)
{
    OscRig rig;
    const std::pair<uint32_t, const char*> cases[] = {
        {191, "Variant_Vibrato"},
        {246, "HardwareMode_Freq"},
        {248, "Volume"},
        {250, "SampleMode"},
    };
    for (const auto& [id, name] : cases)
    {
        char buffer[128] = {};
        FixedStringBuilder builder(buffer, sizeof(buffer));
        rig.osc->GetParameterName(id, builder);
        EXPECT_STREQ(buffer, name) << id;
    }
    // The variant fades its bypass in and out.
    EXPECT_EQ(rig.osc->GetParameterMapped(VariantOwn(EngineVariant::kCrossfadeOnBypass)), 1.0f);
}

TEST(DustlineOsc, ClonedVoicesAreNamedUnderTheirEngine)
{
    auto engine = std::make_unique<Orvanta::engine::ModuleCloner<DustlineOsc, 16, 0, 3>>("Engine1", "");
    const std::pair<uint32_t, const char*> cases[] = {
        {191, "Engine1_Variant_Vibrato"}, {227, "Engine1_Variant_ConfDispersionPitch"}, {248, "Engine1_Volume"}};
    for (const auto& [id, name] : cases)
    {
        char buffer[128] = {};
        FixedStringBuilder builder(buffer, sizeof(buffer));
        engine->GetParameterName(id, builder);
        EXPECT_STREQ(buffer, name) << id;
    }
    engine->SetParameterMapped(VariantOwn(EngineVariant::kOctave), 1.0f);
    EXPECT_EQ(engine->GetCopy(15).GetParameterMapped(VariantOwn(EngineVariant::kOctave)), 1.0f);
}

TEST(DustlineOsc, SampleModeAndSelectedSlotReachTheSampler)
{
    OscRig rig;
    for (const float mode : {2.0f, 1.0f, 0.0f})
    {
        rig.osc->SetParameterMapped(Own(DustlineOsc::kSampleMode), mode);
        rig.runner.Run();
        EXPECT_EQ(rig.osc->GetParameterMapped(DustlineOsc::kVariantId + EngineVariant::kSamplerId + Sampler::kMappingMode),
                  mode);
    }
    rig.osc->SetParameterMapped(Own(DustlineOsc::kSimplerSelectedSlot), 3.0f);
    EXPECT_EQ(rig.osc->GetParameterMapped(DustlineOsc::kVariantId + EngineVariant::kSamplerId + Sampler::kSelectedSlot),
              3.0f);
}

TEST(DustlineOsc, VolumeScalesTheEngineFromMinusSixtyToTwelveDecibels)
{
    OscRig reference;
    reference.osc->Reset(false);
    const double unity = RmsOf(reference.Render(200), 2400);
    ASSERT_GT(unity, 0.05);
    // Normalized 0 is -60 dB, 1 is +12 dB; the curve passes 0 dB in between.
    const std::pair<float, double> cases[] = {{0.0f, -60.0}, {1.0f, 12.0}};
    for (const auto& [normalized, decibels] : cases)
    {
        OscRig rig;
        rig.osc->SetParameter(Own(DustlineOsc::kVolume), normalized);
        rig.osc->Reset(false);
        EXPECT_NEAR(ToDecibels(RmsOf(rig.Render(200), 2400) / unity), decibels, 0.05) << normalized;
    }
}

TEST(DustlineOsc, VolumeChangeGlidesWhileTheFirstBlockJumps)
{
    OscRig reference;
    OscRig rig;
    rig.osc->SetParameterMapped(Own(DustlineOsc::kVolume), -20.0f);
    reference.osc->Reset(false);
    rig.osc->Reset(false);
    const std::vector<float> unity = reference.Render(60);
    const std::vector<float> changed = rig.Render(60, [&rig](uint32_t block) {
        if (block == 30)
            rig.osc->SetParameterMapped(Own(DustlineOsc::kVolume), 0.0f);
    });
    // Gain per sample where the reference is loud enough to divide by.
    std::vector<std::pair<size_t, double>> gains;
    for (size_t i = 0; i < unity.size(); ++i)
        if (std::fabs(unity[i]) > 0.05f)
            gains.emplace_back(i, changed[i] / unity[i]);
    double previous = 0.0;
    for (const auto& [i, gain] : gains)
    {
        if (i < 30 * kEngineBlock)
        {
            EXPECT_NEAR(gain, 0.1, 1e-4) << i;
            previous = gain;
            continue;
        }
        EXPECT_GE(gain, previous - 1e-4) << i;
        if (i < 30 * kEngineBlock + 8)
        {
            EXPECT_LT(gain, 0.2) << i;
        }
        if (i >= 50 * kEngineBlock)
        {
            EXPECT_NEAR(gain, 1.0, 1e-3) << i;
        }
        previous = gain;
    }
}

TEST(DustlineOsc, BypassedVariantFadesOutAndSkipsTheHardwareMode)
{
    OscRig rig;
    rig.osc->Reset(false);
    rig.Render(20);
    rig.osc->SetParameterMapped(VariantOwn(EngineVariant::kBypass), 1.0f);
    const std::vector<float> left = rig.Render(100);
    // The bypass crossfade of 50 ms, then silence.
    EXPECT_GT(RmsOf(left, 0, 600), 0.05);
    EXPECT_EQ(RmsOf(left, 2400), 0.0);
}

} // namespace
} // namespace ProcessorTest
