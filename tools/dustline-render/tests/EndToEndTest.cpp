// Runs the built render host on the built DSP library and measures the WAV
// files it writes.

#include "MidiBytes.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{

using RenderHostTest::DecodedWav;
using RenderHostTest::ScratchFolder;
using RenderHostTest::TrackBytes;

struct RunResult
{
    int mStatus = -1;
    std::string mOut;
    std::string mErr;
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

RunResult RunHost(const ScratchFolder& folder, const std::vector<std::string>& arguments)
{
    // The library may look into the user's data folders: point them at the scratch folder.
    const std::string home = folder.Path().string();
    std::string command = "env HOME=" + Quoted(home) + " XDG_DATA_HOME=" + Quoted(home + "/data") +
                          " XDG_CONFIG_HOME=" + Quoted(home + "/config") + " XDG_RUNTIME_DIR=" + Quoted(home) + " " +
                          Quoted(DUSTLINE_RENDER_PROGRAM);
    for (const std::string& argument : arguments)
        command += " " + Quoted(argument);
    const auto out = folder.Path() / "stdout.txt";
    const auto err = folder.Path() / "stderr.txt";
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
    RunResult result;
    const int status = std::system(command.c_str());
    result.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.mOut = ReadText(out);
    result.mErr = ReadText(err);
    return result;
}

struct Level
{
    float mPeak = 0.0f;
    double mRms = 0.0;
    size_t mNonFinite = 0;
};

Level Measure(const std::vector<float>& samples, size_t begin, size_t end)
{
    Level level;
    double energy = 0.0;
    for (size_t i = begin; i < end; ++i)
    {
        if (!std::isfinite(samples[i]))
        {
            ++level.mNonFinite;
            continue;
        }
        level.mPeak = std::max(level.mPeak, std::fabs(samples[i]));
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    level.mRms = std::sqrt(energy / static_cast<double>(end - begin));
    return level;
}

double Correlation(const std::vector<double>& x, size_t lag)
{
    double cross = 0.0, first = 0.0, second = 0.0;
    for (size_t i = 0; i + lag < x.size(); ++i)
    {
        cross += x[i] * x[i + lag];
        first += x[i] * x[i];
        second += x[i + lag] * x[i + lag];
    }
    return first > 0.0 && second > 0.0 ? cross / std::sqrt(first * second) : 0.0;
}

// Where the peak of a parabola through three equally spaced values lies,
// relative to the middle one.
double ParabolicOffset(double before, double middle, double after)
{
    const double curvature = before - 2.0 * middle + after;
    return curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
}

// Fundamental by autocorrelation: the first strong period, then refined at
// the peak near many periods later, where one sample of error weighs little.
double EstimateFrequency(const std::vector<float>& left, const std::vector<float>& right, size_t begin, size_t end,
                         double rate)
{
    std::vector<double> mid(end - begin);
    for (size_t i = begin; i < end; ++i)
        mid[i - begin] = 0.5 * (static_cast<double>(left[i]) + right[i]);

    const auto shortest = static_cast<size_t>(rate / 2000.0);
    const auto longest = static_cast<size_t>(rate / 50.0);
    std::vector<double> r(longest + 2);
    double best = 0.0;
    for (size_t lag = shortest; lag <= longest + 1; ++lag)
    {
        r[lag] = Correlation(mid, lag);
        best = std::max(best, r[lag]);
    }
    size_t coarse = 0;
    for (size_t lag = shortest + 1; lag <= longest && coarse == 0; ++lag)
        if (r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1] && r[lag] > 0.9 * best)
            coarse = lag;
    if (coarse == 0)
        return 0.0;
    const double period = coarse + ParabolicOffset(r[coarse - 1], r[coarse], r[coarse + 1]);

    // Within half a period of the expected lag, so the neighbouring multiples
    // of the period cannot win.
    const size_t periods = std::max<size_t>(1, mid.size() / 2 / coarse);
    const auto expected = static_cast<size_t>(std::lround(periods * period));
    size_t peak = expected;
    double peakValue = Correlation(mid, peak);
    for (size_t lag = expected - coarse / 2; lag <= expected + coarse / 2; ++lag)
        if (const double value = Correlation(mid, lag); value > peakValue)
        {
            peakValue = value;
            peak = lag;
        }
    const double offset = ParabolicOffset(Correlation(mid, peak - 1), peakValue, Correlation(mid, peak + 1));
    return rate * static_cast<double>(periods) / (static_cast<double>(peak) + offset);
}

// Note 69 held from 0 to 1.5 s, in a format 1 file whose tempo track halves
// the tempo after the first beat (so the note-off lands by the tempo map).
std::vector<uint8_t> HeldNoteFile()
{
    TrackBytes tempo;
    tempo.Tempo(0, 500000).Tempo(96, 1000000).End();
    TrackBytes notes;
    notes.Event(0, {0x90, 69, 100}).Event(192, {0x80, 69, 0}).End();
    return RenderHostTest::MidiFileBytes(1, 96, {tempo, notes});
}

} // namespace

TEST(RenderHostEndToEnd, BuiltInPhraseGivesAudibleFiniteAudioOfTheExpectedLength)
{
    ScratchFolder folder;
    const auto wav = folder.Path() / "phrase.wav";
    const RunResult run = RunHost(folder, {"--output", wav.string()});
    ASSERT_EQ(0, run.mStatus) << run.mErr;
    EXPECT_NE(std::string::npos, run.mOut.find("Wrote ")) << run.mOut;

    const DecodedWav decoded = RenderHostTest::ReadWav(wav);
    ASSERT_TRUE(decoded.mOk);
    EXPECT_EQ(48000, decoded.mInfo.samplerate);
    EXPECT_EQ(2, decoded.mInfo.channels);
    // The phrase lasts 2 s; the default tail adds 2 s.
    ASSERT_EQ(192000u, decoded.mLeft.size());

    for (const std::vector<float>* channel : {&decoded.mLeft, &decoded.mRight})
    {
        const Level whole = Measure(*channel, 0, channel->size());
        EXPECT_EQ(0u, whole.mNonFinite);
        EXPECT_LT(whole.mPeak, 2.0f) << "more than 6 dB above full scale";
        const Level phrase = Measure(*channel, 0, 96000);
        EXPECT_GT(phrase.mRms, 0.003) << "the phrase is nearly silent";
    }
}

TEST(RenderHostEndToEnd, HeldNote69FromAMidiFilePlays440HertzAtTheCentreOfMasterTune)
{
    ScratchFolder folder;
    const auto midi = folder.Path() / "a440.mid";
    RenderHostTest::WriteBytes(midi, HeldNoteFile());
    const auto wav = folder.Path() / "a440.wav";
    struct Case
    {
        std::vector<std::string> extra;
        int rate;
        double hertz;
    };
    // "Master Tune" spans 10/11 to 12/11 of the reference pitch.
    for (const Case& c : {Case{{}, 48000, 440.0}, Case{{"Master Tune=0"}, 48000, 400.0},
                          Case{{"Master Tune=1"}, 48000, 480.0}, Case{{"--rate", "96000"}, 96000, 440.0}})
    {
        std::vector<std::string> arguments = {"--midi", midi.string(), "--tail", "0.5", "--output", wav.string()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult run = RunHost(folder, arguments);
        ASSERT_EQ(0, run.mStatus) << run.mErr;

        const DecodedWav decoded = RenderHostTest::ReadWav(wav);
        ASSERT_TRUE(decoded.mOk);
        EXPECT_EQ(c.rate, decoded.mInfo.samplerate);
        // The file ends at 1.5 s (its last event); 0.5 s of tail follow.
        ASSERT_EQ(2u * c.rate, decoded.mLeft.size());
        const size_t begin = 3 * c.rate / 10;
        const size_t end = 13 * c.rate / 10;
        EXPECT_EQ(0u, Measure(decoded.mLeft, 0, decoded.mLeft.size()).mNonFinite);
        EXPECT_GT(Measure(decoded.mLeft, begin, end).mRms, 0.003);
        EXPECT_NEAR(c.hertz, EstimateFrequency(decoded.mLeft, decoded.mRight, begin, end, c.rate), 1.0)
            << ::testing::PrintToString(c.extra);
    }
}

TEST(RenderHostEndToEnd, ListingNamesTheParametersByTheirIds)
{
    ScratchFolder folder;
    const RunResult run = RunHost(folder, {"--list-parameters"});
    ASSERT_EQ(0, run.mStatus) << run.mErr;
    for (const char* line : {"\n13734\tMaster Tune\n", "\n13667\tVST3_PitchBend\n", "\n13880\tToolTipText\n"})
        EXPECT_NE(std::string::npos, run.mOut.find(line)) << line;
    EXPECT_EQ(0, run.mOut.rfind("0\tModulations_Dst1_Src1_Amount\n", 0));
}

TEST(RenderHostEndToEnd, FailuresExitNonZeroWithAClearMessageAndNoFile)
{
    ScratchFolder folder;
    const auto broken = folder.Path() / "broken.mid";
    std::vector<uint8_t> bytes = HeldNoteFile();
    bytes.resize(bytes.size() - 5);
    RenderHostTest::WriteBytes(broken, bytes);
    const auto endless = folder.Path() / "endless.mid";
    TrackBytes late;
    late.Event(0x0FFFFFFF, {0x90, 60, 100}).End();
    RenderHostTest::WriteBytes(endless, RenderHostTest::MidiFileBytes(0, 96, {late}));
    const auto wav = (folder.Path() / "out.wav").string();

    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-o", wav, "--library", (folder.Path() / "nowhere.so").string()}, 1, "DSP library not found"},
        {{"-o", wav, "--library", broken.string()}, 1, "cannot load the DSP library"},
        {{"-o", wav, "--midi", broken.string()}, 1, "broken.mid: truncated"},
        {{"-o", wav, "--midi", (folder.Path() / "absent.mid").string()}, 1, "absent.mid"},
        {{"-o", wav, "--midi", endless.string()}, 1, "at most 3600 s"},
        {{"-o", wav, "No Such Knob=0.5"}, 1, "unknown parameter \"No Such Knob\""},
        {{"-o", wav, "--rate", "22050"}, 1, "sample rates from 44100"},
        {{"-o", wav, "--engine", "fm"}, 2, "unknown engine"},
    };
    for (const Case& c : cases)
    {
        const RunResult run = RunHost(folder, c.arguments);
        EXPECT_EQ(c.status, run.mStatus) << c.message;
        EXPECT_NE(std::string::npos, run.mErr.find(c.message)) << run.mErr;
        EXPECT_FALSE(std::filesystem::exists(wav)) << c.message;
    }
}
