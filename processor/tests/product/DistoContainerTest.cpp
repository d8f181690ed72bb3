#include "product/DistoContainer.h"

#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

using Orvanta::dsp::MultiModeFilter;
using Orvanta::engine::DistoVariant;
using Orvanta::Processor::DistoDefaultFilterModes;
using ProcessorTest::NameOf;
using ProcessorTest::Render;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;

namespace
{

using Distortion = Orvanta::Processor::DistoContainer<DistoDefaultFilterModes>;

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kOwn = Distortion::kOwnId;
constexpr uint32_t kVariantOwn = DistoVariant::kOwnId;

std::vector<Signal> RenderDistortion(Distortion& distortion, const Signal& signal)
{
    return Render(distortion, {signal, signal}, Distortion::kInputCount, 2, kBlock);
}

// The amplitude of one frequency in the second half of a signal.
double ToneAmplitude(const Signal& signal, double frequency)
{
    std::complex<double> sum = 0.0;
    const size_t begin = signal.size() / 2;
    for (size_t n = begin; n < signal.size(); ++n)
        sum += static_cast<double>(signal[n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(n) / kRate);
    return 2.0 * std::abs(sum) / static_cast<double>(signal.size() - begin);
}

void SetType(Distortion& distortion, float type)
{
    distortion.SetParameterMapped(kOwn + Distortion::kType, type);
}

void RunBlocks(Distortion& distortion, int blocks)
{
    SignalBuffers inputs(Distortion::kInputCount, kBlock, 0.1f);
    SignalBuffers outputs(2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        distortion.RunBlock(context);
    }
}

} // namespace

TEST(DistoContainer, IdsAndNamesFollowTheChildren)
{
    Distortion distortion("Distortion", "", "Filter");
    EXPECT_EQ(64u, distortion.GetParameterCount());
    EXPECT_EQ(8u, distortion.GetInputCount());
    const std::pair<uint32_t, const char*> names[] = {
        {0, "Distortion_Waveshaper_Drive"},      {6, "Distortion_TS808_DryWet"},
        {13, "Distortion_Wavefolder_Type"},      {25, "Distortion_MultiDist_Stereo"},
        {35, "Distortion_ModuleType"},           {40, "Distortion_InternalDistoType"},
        {43, "Distortion_OutputGain"},           {44, "Distortion_Filter_Stereo"},
        {55, "Distortion_Filter_ConfFMAudioRate"}, {56, "Distortion_DryWet"},
        {57, "Distortion_Type"},                 {58, "Distortion_Filter_Routing"},
        {62, "Distortion_Filter_DarkOn"},        {63, "Distortion___InGainCompensated"},
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(name, NameOf(distortion, id)) << id;
    EXPECT_FLOAT_EQ(-24.0f, distortion.GetParameterMapped(43));
    EXPECT_FLOAT_EQ(1.0f, distortion.GetParameterNormalized(Distortion::kFilterId + MultiModeFilter::kStereo));
    EXPECT_EQ(15u, distortion.GetFilter().GetModeList().size());
}

TEST(DistoContainer, TypeSelectsTheEngineAndTheCurve)
{
    Distortion distortion("Distortion", "", "Filter");
    distortion.Prepare(kRate, kBlock);
    struct TypeCase
    {
        float mType;
        uint64_t mEngine;
        int mCurve;
    };
    const TypeCase cases[] = {{0, DistoVariant::kOverdriveType, -1}, {3, DistoVariant::kWaveshaperType, -1},
                              {9, DistoVariant::kWavefolderType, -1}, {1, DistoVariant::kMultiDistType, 0},
                              {2, DistoVariant::kMultiDistType, 1},  {8, DistoVariant::kMultiDistType, 6},
                              {10, DistoVariant::kMultiDistType, 7}, {15, DistoVariant::kMultiDistType, 12}};
    for (const TypeCase& c : cases)
    {
        SetType(distortion, c.mType);
        RunBlocks(distortion, 2);
        EXPECT_EQ(c.mEngine, distortion.GetVariant().GetActiveType()) << "type " << c.mType;
        if (c.mCurve >= 0)
        {
            EXPECT_FLOAT_EQ(static_cast<float>(c.mCurve),
                            distortion.GetParameterMapped(DistoVariant::kMultiDistId + 1))
                << "type " << c.mType;
            EXPECT_EQ(static_cast<uint32_t>(c.mCurve), distortion.GetVariant().GetMultiDist().GetCurve());
        }
    }
}

TEST(DistoContainer, SharedControlsReachEveryEngine)
{
    Distortion distortion("Distortion", "", "Filter");
    distortion.SetParameter(kVariantOwn + DistoVariant::kDrive, 0.5f);
    distortion.SetParameterMapped(kVariantOwn + DistoVariant::kOutputGain, -6.0f);
    for (const uint32_t id : {DistoVariant::kWaveshaperId + 0u, DistoVariant::kWavefolderId + 2u,
                              DistoVariant::kMultiDistId + 2u})
        EXPECT_FLOAT_EQ(24.0f, distortion.GetParameterMapped(id)) << "drive 0..48 dB, id " << id;
    for (const uint32_t id : {DistoVariant::kWaveshaperId + 1u, DistoVariant::kWavefolderId + 3u,
                              DistoVariant::kMultiDistId + 3u})
        EXPECT_NEAR(-6.0f, distortion.GetParameterMapped(id), 1e-4f) << "id " << id;
    EXPECT_FLOAT_EQ(0.5f, distortion.GetParameterNormalized(DistoVariant::kOverdriveId + 1));
    EXPECT_FLOAT_EQ(-10.0f, distortion.GetParameterMapped(DistoVariant::kOverdriveId + 5));
}

TEST(DistoContainer, OverdriveAutoGainLowersTheOutputBy12Db)
{
    auto render = [](float autoGain) {
        Distortion distortion("Distortion", "", "Filter");
        distortion.SetParameterMapped(kOwn + Distortion::kDryWet, 1.0f);
        distortion.SetParameter(kVariantOwn + DistoVariant::kAutoGain, autoGain);
        distortion.SetParameterMapped(kVariantOwn + DistoVariant::kOutputGain, 0.0f);
        distortion.Prepare(kRate, kBlock);
        return RenderDistortion(distortion, Sine(220.0, kRate, 4096, 0.5f))[0];
    };
    const Signal plain = render(0.0f);
    const Signal quiet = render(1.0f);
    ASSERT_GT(ProcessorTest::Rms(plain, 2048, 4096), 1e-3);
    for (size_t i = 0; i < plain.size(); i += 101)
        EXPECT_NEAR(plain[i] * DistoVariant::kOverdriveAutoGain, quiet[i], 1e-6f);
}

TEST(DistoContainer, DryPassesTheInputAndWetUndoesTheInputGain)
{
    const Signal tone = Sine(330.0, kRate, 4096, 0.4f);
    Distortion dry("Distortion", "", "Filter");
    dry.SetParameterMapped(kOwn + Distortion::kInGainCompensated, 12.0f);
    SetType(dry, 9);
    dry.Prepare(kRate, kBlock);
    const auto dryOut = RenderDistortion(dry, tone);
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR(tone[i], dryOut[0][i], 1e-6f) << i;

    // Fully wet: the engine sees the input 12 dB hotter, the output is 12 dB lower.
    Distortion wet("Distortion", "", "Filter");
    wet.SetParameterMapped(kOwn + Distortion::kInGainCompensated, 12.0f);
    wet.SetParameterMapped(kOwn + Distortion::kDryWet, 1.0f);
    SetType(wet, 9);
    wet.Prepare(kRate, kBlock);
    const Signal wetOut = RenderDistortion(wet, tone)[0];

    DistoVariant variant("", true);
    variant.SetParameterMapped(kVariantOwn + DistoVariant::kInternalDistoType, 9.0f);
    variant.Prepare(kRate, kBlock);
    const float gain = std::pow(10.0f, 0.6f);
    Signal hot(tone);
    for (float& sample : hot)
        sample *= gain;
    const Signal direct = Render(variant, {hot, hot}, 8, 2, kBlock)[0];
    for (size_t i = 0; i < tone.size(); i += 37)
        ASSERT_NEAR(direct[i] / gain, wetOut[i], 1e-5f) << i;
}

TEST(DistoContainer, FilterTypeAndSlopeSelectTheFilterResponse)
{
    Distortion distortion("Distortion", "", "Filter");
    distortion.SetParameterMapped(kOwn + Distortion::kFilterOnOff, 1.0f);
    distortion.Prepare(kRate, kBlock);
    distortion.SetParameterMapped(kOwn + Distortion::kFilterType, 2.0f);
    distortion.SetParameterMapped(kOwn + Distortion::kFilterSlope, 1.0f);
    RunBlocks(distortion, 1);
    EXPECT_FLOAT_EQ(7.0f, distortion.GetParameterMapped(Distortion::kFilterId + MultiModeFilter::kMode));
    EXPECT_EQ(10, distortion.GetFilter().GetCurrentMode());
}

TEST(DistoContainer, AFilterThatIsOffIsNotUpdatedUntilItIsOn)
{
    Distortion distortion("Distortion", "", "Filter");
    distortion.Prepare(kRate, kBlock);
    RunBlocks(distortion, 2);
    const int32_t initial = distortion.GetFilter().GetCurrentMode();
    distortion.SetParameterMapped(kOwn + Distortion::kFilterType, 1.0f);
    distortion.SetParameterMapped(kOwn + Distortion::kFilterSlope, 2.0f);
    RunBlocks(distortion, 3);
    EXPECT_EQ(initial, distortion.GetFilter().GetCurrentMode());
    distortion.SetParameterMapped(kOwn + Distortion::kFilterOnOff, 1.0f);
    RunBlocks(distortion, 1);
    EXPECT_EQ(7, distortion.GetFilter().GetCurrentMode());
}

TEST(DistoContainer, RoutingPutsTheFilterBeforeOrAfterTheDistortion)
{
    // A 36 dB low-pass at 400 Hz and a hard-driven 200 Hz tone: after the
    // distortion it removes the harmonics, before it the distortion makes them.
    auto harmonic = [](float routing) {
        Distortion distortion("Distortion", "", "Filter");
        distortion.SetParameterMapped(kOwn + Distortion::kDryWet, 1.0f);
        SetType(distortion, 3);
        distortion.SetParameter(kVariantOwn + DistoVariant::kDrive, 0.75f);
        distortion.SetParameterMapped(kOwn + Distortion::kFilterOnOff, 1.0f);
        distortion.SetParameterMapped(kOwn + Distortion::kFilterSlope, 2.0f);
        distortion.SetParameterMapped(kOwn + Distortion::kFilterRouting, routing);
        distortion.SetParameterMapped(Distortion::kFilterId + MultiModeFilter::kFreq, 400.0f);
        distortion.Prepare(kRate, kBlock);
        const Signal out = RenderDistortion(distortion, Sine(200.0, kRate, 9600, 0.5f))[0];
        return ProcessorTest::ToDb(ToneAmplitude(out, 1000.0) / ToneAmplitude(out, 200.0));
    };
    const double before = harmonic(0.0f);
    const double after = harmonic(1.0f);
    EXPECT_GT(before, -40.0);
    EXPECT_LT(after, before - 30.0);
}

TEST(DistoContainer, DarkLowPassDullsTheOutput)
{
    auto level = [](float dark) {
        Distortion distortion("Distortion", "", "Filter");
        distortion.SetParameterMapped(kOwn + Distortion::kDryWet, 1.0f);
        distortion.SetParameterMapped(kOwn + Distortion::kFilterDarkOn, dark);
        SetType(distortion, 9);
        distortion.Prepare(kRate, kBlock);
        const Signal out = RenderDistortion(distortion, Sine(15000.0, kRate, 4800, 0.01f))[0];
        return ToneAmplitude(out, 15000.0);
    };
    EXPECT_LT(ProcessorTest::ToDb(level(1.0f) / level(0.0f)), -12.0);
}

TEST(DistoContainer, TypeSetsTheDryWetSmoothingTime)
{
    Distortion distortion("Distortion", "", "Filter");
    distortion.Prepare(kRate, kBlock);
    const std::pair<float, double> cases[] = {{0, 0.05}, {9, 0.05}, {3, 0.002}, {5, 0.005}, {15, 0.005}};
    for (const auto& [type, time] : cases)
    {
        SetType(distortion, type);
        RunBlocks(distortion, 1);
        EXPECT_DOUBLE_EQ(time, distortion.GetDryWetTime()) << "type " << type;
    }
}

TEST(DistoContainer, ProcessingAllocatesNothing)
{
    Distortion distortion("Distortion", "", "Filter");
    distortion.SetParameterMapped(kOwn + Distortion::kDryWet, 0.7f);
    distortion.SetParameterMapped(kOwn + Distortion::kFilterOnOff, 1.0f);
    distortion.SetParameterMapped(kOwn + Distortion::kFilterDarkOn, 1.0f);
    distortion.Prepare(kRate, kBlock);
    SignalBuffers inputs(Distortion::kInputCount, kBlock, 0.3f);
    SignalBuffers outputs(2, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (int type = 0; type < 16; ++type)
    {
        SetType(distortion, static_cast<float>(type));
        distortion.SetParameterMapped(kOwn + Distortion::kFilterRouting, static_cast<float>(type % 2));
        for (int b = 0; b < 3; ++b)
        {
            auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
            distortion.RunBlock(context);
        }
    }
    EXPECT_EQ(0u, counter.Count());
}
