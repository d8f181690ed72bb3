#include "effects/dynamics/MultibandCompressor.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using Orvanta::dsp::CompressorUpDown;
using Orvanta::dsp::MultibandCompressor;
using Orvanta::dsp::MultibandSplitter;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
using Own = MultibandCompressor::OwnParameter;

// Flat id and mapped value.
using Settings = std::vector<std::pair<uint32_t, float>>;

uint32_t OwnId(Own parameter)
{
    return MultibandCompressor::OwnId(parameter);
}

// The same band parameter on all three bands.
Settings EveryBand(CompressorUpDown::Parameter parameter, float value)
{
    return {{MultibandCompressor::kLowBandFirstId + parameter, value},
            {MultibandCompressor::kMidBandFirstId + parameter, value},
            {MultibandCompressor::kHighBandFirstId + parameter, value}};
}

Settings Join(std::initializer_list<Settings> parts)
{
    Settings all;
    for (const Settings& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Unity input gain; settings on top.
void Configure(MultibandCompressor& compressor, const Settings& settings)
{
    compressor.SetParameterMapped(OwnId(Own::kInput), 0.0f);
    for (const auto& [id, value] : settings)
        compressor.SetParameterMapped(id, value);
    compressor.Prepare(kRate, kBlock);
}

float FromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

double SteadyGainDb(const Settings& settings, float levelDb)
{
    MultibandCompressor compressor("MBC");
    Configure(compressor, settings);
    const Signal in(19200, FromDb(levelDb));
    const Channels out = Render(compressor, {in, in}, 2, kBlock);
    return ToDecibels(out[0].back() / in.back());
}

} // namespace

TEST(MultibandCompressor, NumbersTheSplitterTheThreeBandsAndItsOwnParametersFlat)
{
    MultibandCompressor compressor("MBC");
    EXPECT_EQ(91u, MultibandCompressor::kParameterCount);
    EXPECT_EQ("MBC_MultibandSplitter_LowOnOff", NameOf(compressor, 2));
    EXPECT_EQ("MBC_CompressorLow_InputGain", NameOf(compressor, 6));
    EXPECT_EQ("MBC_CompressorMid_RMS", NameOf(compressor, 29 + 13));
    EXPECT_EQ("MBC_CompressorHigh_BelowEnabled", NameOf(compressor, 76));
    EXPECT_EQ("MBC_LowOnOff", NameOf(compressor, 77));
    EXPECT_EQ("MBC_ConfInGainCompensated", NameOf(compressor, 90));
    EXPECT_FLOAT_EQ(-24.0f, compressor.GetParameterMapped(OwnId(Own::kInput)));
    EXPECT_FLOAT_EQ(22.0f, compressor.GetParameterMapped(29 + CompressorUpDown::kEnvFollowerAttack));
}

TEST(MultibandCompressor, NeutralBandsPassTheSignalWithEitherCrossoverAlone)
{
    struct Case
    {
        float mLowOn;
        float mHighOn;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 0.0f}, Case{0.0f, 1.0f}})
    {
        for (float frequency : {100.0f, 700.0f, 3000.0f})
        {
            MultibandCompressor compressor("MBC");
            Configure(compressor, {{OwnId(Own::kLowOnOff), c.mLowOn},
                                   {OwnId(Own::kHighOnOff), c.mHighOn},
                                   {MultibandCompressor::kSplitterFirstId + MultibandSplitter::kLowMidCrossover, 700.0f},
                                   {MultibandCompressor::kSplitterFirstId + MultibandSplitter::kMidHighCrossover, 3000.0f}});
            const Signal tone = Sine(frequency, kRate, 24000, 0.1f);
            const Channels out = Render(compressor, {tone, tone}, 2, kBlock);
            EXPECT_NEAR(0.0, ToDecibels(ToneAmplitude(out[1], 12000, 24000, frequency, kRate) / 0.1), 0.02)
                << c.mLowOn << c.mHighOn << " at " << frequency;
        }
    }
}

TEST(MultibandCompressor, ModeOneKeepsOnlyTheUpperThreshold)
{
    const Settings dynamics = Join({EveryBand(CompressorUpDown::kRatioBelow, 4.0f),
                                    EveryBand(CompressorUpDown::kRatioAbove, 4.0f),
                                    {{OwnId(Own::kKneeWidth), 0.0f}}});
    Settings modeOne = dynamics;
    modeOne.push_back({OwnId(Own::kMode), 1.0f});
    EXPECT_NEAR(7.5, SteadyGainDb(dynamics, -70.0f), 0.1);
    EXPECT_NEAR(0.0, SteadyGainDb(modeOne, -70.0f), 0.01);
    EXPECT_NEAR(-7.5, SteadyGainDb(dynamics, -10.0f), 0.1);
    EXPECT_NEAR(-7.5, SteadyGainDb(modeOne, -10.0f), 0.1);
}

TEST(MultibandCompressor, InputCompensationMovesTheBandsButNotTheOverallLevel)
{
    const Settings neutral{{OwnId(Own::kConfInGainCompensated), 12.0f}};
    EXPECT_NEAR(0.0, SteadyGainDb(neutral, -25.0f), 0.01);

    const Settings above = Join({EveryBand(CompressorUpDown::kRatioAbove, 4.0f), {{OwnId(Own::kKneeWidth), 0.0f}}});
    EXPECT_NEAR(0.0, SteadyGainDb(above, -25.0f), 0.01);
    Settings compensated = above;
    compensated.push_back({OwnId(Own::kConfInGainCompensated), 12.0f});
    EXPECT_NEAR(-0.75 * 7.0, SteadyGainDb(compensated, -25.0f), 0.1) << "the bands see -13 dB";
}

TEST(MultibandCompressor, AmountZeroMakesBandsAndGainsNeutral)
{
    Settings settings = Join({EveryBand(CompressorUpDown::kRatioAbove, 8.0f),
                              EveryBand(CompressorUpDown::kRatioBelow, 8.0f),
                              {{OwnId(Own::kAmount), 0.0f}, {OwnId(Own::kOutput), 9.0f}, {OwnId(Own::kInput), -24.0f}}});
    MultibandCompressor compressor("MBC");
    for (const auto& [id, value] : settings)
        compressor.SetParameterMapped(id, value);
    compressor.Prepare(kRate, kBlock);
    for (float level : {-70.0f, -6.0f})
    {
        const Signal in(19200, FromDb(level));
        compressor.Reset(true);
        const Channels out = Render(compressor, {in, in}, 2, kBlock);
        EXPECT_NEAR(0.0, ToDecibels(out[0].back() / in.back()), 0.01) << level;
    }
}

TEST(MultibandCompressor, MonoWritesOnlyTheFirstOutput)
{
    for (bool monoInput : {false, true})
    {
        MultibandCompressor compressor("MBC");
        Configure(compressor, {{OwnId(Own::kStereo), monoInput ? 1.0f : 0.0f}, {OwnId(Own::kLowOnOff), 1.0f}});
        const Signal tone = Sine(300.0f, kRate, 4800, 0.2f);
        const Channels inputs = monoInput ? Channels{tone} : Channels{tone, tone};
        const Channels out = Render(compressor, inputs, 2, kBlock, {}, 7.0f);
        EXPECT_EQ(7.0f, out[1].back());
        EXPECT_NEAR(0.2, ToneAmplitude(out[0], 2400, 4800, 300.0, kRate), 0.005);
    }
}

TEST(MultibandCompressor, ProcessingAllocatesNothing)
{
    MultibandCompressor compressor("MBC");
    Configure(compressor, {{OwnId(Own::kLowOnOff), 1.0f}, {OwnId(Own::kHighOnOff), 1.0f}});
    SignalBuffers in(10, kBlock, 0.2f);
    for (uint32_t c = 2; c < 10; ++c)
        in.SetActive(c, true);
    SignalBuffers out(2, kBlock);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 64; ++block)
    {
        compressor.SetParameter(block * 7 % MultibandCompressor::kParameterCount, static_cast<float>(block % 5) / 4.0f);
        auto context = MakeContext(&in, &out, kBlock);
        compressor.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}
