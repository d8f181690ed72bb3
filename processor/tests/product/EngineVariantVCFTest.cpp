#include "product/EngineVariantVCF.h"
#include "engine/ModuleCloner.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Orvanta::Processor::EngineVariantVCF;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kFrames = 48000;

using VCF = EngineVariantVCF;

struct Sources
{
    Signal mEngine1 = Sine(200.0f, kRate, kFrames, 0.1f);
    Signal mEngine2 = Sine(700.0f, kRate, kFrames, 0.1f);
    Signal mNoise = Sine(1900.0f, kRate, kFrames, 0.1f);
    Signal mFM = Signal(kFrames, 0.0f);
};

// A prepared voice filter and the renderer of its 16 inputs, with two
// auxiliary taps.
struct Rig
{
    Rig()
        : mFilter(std::make_unique<VCF>())
    {
    }

    void Prepare() { mFilter->Prepare(kRate, kBlock); }

    void SetOwn(uint32_t own, float mapped) { mFilter->SetParameterMapped(VCF::kOwnId + own, mapped); }

    Channels Run(const Sources& sources, uint32_t frames = kFrames)
    {
        SignalBuffers in(VCF::kInputCount, kBlock);
        SignalBuffers out(2, kBlock);
        SignalBuffers aux(2, kBlock);
        Channels result(4, Signal(frames));
        const Signal* signals[] = {&sources.mEngine1, &sources.mEngine1, &sources.mEngine2,
                                   &sources.mEngine2, &sources.mNoise,   &sources.mNoise};
        for (uint32_t start = 0; start < frames; start += kBlock)
        {
            for (uint32_t c = 0; c < 6; ++c)
                std::copy(signals[c]->begin() + start, signals[c]->begin() + start + kBlock, in[c]);
            std::copy(sources.mFM.begin() + start, sources.mFM.begin() + start + kBlock, in[VCF::kInputFM]);
            auto context = MakeContext(&in, &out, kBlock);
            context.mAuxOutputs = aux.Pointers();
            context.mNumAuxOutputs = 2;
            mFilter->RunBlock(context);
            for (uint32_t c = 0; c < 2; ++c)
            {
                std::copy(out[c], out[c] + kBlock, result[c].begin() + start);
                std::copy(aux[c], aux[c] + kBlock, result[2 + c].begin() + start);
            }
        }
        return result;
    }

    std::unique_ptr<VCF> mFilter;
};

double LevelDb(const Signal& s, float frequency)
{
    return ToDecibels(ToneAmplitude(s, kFrames / 2, kFrames, frequency, kRate) / 0.1);
}

} // namespace

TEST(EngineVariantVCF, WithBypassesOffAllSourcesPassTheOpenFilterAtUnityGain)
{
    for (float model : {0.0f, 1.0f})
    {
        Rig rig;
        rig.SetOwn(VCF::kModuleType, model);
        rig.mFilter->SetParameter(VCF::kOwnId + VCF::kCutoff, 1.0f);
        rig.Prepare();
        const Channels out = rig.Run(Sources{});
        for (float frequency : {200.0f, 700.0f, 1900.0f})
        {
            const double expected = model == 1.0f ? -3.0 : 0.0; // the Veln model's input pad
            EXPECT_NEAR(LevelDb(out[0], frequency), expected, 1.5) << model << " " << frequency;
            EXPECT_NEAR(LevelDb(out[1], frequency), LevelDb(out[0], frequency), 1e-3);
        }
    }
}

TEST(EngineVariantVCF, BypassedSourcesGoAroundTheFilterUnchanged)
{
    Rig rig;
    rig.SetOwn(VCF::kCutoff, 20.0f); // closed: nothing gets through the filter
    rig.SetOwn(VCF::kEngine1Bypass, 1.0f);
    rig.SetOwn(VCF::kEngine2Bypass, 1.0f);
    rig.SetOwn(VCF::kNoiseBypass, 1.0f);
    rig.Prepare();
    const Sources sources;
    const Channels out = rig.Run(sources, 4800);
    for (uint32_t i = 0; i < 4800; ++i)
        ASSERT_NEAR(out[0][i], sources.mEngine1[i] + sources.mEngine2[i] + sources.mNoise[i], 1e-6f) << i;

    // One source around, the others into the closed low-pass.
    Rig one;
    one.SetOwn(VCF::kCutoff, 20.0f);
    one.SetOwn(VCF::kEngine2Bypass, 1.0f);
    one.Prepare();
    const Channels partial = one.Run(sources);
    EXPECT_NEAR(LevelDb(partial[0], 700.0f), 0.0, 0.1);
    EXPECT_LT(LevelDb(partial[0], 1900.0f), -40.0);
    EXPECT_LT(LevelDb(partial[0], 200.0f), -15.0);
}

TEST(EngineVariantVCF, CutoffMapsExponentiallyAndDispersesPerVoice)
{
    struct Case
    {
        float mCutoff;     // normalized
        float mDispAmount; // normalized
        float mDisp;       // mapped -1..1
        float mExpectedHz;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f, 20.0f},
                          {1.0f, 0.0f, 0.0f, 20000.0f},
                          {0.5f, 0.0f, 0.0f, 578.0f},
                          {0.5f, 1.0f, 1.0f, 20000.0f},
                          {0.5f, 1.0f, -1.0f, 20.0f},
                          {0.6f, 0.5f, -0.2f, 578.0f}};
    for (const Case& c : cases)
    {
        VCF filter;
        filter.SetParameter(VCF::kOwnId + VCF::kCutoff, c.mCutoff);
        filter.SetParameter(VCF::kOwnId + VCF::kCutoffDispAmount, c.mDispAmount);
        filter.SetParameterMapped(VCF::kOwnId + VCF::kConfCutoffDisp, c.mDisp);
        filter.Prepare(kRate, kBlock);
        SignalBuffers in(VCF::kInputCount, kBlock);
        SignalBuffers out(2, kBlock);
        auto context = MakeContext(&in, &out, kBlock);
        filter.RunBlock(context);
        const float multiMode = filter.GetParameterMapped(VCF::kMultiModeId + Orvanta::dsp::MultiModeFilter::kFreq);
        const float veln = filter.GetParameterNormalized(VCF::kVelnId + Orvanta::dsp::VelnMultiModeFilter::kCutoff);
        EXPECT_NEAR(multiMode, c.mExpectedHz, c.mExpectedHz * 0.01f) << c.mCutoff << " " << c.mDisp;
        EXPECT_EQ(veln, filter.GetParameterNormalized(VCF::kMultiModeId + Orvanta::dsp::MultiModeFilter::kFreq));
    }
}

TEST(EngineVariantVCF, CutoffWrittenDirectlyReachesBothModelsUntilTheNextUpdate)
{
    VCF filter;
    filter.SetParameter(VCF::kOwnId + VCF::kCutoffDispAmount, 1.0f);
    filter.SetParameterMapped(VCF::kOwnId + VCF::kConfCutoffDisp, 0.25f);
    filter.Prepare(kRate, kBlock);
    filter.SetParameter(VCF::kOwnId + VCF::kCutoff, 0.4f);
    EXPECT_EQ(filter.GetParameterNormalized(VCF::kMultiModeId + Orvanta::dsp::MultiModeFilter::kFreq), 0.4f);
    EXPECT_EQ(filter.GetParameterNormalized(VCF::kVelnId + Orvanta::dsp::VelnMultiModeFilter::kCutoff), 0.4f);
    SignalBuffers in(VCF::kInputCount, kBlock);
    SignalBuffers out(2, kBlock);
    auto context = MakeContext(&in, &out, kBlock);
    filter.UpdateParameters(context);
    EXPECT_NEAR(filter.GetParameterNormalized(VCF::kMultiModeId + Orvanta::dsp::MultiModeFilter::kFreq), 0.65f, 1e-6f);
    EXPECT_NEAR(filter.GetParameterNormalized(VCF::kVelnId + Orvanta::dsp::VelnMultiModeFilter::kCutoff), 0.65f, 1e-6f);
}

TEST(EngineVariantVCF, KeyTrackingMovesTheCutoffAnOctavePerOctave)
{
    // Through a low-pass: the level at 2f with note 72 equals the level at f with note 60.
    const auto level = [](float note, float frequency) {
        Rig rig;
        rig.mFilter->SetParameter(VCF::kOwnId + VCF::kCutoff, 0.5f); // about 578 Hz
        rig.SetOwn(VCF::kKeyTracking, 1.0f);
        rig.SetOwn(VCF::kKeyTrackNote, note);
        rig.SetOwn(VCF::kEngine2Bypass, 1.0f);
        rig.SetOwn(VCF::kNoiseBypass, 1.0f);
        rig.Prepare();
        Sources sources;
        sources.mEngine1 = Sine(frequency, kRate, kFrames, 0.1f);
        sources.mEngine2.assign(kFrames, 0.0f);
        sources.mNoise.assign(kFrames, 0.0f);
        return LevelDb(rig.Run(sources)[0], frequency);
    };
    const double at60 = level(60.0f, 1200.0f);
    EXPECT_LT(at60, -3.0);
    EXPECT_NEAR(level(72.0f, 2400.0f), at60, 0.5);
    EXPECT_GT(level(72.0f, 1200.0f), at60 + 6.0);
}

TEST(EngineVariantVCF, FrequencyModulationIsIgnoredWhileTheTapeBypassBlocksIt)
{
    const auto render = [](bool blocked, float amount) {
        Rig rig;
        rig.mFilter->SetParameter(VCF::kOwnId + VCF::kCutoff, 0.5f);
        rig.SetOwn(VCF::kFMAmount, amount);
        rig.SetOwn(VCF::kTapeProcessorBypass, blocked ? 1.0f : 0.0f);
        rig.Prepare();
        Sources sources;
        sources.mFM = Sine(3.0f, kRate, kFrames, 0.5f);
        return rig.Run(sources, 9600)[0];
    };
    const Signal plain = render(false, 0.0f);
    const Signal blocked = render(true, 1.0f);
    const Signal modulated = render(false, 1.0f);
    double difference = 0.0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        ASSERT_EQ(blocked[i], plain[i]) << i;
        difference = std::max(difference, static_cast<double>(std::fabs(modulated[i] - plain[i])));
    }
    EXPECT_GT(difference, 0.01);
}

TEST(EngineVariantVCF, PreFilterTapShowsTheInputBeforeTheVelnPad)
{
    const auto taps = [](float model) {
        Rig rig;
        rig.SetOwn(VCF::kModuleType, model);
        rig.mFilter->SetPreFilterTap({0, true});
        rig.mFilter->SetPostFilterTap({1, true});
        rig.mFilter->SetParameter(VCF::kOwnId + VCF::kCutoff, 1.0f);
        rig.Prepare();
        return rig.Run(Sources{}, 9600);
    };
    const Channels type0 = taps(0.0f);
    const Channels type1 = taps(1.0f);
    const Sources sources;
    for (uint32_t i = 0; i < 9600; ++i)
    {
        const float sum = sources.mEngine1[i] + sources.mEngine2[i] + sources.mNoise[i];
        ASSERT_NEAR(type0[2][i], sum, 1e-5f) << i;
        ASSERT_EQ(type1[2][i], type0[2][i]) << i;
        // The post-filter tap is the mono sum of the output when nothing goes around.
        ASSERT_NEAR(type0[3][i], 0.5f * (type0[0][i] + type0[1][i]), 1e-5f) << i;
    }
}

TEST(EngineVariantVCF, VelnModeSelectsBandPassSwitchAndMultiMode)
{
    const float expected[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.5f}};
    for (uint32_t mode = 0; mode < 4; ++mode)
    {
        VCF filter;
        filter.SetParameterMapped(VCF::kOwnId + VCF::kVelnMultiModeFilterMode, static_cast<float>(mode));
        filter.Prepare(kRate, kBlock);
        SignalBuffers in(VCF::kInputCount, kBlock);
        SignalBuffers out(2, kBlock);
        auto context = MakeContext(&in, &out, kBlock);
        filter.RunBlock(context);
        using Veln = Orvanta::dsp::VelnMultiModeFilter;
        EXPECT_EQ(filter.GetParameterNormalized(VCF::kVelnId + Veln::kBandPassSwitch), expected[mode][0]) << mode;
        EXPECT_EQ(filter.GetParameterNormalized(VCF::kVelnId + Veln::kMultiMode), expected[mode][1]) << mode;
    }
}

TEST(EngineVariantVCF, NamesItsParametersFlatUnderTheVoiceCloner)
{
    Orvanta::engine::ModuleCloner<VCF, 17, 0, 2> cloner("GlobalVCF", "");
    EXPECT_EQ(VCF::kParameterCount, 47u);
    const std::pair<uint32_t, const char*> names[] = {{2, "GlobalVCF_MultiModeFilter_Freq"},
                                                      {12, "GlobalVCF_VelnMultiModeFilter_Cutoff"},
                                                      {18, "GlobalVCF_ZiruFilter_DownSampleFreq"},
                                                      {26, "GlobalVCF_ModuleType"},
                                                      {31, "GlobalVCF_Cutoff"},
                                                      {46, "GlobalVCF_TapeProcessorBypass"}};
    for (const auto& [id, name] : names)
    {
        char buffer[128] = {};
        Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer));
        cloner.GetParameterName(id, builder);
        EXPECT_EQ(std::string(builder.GetText()), name);
    }
}

TEST(EngineVariantVCF, ProcessingAllocatesNothing)
{
    Rig rig;
    rig.SetOwn(VCF::kKeyTracking, 1.0f);
    rig.SetOwn(VCF::kFMAmount, 0.5f);
    rig.Prepare();
    SignalBuffers in(VCF::kInputCount, kBlock, 0.1f);
    SignalBuffers out(2, kBlock);
    auto context = MakeContext(&in, &out, kBlock);
    rig.mFilter->RunBlock(context);
    AllocationCounter counter;
    for (float model : {0.0f, 1.0f, 2.0f})
    {
        rig.SetOwn(VCF::kModuleType, model);
        for (int b = 0; b < 4; ++b)
            rig.mFilter->RunBlock(context);
    }
    EXPECT_EQ(counter.Count(), 0u);
}
