#include "effects/filter/MultiModeFilter.h"

#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using Orvanta::dsp::MultiModeFilter;
using ProcessorTest::Render;
using ProcessorTest::ResponseDb;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr std::array<uint32_t, 12> kVoiceModes{1, 5, 9, 15, 2, 6, 10, 16, 3, 7, 11, 17};

// The left impulse response of a prepared filter.
Signal ImpulseResponseOf(MultiModeFilter& filter, size_t length = 16384)
{
    return Render(filter, {ProcessorTest::Impulse(length), Signal(length, 0.0f)}, MultiModeFilter::kInputCount, 2,
                  kBlock)[0];
}

// A filter offering every response at its own number, compensation off.
struct FilterSetup
{
    uint32_t mMode = 1;
    float mCutoff = 1000.0f;
    float mQ = 0.70710677f;
    float mGain = 0.0f;
    bool mCompensation = false;
};

void Configure(MultiModeFilter& filter, const FilterSetup& setup)
{
    filter.SetParameterMapped(MultiModeFilter::kMode, static_cast<float>(setup.mMode));
    filter.SetParameterMapped(MultiModeFilter::kFreq, setup.mCutoff);
    filter.SetParameterMapped(MultiModeFilter::kQ, setup.mQ);
    filter.SetParameterMapped(MultiModeFilter::kGain, setup.mGain);
    filter.SetParameterMapped(MultiModeFilter::kConfGainCompensationOn, setup.mCompensation ? 1.0f : 0.0f);
}

Signal ResponseOf(const FilterSetup& setup)
{
    MultiModeFilter filter("Filter");
    Configure(filter, setup);
    filter.Prepare(kRate, kBlock);
    return ImpulseResponseOf(filter);
}

double SlopePerOctave(const Signal& response, double frequency)
{
    return ResponseDb(response, 2.0 * frequency, kRate) - ResponseDb(response, frequency, kRate);
}

} // namespace

TEST(MultiModeFilter, ModeValueSelectsAnEntryOfTheModeList)
{
    MultiModeFilter filter("Filter");
    filter.SetModeList(kVoiceModes);
    EXPECT_FLOAT_EQ(4.0f, filter.GetModePosition(2));
    EXPECT_FLOAT_EQ(-1.0f, filter.GetModePosition(0));
    EXPECT_FLOAT_EQ(-1.0f, filter.GetModePosition(19));
    EXPECT_FALSE(filter.HasCombLines()) << "nothing sized before the rate is known";

    filter.SetParameterMapped(MultiModeFilter::kMode, 4.0f);
    filter.SetParameterMapped(MultiModeFilter::kFreq, 200.0f);
    filter.SetParameterMapped(MultiModeFilter::kConfGainCompensationOn, 0.0f);
    filter.Prepare(kRate, kBlock);
    EXPECT_FALSE(filter.HasCombLines()) << "a list without combs allocates no delay lines";

    const Signal response = ImpulseResponseOf(filter);
    EXPECT_EQ(2, filter.GetCurrentMode());
    EXPECT_NEAR(-24.0, SlopePerOctave(response, 800.0), 0.3) << "value 4 is the 24 dB low-pass";

    filter.SetModeList(std::array<uint32_t, 1>{19});
    EXPECT_EQ(12u, filter.GetModeList().size()) << "the list is fixed once prepared";
}

struct CutoffCase
{
    uint32_t mMode;
    double mDropAtCutoff;
};

class MultiModeFilterCutoff : public ::testing::TestWithParam<CutoffCase>
{
};

// Q 1/sqrt(2) makes each state-variable stage a Butterworth section: -3 dB per
// stage at the cutoff; the one-pole sections are -3 dB there as well.
TEST_P(MultiModeFilterCutoff, EachStageIsThreeDecibelsDownAtTheCutoff)
{
    const CutoffCase& c = GetParam();
    const Signal response = ResponseOf({c.mMode, 1000.0f});
    EXPECT_NEAR(-c.mDropAtCutoff, ResponseDb(response, 1000.0, kRate), 0.05) << "mode " << c.mMode;
}

INSTANTIATE_TEST_SUITE_P(Modes, MultiModeFilterCutoff,
                         ::testing::Values(CutoffCase{0, 3.0103}, CutoffCase{1, 3.0103}, CutoffCase{2, 6.0206},
                                           CutoffCase{3, 9.0309}, CutoffCase{4, 3.0103}, CutoffCase{5, 3.0103},
                                           CutoffCase{6, 6.0206}, CutoffCase{7, 9.0309}),
                         [](const ::testing::TestParamInfo<CutoffCase>& info) {
                             return "Mode" + std::to_string(info.param.mMode);
                         });

TEST(MultiModeFilter, SlopesFollowTheStageCount)
{
    struct SlopeCase
    {
        uint32_t mMode;
        float mCutoff;
        double mMeasuredAt;
        double mSlope;
    };
    // Measured two to three octaves from the cutoff, away from Nyquist.
    const SlopeCase cases[] = {
        {0, 100.0f, 400.0, -6.0},   {1, 100.0f, 400.0, -12.0}, {2, 100.0f, 400.0, -24.0},
        {3, 100.0f, 400.0, -36.0},  {4, 4000.0f, 500.0, 6.0},  {5, 4000.0f, 500.0, 12.0},
        {6, 4000.0f, 500.0, 24.0},  {7, 4000.0f, 500.0, 36.0}, {9, 1000.0f, 20.0, 6.0},
        {10, 1000.0f, 20.0, 12.0},  {11, 1000.0f, 20.0, 18.0}, {8, 1000.0f, 20.0, 6.0},
    };
    for (const SlopeCase& c : cases)
    {
        const Signal response = ResponseOf({c.mMode, c.mCutoff});
        EXPECT_NEAR(c.mSlope, SlopePerOctave(response, c.mMeasuredAt), 0.5) << "mode " << c.mMode;
    }
}

TEST(MultiModeFilter, ResonancePeaksAtTheCutoffAndCompensationLowersIt)
{
    // A two-pole low-pass has gain Q at its cutoff.
    const Signal plain = ResponseOf({1, 1000.0f, 10.0f});
    EXPECT_NEAR(20.0, ResponseDb(plain, 1000.0, kRate), 0.1);
    EXPECT_LT(ResponseDb(plain, 700.0, kRate), 10.0);

    const Signal compensated = ResponseOf({1, 1000.0f, 10.0f, 0.0f, true});
    EXPECT_NEAR(15.0, ResponseDb(compensated, 1000.0, kRate), 0.1) << "-5 dB at Q 10 for one stage";

    const Signal steep = ResponseOf({3, 1000.0f, 15.0f, 0.0f, true});
    EXPECT_NEAR(-48.0, ResponseDb(steep, 10.0, kRate), 0.1) << "Q 15 in three stages: -48 dB";
}

TEST(MultiModeFilter, GainCompensationTouchesOnlyPassFiltersAndTheFeedbackComb)
{
    struct CompensationCase
    {
        uint32_t mMode;
        bool mCompensated;
    };
    const CompensationCase cases[] = {{0, false},  {1, true},   {5, true},   {9, true},   {11, true},
                                      {8, false},  {12, false}, {15, false}, {18, false}, {19, true},
                                      {20, false}, {4, false}};
    for (const CompensationCase& c : cases)
    {
        const Signal off = ResponseOf({c.mMode, 1000.0f, 5.0f, 6.0f, false});
        const Signal on = ResponseOf({c.mMode, 1000.0f, 5.0f, 6.0f, true});
        const double difference = ResponseDb(on, 300.0, kRate) - ResponseDb(off, 300.0, kRate);
        if (c.mCompensated)
            EXPECT_GT(std::fabs(difference), 0.5) << "mode " << c.mMode;
        else
            EXPECT_NEAR(0.0, difference, 1e-6) << "mode " << c.mMode;
    }
}

TEST(MultiModeFilter, BellNotchAndAllPassShapes)
{
    const Signal bell = ResponseOf({18, 2000.0f, 2.0f, 6.0f});
    EXPECT_NEAR(6.0, ResponseDb(bell, 2000.0, kRate), 0.05);
    EXPECT_NEAR(0.0, ResponseDb(bell, 30.0, kRate), 0.05);

    const Signal cut = ResponseOf({18, 2000.0f, 2.0f, -9.0f});
    EXPECT_NEAR(-9.0, ResponseDb(cut, 2000.0, kRate), 0.05);

    const Signal notch = ResponseOf({15, 2000.0f, 2.0f});
    EXPECT_LT(ResponseDb(notch, 2000.0, kRate), -60.0);
    EXPECT_NEAR(0.0, ResponseDb(notch, 100.0, kRate), 0.1);

    for (const uint32_t mode : {12u, 13u, 14u})
    {
        const Signal allPass = ResponseOf({mode, 2000.0f, 2.0f});
        for (const double f : {100.0, 2000.0, 9000.0})
            EXPECT_NEAR(0.0, ResponseDb(allPass, f, kRate), 0.05) << "mode " << mode << " at " << f;
    }
}

TEST(MultiModeFilter, BandPassGainsScaleTheBassCompensationPath)
{
    // With the bass compensation on a quiet signal stays linear: the input
    // gain of the band-pass (2 for one stage) is not undone at the output.
    MultiModeFilter plain("Filter");
    Configure(plain, {9, 1000.0f, 2.0f});
    MultiModeFilter saturating("Filter");
    Configure(saturating, {9, 1000.0f, 2.0f});
    saturating.SetParameterMapped(MultiModeFilter::kBassComp, 1.0f);
    plain.Prepare(kRate, kBlock);
    saturating.Prepare(kRate, kBlock);
    const Signal quiet = ProcessorTest::Sine(1000.0, kRate, 8192, 0.001f);
    const Signal a = Render(plain, {quiet}, MultiModeFilter::kInputCount, 2, kBlock)[0];
    const Signal b = Render(saturating, {quiet}, MultiModeFilter::kInputCount, 2, kBlock)[0];
    EXPECT_NEAR(ProcessorTest::ToDb(2.0), ProcessorTest::ToDb(ProcessorTest::Rms(b, 4096, 8192) /
                                                               ProcessorTest::Rms(a, 4096, 8192)),
                0.05);

    // Loud signals saturate inside the stages: the output stays bounded.
    const Signal loud = ProcessorTest::Sine(100.0, kRate, 8192, 20.0f);
    Configure(saturating, {1, 100.0f, 15.0f});
    saturating.Reset(true);
    const Signal limited = Render(saturating, {loud}, MultiModeFilter::kInputCount, 2, kBlock)[0];
    for (const float sample : limited)
        ASSERT_TRUE(std::isfinite(sample));
}

TEST(MultiModeFilter, OpenFilterWithBypassPassesTheInputUnchanged)
{
    MultiModeFilter filter("Filter");
    filter.SetParameter(MultiModeFilter::kFreq, 1.0f);
    filter.SetParameterMapped(MultiModeFilter::kConfBypassOnOpen, 1.0f);
    filter.SetParameterMapped(MultiModeFilter::kStereo, 1.0f);
    filter.Prepare(kRate, kBlock);
    const Signal noise = [] {
        Signal s(4096);
        uint32_t x = 1234567;
        for (float& v : s)
        {
            x = x * 1664525u + 1013904223u;
            v = static_cast<float>(x) / 4294967296.0f - 0.5f;
        }
        return s;
    }();
    const auto out = Render(filter, {noise, noise}, MultiModeFilter::kInputCount, 2, kBlock);
    EXPECT_TRUE(filter.IsBypassed());
    EXPECT_EQ(noise, out[0]);
    EXPECT_EQ(noise, out[1]);

    // Any cutoff modulation keeps the filter running.
    filter.Reset(true);
    const auto modulated = Render(filter, {noise, noise}, MultiModeFilter::kInputCount, 2, kBlock,
                                  [](SignalBuffers& inputs, uint32_t) {
                                      inputs.SetActive(MultiModeFilter::kInputFreqModulation, true);
                                  });
    EXPECT_FALSE(filter.IsBypassed());
    EXPECT_NE(noise, modulated[0]);
}

TEST(MultiModeFilter, LeavingTheBypassStartsFromClearedMemories)
{
    MultiModeFilter filter("Filter");
    filter.SetParameterMapped(MultiModeFilter::kConfBypassOnOpen, 1.0f);
    filter.SetParameterMapped(MultiModeFilter::kFreq, 300.0f);
    filter.SetParameterMapped(MultiModeFilter::kQ, 10.0f);
    filter.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilter::kInputCount, kBlock, 0.0f);
    SignalBuffers outputs(2, kBlock);
    auto run = [&] {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        filter.RunBlock(context);
    };
    for (uint32_t i = 0; i < kBlock; ++i)
        inputs[0][i] = i % 2 == 0 ? 1.0f : -0.5f;
    run(); // rings with resonance

    filter.SetParameter(MultiModeFilter::kFreq, 1.0f);
    for (int block = 0; block < 200 && !filter.IsBypassed(); ++block)
        run();
    ASSERT_TRUE(filter.IsBypassed());

    filter.SetParameterMapped(MultiModeFilter::kFreq, 300.0f);
    inputs.Fill(0.0f);
    run();
    EXPECT_FALSE(filter.IsBypassed());
    for (uint32_t i = 0; i < kBlock; ++i)
        EXPECT_EQ(0.0f, outputs[0][i]);
}

TEST(MultiModeFilter, FadeHoldsAModeChangeForTwentyFiveBlocksEachWay)
{
    MultiModeFilter filter("Filter");
    filter.SetParameterMapped(MultiModeFilter::kConfFadeOnModeChange, 1.0f);
    filter.SetParameterMapped(MultiModeFilter::kMode, 5.0f);
    filter.SetParameterMapped(MultiModeFilter::kFreq, 20.0f);
    filter.SetParameterMapped(MultiModeFilter::kConfGainCompensationOn, 0.0f);
    filter.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilter::kInputCount, kBlock, 0.0f);
    SignalBuffers outputs(2, kBlock);
    Signal level;
    auto run = [&] {
        for (uint32_t i = 0; i < kBlock; ++i)
            inputs[0][i] = i % 2 == 0 ? 0.5f : -0.5f; // Nyquist: a 20 Hz high-pass passes it
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        filter.RunBlock(context);
        level.push_back(std::fabs(outputs[0][kBlock - 1]));
    };
    for (int i = 0; i < 10; ++i)
        run();
    ASSERT_EQ(5, filter.GetCurrentMode());

    filter.SetParameterMapped(MultiModeFilter::kMode, 6.0f);
    for (int block = 0; block < 25; ++block)
    {
        run();
        EXPECT_EQ(5, filter.GetCurrentMode()) << "held during the fade-out, block " << block;
        if (block == 10)
            filter.SetParameterMapped(MultiModeFilter::kMode, 7.0f); // picked up at the switch
    }
    EXPECT_NEAR(0.0, level.back(), 1e-6) << "faded out completely";
    EXPECT_NEAR(0.5 * (1.0 - (kBlock - 1.0 + 12.0 * kBlock) / (25.0 * kBlock - 1.0)), level[10 + 12], 1e-3);

    run();
    EXPECT_EQ(7, filter.GetCurrentMode()) << "applied at the first block of the fade-in";
    EXPECT_EQ(MultiModeFilter::kFadingIn, filter.GetFadeState());

    filter.SetParameterMapped(MultiModeFilter::kMode, 5.0f); // during the fade-in
    for (int block = 1; block < 25; ++block)
        run();
    EXPECT_EQ(MultiModeFilter::kFadeIdle, filter.GetFadeState());
    EXPECT_NEAR(0.5, level.back(), 0.01);
    run();
    EXPECT_EQ(MultiModeFilter::kFadingOut, filter.GetFadeState()) << "a new fade after the fade-in";
    EXPECT_EQ(7, filter.GetCurrentMode());
}

TEST(MultiModeFilter, BassCompensationChangeFadesEvenWithoutTheFadeSwitch)
{
    MultiModeFilter filter("Filter");
    filter.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilter::kInputCount, kBlock, 0.1f);
    SignalBuffers outputs(2, kBlock);
    auto run = [&] {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        filter.RunBlock(context);
    };
    run();
    filter.SetParameterMapped(MultiModeFilter::kBassComp, 1.0f);
    run();
    EXPECT_EQ(MultiModeFilter::kFadingOut, filter.GetFadeState());
    filter.SetParameterMapped(MultiModeFilter::kMode, 2.0f);
    run();
    EXPECT_EQ(2, filter.GetCurrentMode()) << "without the fade switch a mode change applies at once";
}

TEST(MultiModeFilter, CombsDelayByTheCombFrequency)
{
    for (const uint32_t mode : {19u, 20u})
    {
        MultiModeFilter filter("Filter");
        filter.SetParameterMapped(MultiModeFilter::kMode, static_cast<float>(mode));
        filter.SetParameterMapped(MultiModeFilter::kCombFreq, 480.0f);
        filter.SetParameter(MultiModeFilter::kQ, 0.5f);
        filter.SetParameterMapped(MultiModeFilter::kConfGainCompensationOn, 0.0f);
        filter.Prepare(kRate, kBlock);
        EXPECT_TRUE(filter.HasCombLines());
        const Signal response = ImpulseResponseOf(filter, 1024);
        const float gain = 0.99f * 0.5f;
        EXPECT_FLOAT_EQ(1.0f, response[0]);
        EXPECT_FLOAT_EQ(gain, response[100]) << "mode " << mode;
        EXPECT_EQ(0.0f, response[99]);
        EXPECT_FLOAT_EQ(mode == 19 ? gain * gain : 0.0f, response[200]) << "mode " << mode;
    }
}

TEST(MultiModeFilter, BlockRateFMMovesTheCutoffAnOctavePerTenth)
{
    MultiModeFilter filter("Filter");
    filter.SetParameterMapped(MultiModeFilter::kFreq, 1000.0f);
    filter.SetParameterMapped(MultiModeFilter::kFMAmount, 1.0f);
    filter.Prepare(kRate, kBlock);
    Render(filter, {Signal(kBlock * 100, 0.0f)}, MultiModeFilter::kInputCount, 2, kBlock,
           [](SignalBuffers& inputs, uint32_t) {
               std::fill(inputs[MultiModeFilter::kInputFM], inputs[MultiModeFilter::kInputFM] + kBlock, 0.1f);
           });
    EXPECT_NEAR(2000.0f, filter.GetSmoothedCutoff(), 0.5f);

    Render(filter, {Signal(kBlock * 100, 0.0f)}, MultiModeFilter::kInputCount, 2, kBlock,
           [](SignalBuffers& inputs, uint32_t) {
               std::fill(inputs[MultiModeFilter::kInputFM], inputs[MultiModeFilter::kInputFM] + kBlock, 0.9f);
           });
    EXPECT_NEAR(20000.0f, filter.GetSmoothedCutoff(), 0.5f) << "clamped to the range";
}

TEST(MultiModeFilter, AudioRateFMFollowsTheSourceSampleBySample)
{
    // A square FM source between two cutoffs: audio rate follows each half,
    // block rate only sees the first sample.
    auto energy = [](bool audioRate) {
        MultiModeFilter filter("Filter");
        filter.SetParameterMapped(MultiModeFilter::kFreq, 200.0f);
        filter.SetParameterMapped(MultiModeFilter::kFMAmount, 1.0f);
        filter.SetParameterMapped(MultiModeFilter::kConfFMAudioRate, audioRate ? 1.0f : 0.0f);
        filter.Prepare(kRate, kBlock);
        const Signal noise = ProcessorTest::Sine(5000.0, kRate, kBlock * 200);
        const Signal out = Render(filter, {noise}, MultiModeFilter::kInputCount, 2, kBlock,
                                  [](SignalBuffers& inputs, uint32_t) {
                                      for (uint32_t i = 0; i < kBlock; ++i)
                                          inputs[MultiModeFilter::kInputFM][i] = i < kBlock / 2 ? 0.0f : 0.5f;
                                  })[0];
        return ProcessorTest::Rms(out, kBlock * 100, kBlock * 200);
    };
    EXPECT_GT(energy(true), 4.0 * energy(false));
}

TEST(MultiModeFilter, MonoWritesOnlyTheLeftOutput)
{
    MultiModeFilter filter("Filter");
    filter.SetParameterMapped(MultiModeFilter::kFreq, 500.0f);
    filter.Prepare(kRate, kBlock);
    const auto out = Render(filter, {ProcessorTest::Sine(300.0, kRate, 1024), ProcessorTest::Sine(300.0, kRate, 1024)},
                            MultiModeFilter::kInputCount, 2, kBlock);
    EXPECT_GT(ProcessorTest::Rms(out[0], 0, 1024), 0.1);
    EXPECT_EQ(Signal(1024, 0.0f), out[1]);
}

TEST(MultiModeFilter, ProcessingAllocatesNothing)
{
    MultiModeFilter filter("Filter");
    filter.SetParameterMapped(MultiModeFilter::kMode, 19.0f);
    filter.SetParameterMapped(MultiModeFilter::kStereo, 1.0f);
    filter.Prepare(kRate, kBlock);
    SignalBuffers inputs(MultiModeFilter::kInputCount, kBlock, 0.25f);
    SignalBuffers outputs(2, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (uint32_t mode = 0; mode < MultiModeFilter::kModeCount; ++mode)
    {
        filter.SetParameterMapped(MultiModeFilter::kMode, static_cast<float>(mode));
        filter.SetParameterMapped(MultiModeFilter::kFMAmount, 0.5f);
        filter.SetParameterMapped(MultiModeFilter::kConfFMAudioRate, static_cast<float>(mode % 2));
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        filter.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}

TEST(MultiModeFilter, AudioRateFMBySteadyOrVaryingSourcesMatchesBlockRateFM)
{
    // Once settled, a cutoff reached by audio-rate FM sounds as the same cutoff
    // reached at block rate: with a held source, and with a source that moves
    // within the block but comes back to that value.
    const auto render = [](bool audioRate, bool varying, uint32_t mode, bool bassComp) {
        MultiModeFilter filter("Filter");
        filter.SetParameterMapped(MultiModeFilter::kMode, static_cast<float>(mode));
        filter.SetParameterMapped(MultiModeFilter::kFreq, 500.0f);
        filter.SetParameterMapped(MultiModeFilter::kQ, 4.0f);
        filter.SetParameterMapped(MultiModeFilter::kStereo, 1.0f);
        filter.SetParameterMapped(MultiModeFilter::kBassComp, bassComp ? 1.0f : 0.0f);
        filter.SetParameterMapped(MultiModeFilter::kFMAmount, 1.0f);
        filter.SetParameterMapped(MultiModeFilter::kConfFMAudioRate, audioRate ? 1.0f : 0.0f);
        filter.Prepare(kRate, kBlock);
        const uint32_t length = kBlock * 300;
        const Signal left = ProcessorTest::Sine(900.0, kRate, length);
        const Signal right = ProcessorTest::Sine(1300.0, kRate, length);
        return Render(filter, {left, right}, MultiModeFilter::kInputCount, 2, kBlock,
                      [varying](SignalBuffers& inputs, uint32_t block) {
                          for (uint32_t i = 0; i < kBlock; ++i)
                              inputs[MultiModeFilter::kInputFM][i] =
                                  varying && block < 100 && i % 2 == 1 ? -0.2f : 0.1f;
                      });
    };
    for (const uint32_t mode : {1u, 3u, 6u, 9u, 16u})
        for (const bool bassComp : {false, true})
        {
            const auto reference = render(false, false, mode, bassComp);
            for (const bool varying : {false, true})
            {
                const auto out = render(true, varying, mode, bassComp);
                for (uint32_t c = 0; c < 2; ++c)
                {
                    const double level = ProcessorTest::Rms(reference[c], kBlock * 250, kBlock * 300);
                    EXPECT_GT(level, 1e-3) << mode;
                    double difference = 0.0;
                    for (uint32_t i = kBlock * 250; i < kBlock * 300; ++i)
                        difference = std::max(difference, static_cast<double>(std::fabs(out[c][i] - reference[c][i])));
                    EXPECT_LT(difference, 1e-4 * level) << mode << " " << bassComp << " " << varying << " " << c;
                }
            }
        }
}
