#include "TapeResources.h"

#include "sndfile_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

const std::filesystem::path kResources = DUSTLINE_RESOURCES_DIR;

struct Decoded
{
    bool ok = false;
    Orvanta::SndfileInfo info;
    std::vector<float> left;
};

Decoded Decode(const std::filesystem::path& path)
{
    Decoded decoded;
    std::u16string wide;
    Orvanta::Utf8ToUtf16(path.string(), wide);
    Orvanta::SndfileWrapper file;
    if (!file.Open(wide))
        return decoded;
    decoded.info = file.GetInfo();
    std::vector<float> right;
    decoded.ok = file.ReadAllFrames(decoded.left, right, 0);
    return decoded;
}

double Rms(const std::vector<float>& samples, size_t begin = 0, size_t end = SIZE_MAX)
{
    end = std::min(end, samples.size());
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Level of one frequency (Goertzel), relative to a full-scale sine.
double ToneLevel(const std::vector<float>& samples, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / TapeResources::kSampleRate;
    double s1 = 0.0, s2 = 0.0;
    for (const float x : samples)
    {
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return 2.0 * std::sqrt(power) / static_cast<double>(samples.size());
}

double Db(double gain) { return 20.0 * std::log10(gain); }

TEST(TapeResources, StoredFilesAreWhatTheGeneratorWrites)
{
    for (const TapeResources::RenderedFile& expected : TapeResources::RenderAll())
    {
        SCOPED_TRACE(expected.relativePath);
        const Decoded stored = Decode(kResources / expected.relativePath);
        ASSERT_TRUE(stored.ok);
        EXPECT_EQ(stored.info.channels, 1);
        EXPECT_EQ(stored.info.samplerate, TapeResources::kSampleRate);
        ASSERT_EQ(stored.left.size(), expected.samples.size());
        float worst = 0.0f;
        for (size_t i = 0; i < expected.samples.size(); ++i)
            worst = std::max(worst, std::abs(stored.left[i] - expected.samples[i]));
        EXPECT_LT(worst, 2e-6f) << "regenerate with tools/tape-resources";
    }
}

TEST(TapeResources, MechanicsRecordingsFitTheTapeStage)
{
    const std::vector<float> hiss = TapeResources::RenderHiss();
    const std::vector<float> mechanics = TapeResources::RenderMechanics();
    for (const std::vector<float>* recording : {&hiss, &mechanics})
    {
        // The tape stage reads at most six seconds.
        EXPECT_LE(recording->size(), 6u * TapeResources::kSampleRate);
        const float peak = std::max(*std::max_element(recording->begin(), recording->end()),
                                    -*std::min_element(recording->begin(), recording->end()));
        EXPECT_LT(peak, 1.0f);
        // Looped: the step across the loop point is an ordinary step.
        double largestStep = 0.0;
        for (size_t i = 1; i < recording->size(); ++i)
            largestStep = std::max(largestStep, std::abs(double((*recording)[i]) - (*recording)[i - 1]));
        EXPECT_LE(std::abs(double(recording->front()) - recording->back()), largestStep);
    }
    EXPECT_NEAR(Db(Rms(hiss)), -12.0, 0.1);
    EXPECT_NEAR(Db(Rms(mechanics)), -24.0, 0.1);
    // Hiss is broadband; the mechanics recording is dominated by mains hum.
    EXPECT_GT(ToneLevel(hiss, 8000.0), 0.5 * ToneLevel(hiss, 1000.0));
    EXPECT_GT(Db(ToneLevel(mechanics, 50.0)), Db(ToneLevel(mechanics, 73.0)) + 20.0);
    EXPECT_GT(Db(ToneLevel(mechanics, 50.0)), Db(ToneLevel(mechanics, 1000.0)) + 20.0);
}

TEST(TapeResources, ImpulseResponsesAreUnitEnergyZeroLatencyAndDistinct)
{
    std::vector<std::vector<float>> impulses;
    for (const TapeResources::ImpulseVoicing& voicing : TapeResources::ImpulseVoicings())
    {
        SCOPED_TRACE(voicing.name);
        const std::vector<float> h = TapeResources::RenderImpulse(voicing);
        double energy = 0.0;
        for (const float x : h)
            energy += static_cast<double>(x) * x;
        EXPECT_NEAR(energy, 1.0, 1e-4);
        // No onset delay: sound from the first sample, peak within a millisecond.
        EXPECT_NE(h[0], 0.0f);
        const auto peak = std::max_element(h.begin(), h.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_LT(peak - h.begin(), TapeResources::kSampleRate / 1000);
        // Decayed well before the end.
        EXPECT_LT(Db(Rms(h, h.size() - 512)), -80.0);
        impulses.push_back(h);
    }
    for (size_t a = 0; a < impulses.size(); ++a)
        for (size_t b = a + 1; b < impulses.size(); ++b)
        {
            double difference = 0.0;
            for (size_t i = 0; i < impulses[a].size(); ++i)
                difference += std::pow(double(impulses[a][i]) - impulses[b][i], 2);
            EXPECT_GT(difference, 0.01) << a << " " << b;
        }
}

} // namespace
