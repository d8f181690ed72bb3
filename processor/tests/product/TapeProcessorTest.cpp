#include "product/TapeProcessor.h"

#include "basictools/Resources.h"
#include "effects/EffectRendering.h"
#include "effects/saturation/TransfoTestFiles.h"
#include "sndfile/ToneFiles.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using Orvanta::dsp::TapeFrequencyResponse;
using Orvanta::Processor::TapeProcessor;
using ProcessorTest::Channels;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;
using ProcessorTest::ToDecibels;
using ProcessorTest::ToneAmplitude;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kSecond = 48000;
// Flat ids of children's parameters the tests set.
constexpr uint32_t kToneOnOffId = 76 + TapeFrequencyResponse::kToneOnOff;
constexpr uint32_t kTiltId = 99;

// The resource search starts afresh at one folder.
void UseResourceFolder(const std::filesystem::path& folder)
{
    Orvanta::Resources::DestroyInstance();
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(folder.string());
}

// A tape with a flat path in band: open low-pass, no tilt, no wow or flutter.
std::unique_ptr<TapeProcessor> MakeOpenTape(float noiseDb, float mechanicsDb, uint32_t block = kBlock)
{
    auto tape = std::make_unique<TapeProcessor>("Tape");
    tape->SetParameterMapped(TapeProcessor::Id(TapeProcessor::kLPCutoff), 20000.0f);
    tape->SetParameterMapped(kTiltId, 0.0f);
    // At the bottom of their ranges the amounts are off.
    for (const auto& [own, decibels] : {std::pair{TapeProcessor::kNoiseAmount, noiseDb},
                                        std::pair{TapeProcessor::kMechNoiseAmount, mechanicsDb}})
    {
        if (decibels <= -70.0f)
            tape->SetParameter(TapeProcessor::Id(own), 0.0f);
        else
            tape->SetParameterMapped(TapeProcessor::Id(own), decibels);
    }
    tape->Prepare(kRate, block);
    return tape;
}

Channels RunStereo(TapeProcessor& tape, const Signal& left, const Signal& right)
{
    return ProcessorTest::Render(tape, {left, right}, 2, kBlock);
}

// RMS of what is left of a signal over [begin, end) once the tone at hz is removed.
double ResidualRms(const Signal& signal, uint32_t begin, uint32_t end, double hz)
{
    double re = 0.0;
    double im = 0.0;
    for (uint32_t i = begin; i < end; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * hz * i / kRate;
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    const double scale = 2.0 / (end - begin);
    double energy = 0.0;
    for (uint32_t i = begin; i < end; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * hz * i / kRate;
        const double rest = signal[i] - scale * (re * std::cos(phase) + im * std::sin(phase));
        energy += rest * rest;
    }
    return std::sqrt(energy / (end - begin));
}

class TapeProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { UseResourceFolder(ProcessorTest::SourceResources()); }
    void TearDown() override { Orvanta::Resources::DestroyInstance(); }
};

} // namespace

TEST_F(TapeProcessorTest, ParametersAreNumberedChildrenFirst)
{
    const TapeProcessor tape("Tape");
    ProcessorTest::ExpectParameterNames(tape, {
        {0, "Tape_Wow_Amount"},
        {4, "Tape_Flutter_StereoOffset"},
        {6, "Tape_NoiseSampler_Start"},
        {41, "Tape_BackgroundSampler_Start"},
        {76, "Tape_Filter_Tone"},
        {99, "Tape_TiltEQ_Tilt"},
        {100, "Tape_ConvoIR_Wet"},
        {156, "Tape_EnvFollower_Attack"},
        {168, "Tape_NoiseAmount"},
        {172, "Tape_InputSignalPowerDB"},
    });
    EXPECT_EQ(TapeProcessor::kParameterCount, 173u);
}

TEST_F(TapeProcessorTest, StereoWidthSetsFlutterAndWowOffsets)
{
    TapeProcessor tape("Tape");
    for (const float width : {1.0f, 0.0f})
    {
        tape.SetParameter(TapeProcessor::Id(TapeProcessor::kStereoWidth), width);
        EXPECT_EQ(tape.GetParameterNormalized(4), width);
        EXPECT_EQ(tape.GetParameterNormalized(2), width);
    }
}

TEST_F(TapeProcessorTest, ShippedRecordingsLoadFromTheResourceFolders)
{
    TapeProcessor tape("Tape");
    for (const Orvanta::dsp::SampleData* sample : {tape.GetNoiseSample(), tape.GetBackgroundSample()})
    {
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->GetChannelCount(), 1);
        EXPECT_GT(sample->GetFrameCount(), 0u);
        EXPECT_LE(sample->GetFrameCount(), static_cast<uint64_t>(6.0f * sample->GetSampleRate()));
        const float* data = sample->GetChannel(0);
        EXPECT_GT(*std::max_element(data, data + sample->GetFrameCount()), 0.0f);
    }
}

TEST_F(TapeProcessorTest, RecordingsAreCutToSixSecondsOfTheirLeftChannel)
{
    ProcessorTest::ScratchFolder folder;
    std::filesystem::create_directories(folder.Path() / "mechanics");
    constexpr int kFileRate = 8000;
    const int format = Orvanta::Sndfile::kFormatFlac | Orvanta::Sndfile::kFormatPcm16;
    // A stereo recording of 8 s and a mono one of 2 s.
    const auto& root = folder.Path();
    ASSERT_TRUE(ProcessorTest::WriteTone(root / TapeProcessor::kNoisePath, format, 2, kFileRate, 8 * kFileRate));
    ASSERT_TRUE(ProcessorTest::WriteTone(root / TapeProcessor::kBackgroundPath, format, 1, kFileRate, 2 * kFileRate));
    UseResourceFolder(folder.Path());

    TapeProcessor tape("Tape");
    const std::vector<std::pair<const Orvanta::dsp::SampleData*, uint64_t>> cases{
        {tape.GetNoiseSample(), 6 * kFileRate}, {tape.GetBackgroundSample(), 2 * kFileRate}};
    for (const auto& [sample, frames] : cases)
    {
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->GetChannelCount(), 1);
        EXPECT_EQ(sample->GetSampleRate(), static_cast<float>(kFileRate));
        ASSERT_EQ(sample->GetFrameCount(), frames);
        for (uint64_t i = 0; i < frames; i += 97)
            ASSERT_NEAR(sample->GetChannel(0)[i], ProcessorTest::ToneSample(0, i, kFileRate), 1e-4) << i;
    }
}

TEST_F(TapeProcessorTest, MissingRecordingsAreLoggedAndLeaveTheTapeWithoutNoise)
{
    ProcessorTest::ScratchFolder empty;
    UseResourceFolder(empty.Path());
    ProcessorTest::LogCapture log;
    auto tape = MakeOpenTape(0.0f, 0.0f);
    EXPECT_EQ(tape->GetNoiseSample(), nullptr);
    EXPECT_EQ(tape->GetBackgroundSample(), nullptr);
    for (const char* path : {TapeProcessor::kNoisePath, TapeProcessor::kBackgroundPath})
    {
        const std::vector<std::string> texts = log.Texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [path](const std::string& text) { return text.find(path) != std::string::npos; }))
            << path;
    }

    // Both amounts at full and a signal to open the follower: only the tone and
    // the response's own faint harmonics (the noises at full reach above 1e-2).
    const Signal tone = Sine(1000.0f, kRate, kSecond, 0.25f);
    const Channels out = RunStereo(*tape, tone, tone);
    for (const Signal& channel : out)
        EXPECT_LT(ResidualRms(channel, kSecond / 2, kSecond, 1000.0), 5e-4);
}

TEST_F(TapeProcessorTest, NoiseAmountsSetTheNoiseLevelAndZeroIsExact)
{
    const Signal tone = Sine(1000.0f, kRate, kSecond, 0.25f);
    // The reference has no recordings at all: amounts at 0 must match it bit for bit.
    Channels reference;
    {
        ProcessorTest::ScratchFolder empty;
        UseResourceFolder(empty.Path());
        auto tape = MakeOpenTape(0.0f, 0.0f);
        reference = RunStereo(*tape, tone, tone);
        UseResourceFolder(ProcessorTest::SourceResources());
    }

    struct Case
    {
        float mNoiseDb;
        float mMechanicsDb;
        bool mNoisy;
    };
    const std::vector<Case> cases{{-70.0f, -70.0f, false}, {0.0f, -70.0f, true}, {-70.0f, 0.0f, true}};
    for (const Case& c : cases)
    {
        auto tape = MakeOpenTape(c.mNoiseDb, c.mMechanicsDb);
        ASSERT_NE(tape->GetNoiseSample(), nullptr);
        const Channels out = RunStereo(*tape, tone, tone);
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            if (c.mNoisy)
                EXPECT_GT(ResidualRms(out[channel], kSecond / 2, kSecond, 1000.0), 1e-2)
                    << c.mNoiseDb << " " << c.mMechanicsDb;
            else
                EXPECT_EQ(out[channel], reference[channel]) << channel;
        }
    }
}

TEST_F(TapeProcessorTest, SilenceReadsTheLevelFloorAndSilencesBothNoises)
{
    struct Case
    {
        float mAmplitude;
        float mMinDb;
        float mMaxDb;
    };
    // The follower adds 24 dB before the level is read.
    const std::vector<Case> cases{{0.0f, -80.0f, -80.0f}, {0.001f, -60.0f, -20.0f}, {0.5f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        auto tape = MakeOpenTape(0.0f, 0.0f);
        const Signal tone = Sine(500.0f, kRate, kSecond, c.mAmplitude);
        const Channels out = RunStereo(*tape, tone, tone);
        const float level = tape->GetParameterMapped(TapeProcessor::Id(TapeProcessor::kInputSignalPowerDB));
        EXPECT_GE(level, c.mMinDb) << c.mAmplitude;
        EXPECT_LE(level, c.mMaxDb) << c.mAmplitude;
        if (c.mAmplitude == 0.0f)
        {
            for (const Signal& channel : out)
                EXPECT_LT(*std::max_element(channel.begin() + kSecond / 2, channel.end(),
                                            [](float a, float b) { return std::fabs(a) < std::fabs(b); }),
                          1e-6f);
        }
    }
}

TEST_F(TapeProcessorTest, InBandGainIsTheTapeResponsesWithToneOnAndOff)
{
    const Signal tone = Sine(1000.0f, kRate, kSecond, 0.25f);
    for (const float toneOn : {0.0f, 1.0f})
    {
        auto tape = MakeOpenTape(-70.0f, -70.0f);
        tape->SetParameterMapped(kToneOnOffId, toneOn);
        const Channels out = RunStereo(*tape, tone, tone);

        TapeFrequencyResponse response("Filter");
        response.SetParameterMapped(TapeFrequencyResponse::kToneOnOff, toneOn);
        response.Prepare(kRate, kBlock);
        const Channels alone = ProcessorTest::Render(response, {tone, tone}, 2, kBlock);

        const double expected = ToneAmplitude(alone[0], kSecond / 2, kSecond, 1000.0, kRate);
        for (const Signal& channel : out)
            EXPECT_NEAR(ToDecibels(ToneAmplitude(channel, kSecond / 2, kSecond, 1000.0, kRate) / expected), 0.0, 0.3)
                << toneOn;
    }
}

TEST_F(TapeProcessorTest, DirectCurrentDecays)
{
    auto tape = MakeOpenTape(-70.0f, -70.0f);
    const Signal dc(2 * kSecond, 0.5f);
    const Channels out = RunStereo(*tape, dc, dc);
    for (const Signal& channel : out)
    {
        EXPECT_GT(*std::max_element(channel.begin(), channel.begin() + kSecond / 10), 0.1f);
        for (uint32_t i = 2 * kSecond - kSecond / 10; i < 2 * kSecond; ++i)
            ASSERT_LT(std::fabs(channel[i]), 2e-3f) << i;
    }
}

TEST_F(TapeProcessorTest, LowPassCutoffGlidesBlockByBlock)
{
    auto tape = MakeOpenTape(-70.0f, -70.0f);
    const Signal tone = Sine(8000.0f, kRate, 3 * kSecond / 2, 0.25f);
    const auto before = [&](uint32_t block) {
        if (block == kSecond / kBlock)
            tape->SetParameterMapped(TapeProcessor::Id(TapeProcessor::kLPCutoff), 200.0f);
    };
    const Channels out = ProcessorTest::Render(*tape, {tone, tone}, 2, kBlock, before);
    // 8 kHz is 6 periods per block: level of the last open block, the first gliding one and a late one.
    auto blockLevel = [&](uint32_t start) { return ToneAmplitude(out[0], start, start + kBlock * 3, 8000.0, kRate); };
    const double open = blockLevel(kSecond - 3 * kBlock);
    EXPECT_GT(ToDecibels(blockLevel(kSecond) / open), -3.0);
    EXPECT_LT(ToDecibels(blockLevel(kSecond + kSecond / 5) / open), -40.0);
}

TEST_F(TapeProcessorTest, ProcessAllocatesNothingAtAnyBlockSize)
{
    for (const uint32_t block : {64u, 30u})
    {
        auto tape = MakeOpenTape(0.0f, 0.0f, block);
        SignalBuffers in(2, block, 0.2f);
        SignalBuffers out(2, block);
        auto context = ProcessorTest::MakeContext(&in, &out, block);
        tape->RunBlock(context);
        ProcessorTest::AllocationCounter counter;
        for (int b = 0; b < 200; ++b)
        {
            if (b == 100)
                tape->SetParameterMapped(TapeProcessor::Id(TapeProcessor::kLPCutoff), 500.0f);
            tape->RunBlock(context);
        }
        EXPECT_EQ(counter.Count(), 0u) << block;
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_TRUE(std::all_of(out[c], out[c] + block, [](float v) { return std::isfinite(v); })) << block;
    }
}
