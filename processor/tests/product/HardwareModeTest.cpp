#include "product/HardwareMode.h"
#include "effects/EffectRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using Orvanta::Processor::HardwareMode;
using ProcessorTest::Channels;
using ProcessorTest::Render;
using ProcessorTest::Signal;

namespace
{

// At 44.1 kHz the crusher's own hold period is one sample.
constexpr float kRate = 44100.0f;
constexpr uint32_t kBlock = 64;

float NoteFrequency(int note)
{
    return 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
}

struct TypeRow
{
    int mType;
    int mRootNote; // -1: the rate does not follow the note
    double mRate;
    double mAntiAlias;
    double mOutput;
    int mPasses;
};

// At the type's root note (type 8 at any note).
const TypeRow kRows[] = {
    {1, 67, 32000.0, 16000.0, 16000.0, 2},   {2, 70, 27778.0, 13889.0, 13889.0, 2},
    {3, 75, 9280.0, 4640.0, 4885.76, 4},     {4, 60, 26000.0, 13000.0, 14176.0, 2},
    {5, 60, 19000.0, 9500.0, 9878.0, 4},     {6, 84, 40000.0, 20000.0, 20000.0, 2},
    {7, 90, 29160.0, 14580.0, 14623.36, 3},  {8, -1, 8150.0, 4075.0, 5285.3, 4},
    {9, 53, 14000.0, 7000.0, 7000.0, 4},
};

class HardwareModeTest : public ::testing::Test
{
protected:
    static void Start(HardwareMode& mode, int type, float frequency)
    {
        mode.SetParameterMapped(HardwareMode::kHWType, static_cast<float>(type));
        mode.SetParameterMapped(HardwareMode::kFreq, frequency);
        mode.Prepare(kRate, kBlock);
    }

    static Channels RenderSine(HardwareMode& mode, double frequency, float amplitude, uint32_t frames)
    {
        const Signal sine = ProcessorTest::Sine(static_cast<float>(frequency), kRate, frames, amplitude);
        return Render(mode, {sine, sine}, 2, kBlock);
    }

    // Power in [low, high] Hz over the last half second, Hann-windowed, 2 Hz steps.
    static double BandPower(const Signal& signal, double low, double high)
    {
        const size_t length = 22050;
        const size_t begin = signal.size() - length;
        double power = 0.0;
        for (double f = low; f <= high; f += 2.0)
        {
            double re = 0.0;
            double im = 0.0;
            for (size_t n = 0; n < length; ++n)
            {
                const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (length - 1));
                const double phase = 2.0 * std::numbers::pi * f * n / kRate;
                re += window * signal[begin + n] * std::cos(phase);
                im += window * signal[begin + n] * std::sin(phase);
            }
            power += re * re + im * im;
        }
        return power;
    }

    static double Gain(HardwareMode& mode, double frequency, float amplitude)
    {
        mode.Reset(true);
        const uint32_t frames = 22050;
        const Channels out = RenderSine(mode, frequency, amplitude, frames);
        return ProcessorTest::ToneAmplitude(out[0], frames / 2, frames, frequency, kRate) / amplitude;
    }
};

// Magnitude of the chain's linear part: 8th-order anti-alias, the converter's
// hold, and the output stages, all as designed.
double PredictedGain(const TypeRow& row, double frequency)
{
    auto warped = [](double f) { return std::tan(std::numbers::pi * f / kRate); };
    const double antiAlias = 1.0 / std::sqrt(1.0 + std::pow(warped(frequency) / warped(row.mAntiAlias), 16.0));
    const double stage = 1.0 / std::sqrt(1.0 + std::pow(warped(frequency) / warped(row.mOutput), 4.0));
    const double x = std::numbers::pi * frequency / row.mRate;
    const double hold = std::sin(x) / x;
    return antiAlias * std::pow(stage, row.mPasses) * hold;
}

} // namespace

TEST_F(HardwareModeTest, TypeZeroPassesTheSignalExactly)
{
    HardwareMode mode("HardwareMode");
    Start(mode, 0, 440.0f);
    const Signal left = ProcessorTest::Sine(440.0f, kRate, 4096, 0.9f);
    const Signal right = ProcessorTest::Sine(3000.0f, kRate, 4096, 0.3f);
    const Channels out = Render(mode, {left, right}, 2, kBlock);
    EXPECT_EQ(left, out[0]);
    EXPECT_EQ(right, out[1]);
}

TEST_F(HardwareModeTest, EachTypeConfiguresItsConverterChain)
{
    for (const TypeRow& row : kRows)
    {
        HardwareMode mode("HardwareMode");
        Start(mode, row.mType, row.mRootNote >= 0 ? NoteFrequency(row.mRootNote) : 1234.0f);
        RenderSine(mode, 1000.0, 0.1f, kBlock);
        EXPECT_EQ(row.mType, mode.GetModel());
        EXPECT_NEAR(row.mRate, mode.GetModelRate(), 0.01) << row.mType;
        EXPECT_NEAR(row.mAntiAlias, mode.GetAntiAliasCutoff(), 0.01) << row.mType;
        EXPECT_NEAR(row.mOutput, mode.GetOutputCutoff(), 0.01) << row.mType;
        EXPECT_EQ(row.mPasses, mode.GetOutputPasses()) << row.mType;
    }
}

TEST_F(HardwareModeTest, ConverterRateFollowsTheNoteUpToTheClamp)
{
    HardwareMode mode("HardwareMode");
    Start(mode, 1, 391.99542f);
    RenderSine(mode, 1000.0, 0.1f, kBlock);
    EXPECT_NEAR(32000.0f, mode.GetModelRate(), 0.05f);
    mode.SetParameterMapped(HardwareMode::kFreq, 2.0f * 391.99542f);
    RenderSine(mode, 1000.0, 0.1f, kBlock);
    EXPECT_EQ(44100.0f, mode.GetModelRate());

    for (float frequency : {7.0f, 440.0f, 13000.0f})
    {
        HardwareMode fixed("HardwareMode");
        Start(fixed, 8, frequency);
        RenderSine(fixed, 1000.0, 0.1f, kBlock);
        EXPECT_EQ(8150.0f, fixed.GetModelRate());
        EXPECT_EQ(4075.0f, fixed.GetAntiAliasCutoff());
        EXPECT_NEAR(5285.3f, fixed.GetOutputCutoff(), 0.01f);
    }
}

TEST_F(HardwareModeTest, SpectrumShowsTheImageAtTheConverterRate)
{
    // Types whose first image, rate - 1 kHz, lies below the host's Nyquist.
    for (const TypeRow& row : kRows)
    {
        if (row.mRate - 1000.0 > 20000.0 || row.mType == 2)
            continue;
        HardwareMode mode("HardwareMode");
        Start(mode, row.mType, row.mRootNote >= 0 ? NoteFrequency(row.mRootNote) : 440.0f);
        const Channels out = RenderSine(mode, 1000.0, row.mType == 9 ? 0.08f : 0.7f, 44100);
        // The clock wanders by at most 0.7 %; the image stays within 1 % of rate - 1 kHz.
        const auto band = [&](double rate) { return BandPower(out[0], rate * 0.99 - 1000.0, rate * 1.01 - 1000.0); };
        const double image = band(row.mRate);
        EXPECT_GT(image, 10.0 * band(row.mRate * 0.95)) << row.mType;
        EXPECT_GT(image, 10.0 * band(row.mRate * 1.05)) << row.mType;
    }
}

TEST_F(HardwareModeTest, ResponseFollowsTheAntiAliasAndOutputCutoffs)
{
    for (const TypeRow& row : kRows)
    {
        if (row.mType == 2)
            continue;
        HardwareMode mode("HardwareMode");
        Start(mode, row.mType, row.mRootNote >= 0 ? NoteFrequency(row.mRootNote) : 440.0f);
        const float amplitude = row.mType == 9 ? 0.05f : 0.5f;
        const double reference = Gain(mode, 150.0, amplitude);
        EXPECT_NEAR(1.0, reference, 0.1) << row.mType;
        // Up to 9 kHz, where the cubic reads of the resampler lose little, and
        // away from half the converter rate, where the first image folds onto
        // the tone itself.
        for (double share : {0.5, 0.8, 0.9, 1.2})
        {
            const double frequency = share * row.mAntiAlias;
            if (frequency > 9000.0)
                continue;
            const double measured = ProcessorTest::ToDecibels(Gain(mode, frequency, amplitude) / reference);
            const double expected = ProcessorTest::ToDecibels(PredictedGain(row, frequency) / PredictedGain(row, 150.0));
            EXPECT_NEAR(expected, measured, 1.0) << "type " << row.mType << " at " << frequency << " Hz";
        }
    }
}

TEST_F(HardwareModeTest, TypeChangeFadesOutClearsAndFadesIn)
{
    HardwareMode mode("HardwareMode");
    Start(mode, 3, NoteFrequency(75));
    const uint32_t frames = 44100;
    const uint32_t switchBlock = 200;
    std::vector<int> models;
    const Signal sine = ProcessorTest::Sine(500.0f, kRate, frames, 0.5f);
    const Channels out = Render(mode, {sine, sine}, 2, kBlock, [&](uint32_t block) {
        if (block == switchBlock)
            mode.SetParameterMapped(HardwareMode::kHWType, 6.0f);
        models.push_back(mode.GetModel());
    });
    const uint32_t start = switchBlock * kBlock;
    // 25 ms fade: 1102.5 samples.
    const uint32_t fadeEnd = start + 1103;
    // The new type starts with the first block after the fade-out; a block's
    // entry holds the type its predecessor ran.
    const uint32_t restartBlock = fadeEnd / kBlock + 1;
    EXPECT_EQ(3, models[restartBlock]);
    EXPECT_EQ(6, models[restartBlock + 1]);
    for (uint32_t i = fadeEnd; i < restartBlock * kBlock; ++i)
        ASSERT_NEAR(0.0f, out[0][i], 1e-6f) << i;

    auto level = [&](uint32_t from, uint32_t to) {
        float peak = 0.0f;
        for (uint32_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(out[0][i]));
        return peak;
    };
    const float before = level(start - 2000, start);
    EXPECT_GT(before, 0.4f);
    EXPECT_LT(level(start + 551 - 88, start + 551 + 88), 0.6f * before);
    const uint32_t restart = restartBlock * kBlock;
    EXPECT_LT(level(restart, restart + 300), 0.4f * before);
    EXPECT_GT(level(restart + 1103, restart + 3000), 0.9f * before);
}

TEST_F(HardwareModeTest, FirstBlockAfterPrepareTakesTheTypeWithoutFading)
{
    HardwareMode mode("HardwareMode");
    Start(mode, 4, 440.0f);
    RenderSine(mode, 1000.0, 0.1f, kBlock);
    EXPECT_EQ(4, mode.GetModel());

    HardwareMode off("HardwareMode");
    Start(off, 0, 440.0f);
    const Signal sine = ProcessorTest::Sine(1000.0f, kRate, kBlock, 0.5f);
    EXPECT_EQ(sine, Render(off, {sine, sine}, 2, kBlock)[1]);
}

TEST_F(HardwareModeTest, TypeNineClipsTenTimesHotterAndTakesTheDriveBack)
{
    HardwareMode mode("HardwareMode");
    Start(mode, 9, NoteFrequency(53));
    const Channels out = RenderSine(mode, 500.0, 1.0f, 22050);
    const float peak = std::fabs(*std::max_element(out[0].begin() + 11025, out[0].end(),
                                                   [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_GT(peak, 0.09f);
    EXPECT_LT(peak, 0.16f);
}

TEST_F(HardwareModeTest, CodecTypeTiltsAboveSixHundredHertzOverAQuietDitheredFloor)
{
    HardwareMode mode("HardwareMode");
    Start(mode, 2, NoteFrequency(70));
    EXPECT_NEAR(0.0, ProcessorTest::ToDecibels(Gain(mode, 100.0, 0.3f)), 0.5);
    for (double frequency : {1000.0, 3000.0})
    {
        const double gain = ProcessorTest::ToDecibels(Gain(mode, frequency, 0.3f));
        EXPECT_GT(gain, 1.5) << frequency;
        EXPECT_LT(gain, 3.5) << frequency;
    }
    // Band-limited to the converter's Nyquist, 13889 Hz.
    EXPECT_LT(ProcessorTest::ToDecibels(Gain(mode, 16000.0, 0.3f)), -10.0);

    mode.Reset(true);
    const Channels out = RenderSine(mode, 1000.0, 0.0f, 22050);
    double power = 0.0;
    for (size_t i = 11025; i < out[0].size(); ++i)
        power += out[0][i] * out[0][i];
    const double rms = std::sqrt(power / 11025.0);
    EXPECT_GT(rms, 1e-5);
    EXPECT_LT(ProcessorTest::ToDecibels(rms), -60.0);
}
