#include "platform/sfzengine/SfzEngine.h"
#include "platform/sfzengine/SfzInstrument.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "platform/sfzengine/SfzTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace ProcessorTest
{
namespace
{

namespace Sfz = Orvanta::SfzEngine;

constexpr uint32_t kSecond = kSfzRate;
// 0.05 s .. 0.15 s: whole periods of every test tone.
constexpr uint32_t kWindowBegin = kSecond / 20;
constexpr uint32_t kWindowEnd = kWindowBegin + kSecond / 10;

// Two key ranges; the low one has two velocity layers, the high one a
// looping sample and a release sample.
constexpr const char* kLayeredInstrument = R"(
<control> default_path=samples/
<global> ampeg_release=0.01
<group> lokey=0 hikey=59 pitch_keycenter=48
<region> sample=low_soft.wav lovel=1 hivel=63
<region> sample=low_loud.wav lovel=64 hivel=127
<group> lokey=60 hikey=127 pitch_keycenter=72
<region> sample=high_loop.wav loop_start=0 loop_end=4799
<region> sample=high_release.wav trigger=release
)";

class SfzEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteSine(mHome.Path("inst/samples/low_soft.wav"), 200.0, 0.25));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/samples/low_loud.wav"), 300.0, 0.25));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/samples/high_loop.wav"), 800.0, 0.1));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/samples/high_release.wav"), 1200.0, 0.2));
        WriteText(mHome.Path("inst/layered.sfz"), kLayeredInstrument);
        mEngine = Sfz::Create(16, 4096, 32);
        ASSERT_NE(nullptr, mEngine);
        Sfz::SetDSPSettings(mEngine, kSfzRate, 48, 0);
    }

    void TearDown() override { Sfz::Destroy(mEngine); }

    bool LoadLayered() { return Sfz::Load(mEngine, mHome.Path("inst/layered.sfz").c_str()); }

    // Writes the instrument text (samples named in it are expected in inst/).
    bool LoadText(const std::string& name, const std::string& text)
    {
        WriteText(mHome.Path("inst/" + name), text);
        return Sfz::Load(mEngine, mHome.Path("inst/" + name).c_str());
    }

    ScratchHome mHome;
    Sfz::SFZPlayerV31* mEngine = nullptr;
};

struct RegionCase
{
    uint8_t mNote;
    uint8_t mVelocity;
    double mHz;
};

TEST_F(SfzEngineTest, PlaysTheRegionOfKeyAndVelocityAtItsPitch)
{
    ASSERT_TRUE(LoadLayered());
    const double candidates[] = {100.0, 200.0, 300.0, 400.0, 800.0, 1200.0, 1600.0};
    const RegionCase cases[] = {
        {48, 30, 200.0}, {48, 100, 300.0}, {36, 63, 100.0}, {60, 64, 400.0}, {72, 100, 800.0}, {84, 90, 1600.0},
    };
    for (const RegionCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "note " << int(row.mNote) << " velocity " << int(row.mVelocity));
        Sfz::StartVoice(mEngine, 3, row.mNote, row.mVelocity);
        const VoiceOutput out = RenderEngineVoice(mEngine, 3, kWindowEnd);
        const double expected = AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, row.mHz);
        EXPECT_GT(expected, 0.01);
        for (double hz : candidates)
        {
            if (hz != row.mHz)
            {
                EXPECT_LT(AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, hz), expected * 0.02) << hz << " Hz";
            }
        }
        // A mono sample at the centre sounds alike on both sides.
        EXPECT_NEAR(expected, AmplitudeAt(out.mRight, kWindowBegin, kWindowEnd, row.mHz), expected * 1e-3);
        Sfz::EndVoice(mEngine, 3);
        EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 3));
    }
}

TEST_F(SfzEngineTest, LoopKeepsSoundingWhileUnloopedSampleEnds)
{
    ASSERT_TRUE(LoadLayered());
    Sfz::StartVoice(mEngine, 0, 72, 127);
    Sfz::StartVoice(mEngine, 1, 48, 127);
    const VoiceOutput looped = RenderEngineVoice(mEngine, 0, kSecond);
    const VoiceOutput plain = RenderEngineVoice(mEngine, 1, kSecond);

    const double early = AmplitudeAt(looped.mLeft, kWindowBegin, kWindowEnd, 800.0);
    EXPECT_NEAR(0.5, early, 0.01);
    EXPECT_NEAR(early, AmplitudeAt(looped.mLeft, 8 * kSecond / 10, 9 * kSecond / 10, 800.0), 0.005);
    EXPECT_FALSE(Sfz::IsVoiceFree(mEngine, 0));

    EXPECT_GT(Rms(plain.mLeft, 0, kSecond / 5), 0.1);
    EXPECT_EQ(0.0, Rms(plain.mLeft, kSecond / 4 + 48, kSecond));
    EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 1));
}

TEST_F(SfzEngineTest, NoteOffPlaysReleaseSampleUnlessSustainHoldsIt)
{
    ASSERT_TRUE(LoadLayered());
    for (bool sustain : {false, true})
    {
        SCOPED_TRACE(sustain ? "sustain" : "no sustain");
        Sfz::SetController(mEngine, -1, 64, sustain ? 1.0f : 0.0f);
        Sfz::StartVoice(mEngine, 2, 72, 100);
        RenderEngineVoice(mEngine, 2, kSecond / 5);
        Sfz::VoiceNoteOff(mEngine, 2);
        VoiceOutput after = RenderEngineVoice(mEngine, 2, kWindowEnd);
        const double release = AmplitudeAt(after.mLeft, kWindowBegin, kWindowEnd, 1200.0);
        const double loop = AmplitudeAt(after.mLeft, kWindowBegin, kWindowEnd, 800.0);
        if (sustain)
        {
            EXPECT_LT(release, 1e-4);
            EXPECT_GT(loop, 0.1);
            Sfz::SetController(mEngine, -1, 64, 0.0f);
            after = RenderEngineVoice(mEngine, 2, kWindowEnd);
        }
        EXPECT_GT(AmplitudeAt(after.mLeft, kWindowBegin, kWindowEnd, 1200.0), 0.1);
        EXPECT_LT(AmplitudeAt(after.mLeft, kWindowBegin, kWindowEnd, 800.0), 1e-4);
        // The release sample plays out and the voice becomes free.
        RenderEngineVoice(mEngine, 2, kSecond / 5);
        EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 2));
    }
}

struct PitchCase
{
    double mEngineRate;
    float mCents;
    double mHz;
};

TEST_F(SfzEngineTest, VoicePitchAndOutputRateSetThePlaybackSpeed)
{
    ASSERT_TRUE(LoadLayered());
    const PitchCase cases[] = {
        {48000.0, 0.0f, 800.0},     {48000.0, 1200.0f, 1600.0}, {48000.0, -1200.0f, 400.0},
        {48000.0, 700.0f, 800.0 * std::exp2(700.0 / 1200.0)}, {96000.0, 0.0f, 800.0}, {44100.0, -2400.0f, 200.0},
    };
    for (const PitchCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.mEngineRate << " Hz, " << row.mCents << " cents");
        Sfz::SetDSPSettings(mEngine, row.mEngineRate, 48, 0);
        Sfz::SetVoicePitch(mEngine, 5, row.mCents);
        Sfz::StartVoice(mEngine, 5, 72, 127);
        const auto frames = static_cast<uint32_t>(row.mEngineRate * 0.2);
        const VoiceOutput out = RenderEngineVoice(mEngine, 5, frames - frames % 48);
        const auto begin = static_cast<uint32_t>(row.mEngineRate * 0.05);
        const auto end = static_cast<uint32_t>(row.mEngineRate * 0.15);
        EXPECT_NEAR(0.5, ToneAmplitude(out.mLeft, begin, end, row.mHz, row.mEngineRate), 0.02);
        Sfz::EndVoice(mEngine, 5);
    }
}

constexpr const char* kOpcodeInstrument = R"(
<region> sample=a.wav key=60 seq_length=2 seq_position=1
<region> sample=b.wav key=60 seq_length=2 seq_position=2
<region> sample=a.wav key=62 group=1 off_by=1
<region> sample=halves.wav key=64
<region> sample=a.wav key=65 pan=100
<region> sample=a.wav key=66 volume=-6.0206 pan=-100
<region> sample=halves.wav key=67 offset=24000
<region> sample=a.wav key=68
<region> sample=loop.wav key=69 loop_mode=loop_continuous ampeg_attack=0.1 ampeg_decay=0.1 ampeg_sustain=50 ampeg_release=0.1
<region> sample=stereo.flac key=76
<region> sample=sub\a.wav key=77
)";

class SfzOpcodeTest : public SfzEngineTest
{
protected:
    void SetUp() override
    {
        SfzEngineTest::SetUp();
        ASSERT_TRUE(WriteSine(mHome.Path("inst/a.wav"), 400.0, 1.0));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/b.wav"), 500.0, 1.0));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/loop.wav"), 800.0, 0.1));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/stereo.flac"), 400.0, 1.0, 2,
                              Orvanta::Sndfile::kFormatFlac | Orvanta::Sndfile::kFormatPcm16));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/sub/a.wav"), 400.0, 1.0));
        // First half 200 Hz, second half 400 Hz.
        ASSERT_TRUE(WriteSine(mHome.Path("inst/low.wav"), 200.0, 0.5));
        ASSERT_TRUE(WriteSine(mHome.Path("inst/high.wav"), 400.0, 0.5));
        WriteHalves();
        ASSERT_TRUE(LoadText("opcodes.sfz", kOpcodeInstrument));
    }

    void WriteHalves()
    {
        Orvanta::SndfileWrapper low;
        Orvanta::SndfileWrapper high;
        ASSERT_TRUE(low.Open(Wide(mHome.Path("inst/low.wav"))));
        ASSERT_TRUE(high.Open(Wide(mHome.Path("inst/high.wav"))));
        std::vector<float> first, second, unused;
        ASSERT_TRUE(low.ReadAllFrames(first, unused, 0));
        ASSERT_TRUE(high.ReadAllFrames(second, unused, 0));
        first.insert(first.end(), second.begin(), second.end());
        Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
        Orvanta::SndfileInfo info;
        info.samplerate = kSfzRate;
        info.channels = 1;
        info.format = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatFloat;
        Orvanta::SndfileHandle handle =
            library.mOpen(mHome.Path("inst/halves.wav").c_str(), Orvanta::Sndfile::kModeWrite, &info);
        ASSERT_NE(nullptr, handle);
        library.mWriteFramesFloat(handle, first.data(), static_cast<int64_t>(first.size()));
        library.mClose(handle);
    }

    VoiceOutput Play(uint32_t voice, uint8_t note, uint32_t frames = kWindowEnd)
    {
        Sfz::StartVoice(mEngine, voice, note, 127);
        return RenderEngineVoice(mEngine, voice, frames);
    }
};

TEST_F(SfzOpcodeTest, RoundRobinAlternatesBetweenSequencePositions)
{
    const double expected[] = {400.0, 500.0, 400.0, 500.0};
    for (double hz : expected)
    {
        const VoiceOutput out = Play(0, 60);
        EXPECT_NEAR(0.5, AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, hz), 0.01) << hz;
        EXPECT_LT(AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, hz == 400.0 ? 500.0 : 400.0), 0.01);
        Sfz::EndVoice(mEngine, 0);
    }
}

TEST_F(SfzOpcodeTest, GroupCutsTheVoicesItIsOffBy)
{
    Play(0, 62, 480);
    EXPECT_FALSE(Sfz::IsVoiceFree(mEngine, 0));
    Play(1, 62, 480);
    const VoiceOutput cut = RenderEngineVoice(mEngine, 0, 960);
    EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 0));
    EXPECT_EQ(0.0, Rms(cut.mLeft, 480, 960));
    EXPECT_FALSE(Sfz::IsVoiceFree(mEngine, 1));
}

struct StartCase
{
    uint8_t mNote;
    float mStartFraction;
    double mHz;
};

TEST_F(SfzOpcodeTest, OffsetAndStartControllerMoveTheStartPoint)
{
    const StartCase cases[] = {{64, 0.0f, 200.0}, {64, 0.5f, 400.0}, {67, 0.0f, 400.0}};
    for (const StartCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "note " << int(row.mNote) << " start " << row.mStartFraction);
        Sfz::SetController(mEngine, 4, 257, row.mStartFraction);
        const VoiceOutput out = Play(4, row.mNote);
        EXPECT_NEAR(0.5, AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, row.mHz), 0.01);
        Sfz::EndVoice(mEngine, 4);
    }
}

struct LevelCase
{
    uint8_t mNote;
    double mLeft;
    double mRight;
};

// Also: a stereo FLAC sample, and a sample path written with backslashes.
TEST_F(SfzOpcodeTest, VolumeAndPanSetChannelLevels)
{
    const LevelCase cases[] = {{68, 0.5, 0.5}, {65, 0.0, 0.5}, {66, 0.25, 0.0}, {76, 0.5, 0.5}, {77, 0.5, 0.5}};
    for (const LevelCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "note " << int(row.mNote));
        const VoiceOutput out = Play(6, row.mNote);
        EXPECT_NEAR(row.mLeft, AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, 400.0), 0.005);
        EXPECT_NEAR(row.mRight, AmplitudeAt(out.mRight, kWindowBegin, kWindowEnd, 400.0), 0.005);
        Sfz::EndVoice(mEngine, 6);
    }
}

TEST_F(SfzOpcodeTest, AmplitudeEnvelopeShapesTheVoice)
{
    Sfz::StartVoice(mEngine, 7, 69, 127);
    const VoiceOutput held = RenderEngineVoice(mEngine, 7, kSecond / 2);
    Sfz::VoiceNoteOff(mEngine, 7);
    const VoiceOutput released = RenderEngineVoice(mEngine, 7, kSecond / 5);
    const uint32_t ms = kSecond / 1000;
    struct Window
    {
        const Signal* mSignal;
        uint32_t mBegin;
        double mLevel;
    };
    // 10 ms windows: rising through the attack, at the peak, half-way down the
    // decay, at the sustain level, half-way through the release, then silent.
    const Window windows[] = {
        {&held.mLeft, 45 * ms, 0.5 * 0.5}, {&held.mLeft, 95 * ms, 0.5},  {&held.mLeft, 145 * ms, 0.5 * 0.75},
        {&held.mLeft, 400 * ms, 0.5 * 0.5}, {&released.mLeft, 45 * ms, 0.25 * 0.5}, {&released.mLeft, 150 * ms, 0.0},
    };
    for (const Window& window : windows)
        EXPECT_NEAR(window.mLevel, AmplitudeAt(*window.mSignal, window.mBegin, window.mBegin + 10 * ms, 800.0), 0.02)
            << window.mBegin / ms << " ms";
    EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 7));
}

TEST_F(SfzOpcodeTest, TremoloControllersModulateTheLevel)
{
    for (float depth : {0.0f, 1.0f})
    {
        SCOPED_TRACE(depth);
        Sfz::SetController(mEngine, 8, 260, depth);
        Sfz::SetController(mEngine, 8, 261, 0.5f);
        const VoiceOutput out = Play(8, 68, kSecond / 2);
        double lowest = 1.0;
        double highest = 0.0;
        for (uint32_t begin = 0; begin + 480 <= kSecond / 2; begin += 480)
        {
            lowest = std::min(lowest, Rms(out.mLeft, begin, begin + 480));
            highest = std::max(highest, Rms(out.mLeft, begin, begin + 480));
        }
        if (depth == 0.0f)
            EXPECT_NEAR(highest, lowest, 0.01);
        else
            EXPECT_LT(lowest, highest * 0.1);
        Sfz::EndVoice(mEngine, 8);
    }
}

TEST_F(SfzEngineTest, TinySamplesAndWildLoopPointsStayInsideTheData)
{
    ASSERT_TRUE(WriteSine(mHome.Path("inst/one.wav"), 400.0, 1.0 / kSfzRate));
    ASSERT_TRUE(WriteSine(mHome.Path("inst/two.wav"), 400.0, 2.0 / kSfzRate));
    ASSERT_TRUE(WriteSine(mHome.Path("inst/a.wav"), 400.0, 0.1));
    ASSERT_TRUE(LoadText("tiny.sfz", R"(
<region> sample=one.wav key=70 loop_mode=loop_continuous
<region> sample=two.wav key=71 loop_mode=loop_continuous loop_start=1 loop_end=1
<region> sample=a.wav key=72 loop_start=999999999 loop_end=5
<region> sample=a.wav key=73 offset=999999999 end=99999999999
<region> sample=two.wav key=74 tune=9600 transpose=127 loop_mode=loop_sustain
<region> sample=one.wav key=75 pitch_keycenter=0 pitch_keytrack=1200
)"));
    for (uint8_t note = 70; note <= 75; ++note)
    {
        SCOPED_TRACE(testing::Message() << "note " << int(note));
        Sfz::SetVoicePitch(mEngine, 0, note == 75 ? 9600.0f : 0.0f);
        Sfz::StartVoice(mEngine, 0, note, 127);
        const VoiceOutput out = RenderEngineVoice(mEngine, 0, kSecond / 10);
        EXPECT_TRUE(std::all_of(out.mLeft.begin(), out.mLeft.end(), [](float x) { return std::isfinite(x) && std::fabs(x) <= 1.0f; }));
        Sfz::VoiceNoteOff(mEngine, 0);
        RenderEngineVoice(mEngine, 0, kSecond / 10);
        Sfz::EndVoice(mEngine, 0);
    }
}

TEST_F(SfzEngineTest, UnknownOpcodesAndHeadersAreIgnoredWithAWarning)
{
    LogCapture log;
    ASSERT_TRUE(WriteSine(mHome.Path("inst/a.wav"), 400.0, 0.5));
    ASSERT_TRUE(LoadText("unknown.sfz", "<curve> v000=0\n<region> sample=a.wav fancy_opcode=3 key=60\n"));
    const VoiceOutput out = [&] {
        Sfz::StartVoice(mEngine, 0, 60, 127);
        return RenderEngineVoice(mEngine, 0, kWindowEnd);
    }();
    EXPECT_NEAR(0.5, AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, 400.0), 0.01);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.find("SFZ opcode ignored: fancy_opcode") != std::string::npos; }));
}

struct BadInstrumentCase
{
    const char* mName;
    // Writes the instrument and returns the path to load.
    std::function<std::string(ScratchHome&)> mMake;
};

TEST_F(SfzEngineTest, BadInstrumentsFailToLoadAndLeaveTheEngineSilent)
{
    ASSERT_TRUE(WriteSine(mHome.Path("inst/a.wav"), 400.0, 0.5));
    const auto sfz = [](ScratchHome& home, const std::string& name, const std::string& text) {
        WriteText(home.Path("inst/" + name), text);
        return home.Path("inst/" + name).string();
    };
    const auto sparse = [](const std::filesystem::path& path, off_t size) {
        WriteText(path, "");
        EXPECT_EQ(0, truncate(path.c_str(), size));
    };
    const BadInstrumentCase cases[] = {
        {"missing sample", [&](ScratchHome& h) { return sfz(h, "m.sfz", "<region> sample=absent.wav\n"); }},
        {"unterminated header", [&](ScratchHome& h) { return sfz(h, "u.sfz", "<region sample=a.wav\n"); }},
        {"opcode without name", [&](ScratchHome& h) { return sfz(h, "n.sfz", "<region> =a.wav\n"); }},
        {"no region", [&](ScratchHome& h) { return sfz(h, "e.sfz", "<group> key=60\n"); }},
        {"generated sample only", [&](ScratchHome& h) { return sfz(h, "g.sfz", "<region> sample=*sine\n"); }},
        {"missing include", [&](ScratchHome& h) { return sfz(h, "i.sfz", "#include \"nowhere.sfz\"\n<region> sample=a.wav\n"); }},
        {"not audio", [&](ScratchHome& h) {
             WriteText(h.Path("inst/text.wav"), "this is not a sound file");
             return sfz(h, "t.sfz", "<region> sample=text.wav\n");
         }},
        {"huge sample", [&](ScratchHome& h) {
             sparse(h.Path("inst/huge.wav"), off_t{3} << 30);
             return sfz(h, "h.sfz", "<region> sample=huge.wav\n");
         }},
        {"huge sfz", [&](ScratchHome& h) {
             sparse(h.Path("inst/huge.sfz"), off_t{64} << 20);
             return h.Path("inst/huge.sfz").string();
         }},
        {"sample path too long", [&](ScratchHome& h) { return sfz(h, "l.sfz", "<region> sample=" + std::string(5000, 'x') + ".wav\n"); }},
        {"sfz path too long", [&](ScratchHome& h) { return h.Path(std::string(5000, 'y') + ".sfz").string(); }},
        {"missing sfz", [&](ScratchHome& h) { return h.Path("inst/absent.sfz").string(); }},
        {"folder", [&](ScratchHome& h) { return h.Path("inst").string(); }},
        {"empty path", [&](ScratchHome&) { return std::string(); }},
    };
    for (const BadInstrumentCase& row : cases)
    {
        SCOPED_TRACE(row.mName);
        LogCapture log;
        ASSERT_TRUE(LoadLayered());
        const std::string path = row.mMake(mHome);
        EXPECT_FALSE(Sfz::Load(mEngine, path.c_str()));
        EXPECT_FALSE(mEngine->HasInstrument());
        Sfz::StartVoice(mEngine, 0, 60, 127);
        bool rendered = true;
        const VoiceOutput out = RenderEngineVoice(mEngine, 0, 480, &rendered);
        EXPECT_FALSE(rendered);
        EXPECT_EQ(0.0, Rms(out.mLeft, 0, 480));
        EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 0));
        if (!path.empty())
        {
            const std::vector<std::string> texts = log.Texts();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
                return text.find("SFZ instrument not loaded: ") != std::string::npos;
            }));
        }
    }
}

TEST_F(SfzEngineTest, NullInstanceAndBadArgumentsAreRefused)
{
    float left[48] = {};
    float right[48] = {};
    float* buffers[2] = {left, right};
    EXPECT_FALSE(Sfz::Load(nullptr, "x.sfz"));
    EXPECT_FALSE(Sfz::StartVoice(nullptr, 0, 60, 100));
    EXPECT_FALSE(Sfz::SetController(nullptr, -1, 64, 1.0f));
    EXPECT_FALSE(Sfz::RenderVoice(nullptr, 0, buffers, 48));
    EXPECT_FALSE(Sfz::IsVoiceFree(nullptr, 0));
    Sfz::Destroy(nullptr);

    ASSERT_TRUE(LoadLayered());
    Sfz::StartVoice(mEngine, 0, 72, 100);
    EXPECT_FALSE(Sfz::RenderVoice(mEngine, 0, buffers, 46));
    EXPECT_TRUE(std::all_of(left, left + 48, [](float x) { return x == 0.0f; }));
    // Ids beyond the voice count and velocity 0 start nothing.
    Sfz::StartVoice(mEngine, 16, 72, 100);
    Sfz::StartVoice(mEngine, 1, 72, 0);
    EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 16));
    EXPECT_TRUE(Sfz::IsVoiceFree(mEngine, 1));
    EXPECT_TRUE(Sfz::RenderVoice(mEngine, 16, buffers, 48));
    Sfz::SetController(mEngine, 0, 2048, 1.0f);
    EXPECT_EQ(0.0f, mEngine->GetController(0, 2048));
}

TEST_F(SfzEngineTest, VoiceOperationsDoNotAllocate)
{
    ASSERT_TRUE(LoadLayered());
    float left[48] = {};
    float right[48] = {};
    float* buffers[2] = {left, right};
    AllocationCounter counter;
    for (uint32_t voice = 0; voice < 16; ++voice)
    {
        Sfz::SetController(mEngine, static_cast<int32_t>(voice), 257, 0.1f);
        Sfz::StartVoice(mEngine, voice, static_cast<uint8_t>(40 + voice * 3), 100);
        Sfz::SetVoicePitch(mEngine, voice, 30.0f);
    }
    Sfz::SetController(mEngine, -1, 64, 1.0f);
    for (uint32_t voice = 0; voice < 16; ++voice)
    {
        Sfz::RenderVoice(mEngine, voice, buffers, 48);
        Sfz::VoiceNoteOff(mEngine, voice);
    }
    Sfz::SetController(mEngine, -1, 64, 0.0f);
    for (uint32_t voice = 0; voice < 16; ++voice)
    {
        Sfz::RenderVoice(mEngine, voice, buffers, 48);
        Sfz::IsVoiceFree(mEngine, voice);
        Sfz::EndVoice(mEngine, voice);
    }
    EXPECT_EQ(0u, counter.Count());
}

TEST_F(SfzEngineTest, LoadingWhileVoicesPlayNeverTouchesAFreedInstrument)
{
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i)
        {
            LoadLayered();
            Sfz::Load(mEngine, "");
        }
        LoadLayered();
        done = true;
    });
    float left[48];
    float right[48];
    float* buffers[2] = {left, right};
    uint32_t round = 0;
    while (!done.load())
    {
        const uint32_t voice = round++ % 16;
        Sfz::StartVoice(mEngine, voice, static_cast<uint8_t>(48 + voice * 2), 100);
        std::fill(left, left + 48, 0.0f);
        std::fill(right, right + 48, 0.0f);
        Sfz::RenderVoice(mEngine, voice, buffers, 48);
        Sfz::VoiceNoteOff(mEngine, voice);
        Sfz::RenderVoice(mEngine, voice, buffers, 48);
        if (!Sfz::IsVoiceFree(mEngine, voice))
            Sfz::EndVoice(mEngine, voice);
    }
    loader.join();
    Sfz::StartVoice(mEngine, 0, 72, 127);
    const VoiceOutput out = RenderEngineVoice(mEngine, 0, kWindowEnd);
    EXPECT_NEAR(0.5, AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, 800.0), 0.01);
}

std::atomic<int> gThreadsBegun{0};
std::atomic<int> gThreadsEnded{0};
std::atomic<bool> gBegunElsewhere{false};
std::thread::id gCreator;

TEST(SfzEngineThreads, StartCallbackRunsOnTheInstanceThreads)
{
    gCreator = std::this_thread::get_id();
    int user = 0;
    Sfz::SetThreadStartCallback(
        [](int32_t phase, void* value) {
            if (value == nullptr)
                return;
            (phase == 0 ? gThreadsBegun : gThreadsEnded).fetch_add(1);
            if (phase == 0 && std::this_thread::get_id() != gCreator)
                gBegunElsewhere = true;
        },
        &user);
    Sfz::SFZPlayerV31* engine = Sfz::Create(16, 4096, 32);
    ASSERT_NE(nullptr, engine);
    Sfz::Destroy(engine);
    EXPECT_GE(gThreadsBegun.load(), 1);
    EXPECT_EQ(gThreadsBegun.load(), gThreadsEnded.load());
    EXPECT_TRUE(gBegunElsewhere.load());
    Sfz::SetThreadStartCallback(nullptr, nullptr);
}

} // namespace
} // namespace ProcessorTest
