#include "basictools/Resources.h"
#include "dsp/ADSR.h"
#include "effects/saturation/TransfoTestFiles.h"
#include "integration/HostedProcessor.h"
#include "platform/sfzengine/SfzTestKit.h"
#include "product/DustlineProcessorFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Orvanta::Processor;
using ProcessorTest::HostedProcessor;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
constexpr double kA4 = 440.0;
// Far below a sounding note, above the tail a release leaves.
constexpr float kReleased = 1e-3f;
constexpr float kSilence = 1e-5f;

double Semitones(double hz, double semitones)
{
    return hz * std::exp2(semitones / 12.0);
}

enum class Engine
{
    kSfz,
    kSampler,
    kWavetable,
};

// A processor of the library built into this binary, created through the
// factory export, with a plain patch: one engine playing at unity, the
// amplitude envelope holding, the filter open, 16 voices, the tape off and
// "Master Tune" and pitch bend at their centres.
class ProcessorRendering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orvanta::Resources::GetInstance()->AddNewResourcesPath(ProcessorTest::SourceResources().string());
        mHost = std::make_unique<HostedProcessor>(&GetProcessorFactory);
        mHost->SetUp(kRate);
        ASSERT_EQ(kBlock, mHost->BlockSize());
        PlainPatch();
    }

    void TearDown() override
    {
        mHost.reset();
        Orvanta::Resources::DestroyInstance();
    }

    HostedProcessor& Host() { return *mHost; }
    DustlineProcessor& Product() { return static_cast<DustlineDsplibProcessor&>(mHost->Processor()).GetProduct(); }

    // Sets an engine's volume in decibels, through its normalized value.
    void SetEngineVolume(uint32_t engine, float decibels)
    {
        const std::string name = "Engine" + std::to_string(engine) + "_Volume";
        const uint32_t first = DustlineProcessor::ChildId(engine == 1 ? DustlineProcessor::kEngine1Child
                                                                      : DustlineProcessor::kEngine2Child);
        const Orvanta::dsp::ModuleParam* record = Product().GetEngine(engine - 1).GetParameterRecord(Host().Id(name) - first);
        ASSERT_NE(nullptr, record) << name;
        Orvanta::dsp::ModuleParam copy = *record;
        copy.StoreMapped(decibels);
        Host().Set(name, copy.GetNormalizedValue());
    }

    void PlainPatch()
    {
        Host().Set("Master Tune", 0.5f);
        Host().Set("VST3_PitchBend", 0.5f);
        Host().Set("OmbrelPlayMode", 1.0f);
        Host().Set("TapeProcessorBypass", 1.0f);
        Host().Set("AmpEnvs_Sustain", 1.0f);
        Host().Set("GlobalVCF_Cutoff", 1.0f);
        SetEngineVolume(1, 0.0f);
        SetEngineVolume(2, 0.0f);
        UseEngine(1, Engine::kWavetable);
        // The tape switch fades out before it applies.
        Host().Render(200);
        Host().ClearRecording();
    }

    // Points an engine at its type; SFZ and sampler get a 440 Hz sine for note 69.
    void UseEngine(uint32_t engine, Engine type)
    {
        const std::string prefix = "Engine" + std::to_string(engine);
        switch (type)
        {
        case Engine::kSfz:
            Host().Set(prefix + "_Variant_ModuleType", 0.0f);
            ASSERT_TRUE(Host().SetData(prefix + "SFZFilePath", SfzInstrument()));
            break;
        case Engine::kSampler:
            Host().Set(prefix + "_Variant_ModuleType", 0.5f);
            Host().Set(prefix + "_Variant_Sampler_Simpler_Slot1_RootNote_Internal", 69.0f / 127.0f);
            ASSERT_TRUE(Host().SetData(prefix + "SamplePath1", SineSample()));
            break;
        case Engine::kWavetable:
            Host().Set(prefix + "_Variant_ModuleType", 1.0f);
            break;
        }
        ASSERT_TRUE(Host().WaitForLoads());
    }

    std::string SineSample()
    {
        const std::filesystem::path path = mHome.Path("samples/sine440.wav");
        if (!std::filesystem::exists(path))
        {
            EXPECT_TRUE(ProcessorTest::WriteSine(path, kA4, 2.0));
        }
        return path.string();
    }

    std::string OtherSample()
    {
        const std::filesystem::path path = mHome.Path("samples/sine220.wav");
        if (!std::filesystem::exists(path))
        {
            EXPECT_TRUE(ProcessorTest::WriteSine(path, kA4 / 2.0, 2.0));
        }
        return path.string();
    }

    std::string SfzInstrument()
    {
        const std::filesystem::path path = mHome.Path("samples/sine440.sfz");
        SineSample();
        ProcessorTest::WriteText(path, "<region> sample=sine440.wav pitch_keycenter=69 loop_mode=loop_continuous "
                                       "loop_start=0 loop_end=47999\n");
        return path.string();
    }

    // Blocks of the recording, one peak per block.
    std::vector<float> BlockPeaks()
    {
        const std::vector<float>& left = Host().RecordedLeft();
        std::vector<float> peaks;
        for (size_t start = 0; start + kBlock <= left.size(); start += kBlock)
            peaks.push_back(ProcessorTest::Peak(std::vector<float>(left.begin() + start, left.begin() + start + kBlock)));
        return peaks;
    }

    // The pitch over the last count samples of the recording.
    double RecentFrequency(size_t count = 9600)
    {
        const std::vector<float>& left = Host().RecordedLeft();
        if (left.size() < count)
            return 0.0;
        return ProcessorTest::EstimateFrequency(left.data() + left.size() - count, count, kRate);
    }

    ProcessorTest::ScratchHome mHome;
    std::unique_ptr<HostedProcessor> mHost;
};

class ProcessorRenderingEngine : public ProcessorRendering, public ::testing::WithParamInterface<Engine>
{
};

} // namespace

// The pitch is measured once the voice's start-up drift has settled.
TEST_P(ProcessorRenderingEngine, NoteSixtyNinePlaysFourHundredForty)
{
    UseEngine(1, GetParam());
    Host().NoteOn(69);
    Host().Render(500);
    EXPECT_GT(ProcessorTest::Peak(Host().RecordedLeft()), 0.01f);
    EXPECT_NEAR(kA4, RecentFrequency(), 0.5);
    EXPECT_TRUE(ProcessorTest::AllFinite(Host().RecordedLeft()));
    EXPECT_TRUE(ProcessorTest::AllFinite(Host().RecordedRight()));
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& info)
{
    switch (info.param)
    {
    case Engine::kSfz:
        return "Sfz";
    case Engine::kSampler:
        return "Sampler";
    case Engine::kWavetable:
        break;
    }
    return "Wavetable";
}

INSTANTIATE_TEST_SUITE_P(EngineTypes, ProcessorRenderingEngine,
                         ::testing::Values(Engine::kSfz, Engine::kSampler, Engine::kWavetable), EngineName);

TEST_F(ProcessorRendering, NoteOnAndOffReachTheVoiceInTheBlockTheyAreQueuedFor)
{
    const Orvanta::dsp::ADSR& envelope = Product().GetAmpEnvs().GetCopy(0);
    Host().Render(10);
    Host().NoteOn(69);
    Host().RunBlock();
    EXPECT_EQ(Orvanta::dsp::ADSR::kAttackStage, envelope.GetStage());
    Host().Render(39);
    Host().NoteOff(69);
    Host().RunBlock();
    EXPECT_EQ(Orvanta::dsp::ADSR::kReleaseStage, envelope.GetStage());
    Host().Render(39);

    const std::vector<float> peaks = BlockPeaks();
    for (size_t b = 0; b < 10; ++b)
        EXPECT_EQ(0.0f, peaks[b]) << "before the note, block " << b;
    EXPECT_GT(*std::max_element(peaks.begin() + 10, peaks.begin() + 15), 0.05f) << "sounding within 5 ms";
    EXPECT_GT(peaks[49], 0.05f) << "held until the note-off block";
    EXPECT_LT(peaks[79], kReleased) << "released from the note-off block on";
}

TEST_F(ProcessorRendering, SustainHoldsReleasedNotesUntilLifted)
{
    const Orvanta::dsp::ADSR& envelope = Product().GetAmpEnvs().GetCopy(0);
    Host().NoteOn(69);
    Host().Render(20);
    Host().Set("VST3_CtrlSustainOnOff", 1.0f);
    Host().NoteOff(69);
    Host().RunBlock();
    EXPECT_NE(Orvanta::dsp::ADSR::kReleaseStage, envelope.GetStage()) << "sustained in the note-off block";
    Host().Render(59);
    Host().Set("VST3_CtrlSustainOnOff", 0.0f);
    Host().RunBlock();
    EXPECT_EQ(Orvanta::dsp::ADSR::kReleaseStage, envelope.GetStage()) << "released in the block the sustain lifts";
    Host().Render(39);
    const std::vector<float> peaks = BlockPeaks();
    EXPECT_GT(peaks[79], 0.05f) << "sustained after the note-off";
    EXPECT_LT(peaks[119], kReleased) << "released once the sustain lifts";
}

TEST_F(ProcessorRendering, PitchBendMovesTheSoundingNote)
{
    Host().Set("PitchBendRange", 1.0f / 23.0f); // two semitones
    Host().NoteOn(69);
    Host().Render(500);
    EXPECT_NEAR(kA4, RecentFrequency(), 0.5);
    EXPECT_EQ(0.0f, Product().GetGlobalBend().GetTarget());
    Host().Set("VST3_PitchBend", 1.0f);
    Host().RunBlock();
    EXPECT_FLOAT_EQ(2.0f, Product().GetGlobalBend().GetTarget()) << "the bend reaches the voices in its block";
    Host().Render(300);
    EXPECT_NEAR(Semitones(kA4, 2.0), RecentFrequency(), 0.5);
    Host().Set("VST3_PitchBend", 0.0f);
    Host().Render(300);
    EXPECT_NEAR(Semitones(kA4, -2.0), RecentFrequency(), 0.5);
}

// Channel pressure deepens the vibrato from the block it arrives in; on the
// amplitude the deeper vibrato lowers the level.
TEST_F(ProcessorRendering, AftertouchDeepensTheVibratoFromItsBlock)
{
    Host().Set("Vibrato_Amplitude On/Off", 1.0f);
    Host().Set("Vibrato_Aftertouch Amount", 1.0f); // a third of the pressure
    Host().NoteOn(69);
    Host().Render(100);
    EXPECT_EQ(0.0f, Product().GetVibratoDepth());
    Host().Set("VST3_AfterTouch", 1.0f);
    Host().RunBlock();
    EXPECT_EQ(1.0f, Product().GetChannelPressure().GetTarget()) << "the pressure reaches the voices in its block";
    EXPECT_GT(Product().GetVibratoDepth(), 0.0f);
    Host().Render(100);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, Product().GetVibratoDepth());
    const std::vector<float>& left = Host().RecordedLeft();
    const double before = ProcessorTest::Rms(left, 90 * kBlock, 100 * kBlock);
    const double after = ProcessorTest::Rms(left, 190 * kBlock, 200 * kBlock);
    EXPECT_GT(before, 0.05f);
    EXPECT_LT(after, 0.8 * before);
}

TEST_F(ProcessorRendering, MpePitchBendMovesOnlyItsChannel)
{
    Host().Set("MPE_Enabled", 1.0f);
    Host().Render(2);
    Host().NoteOn(69, 100, 1);
    Host().Render(500);
    EXPECT_NEAR(kA4, RecentFrequency(), 0.5);
    Host().Set("MPE_PitchBend_2", 1.0f);
    Host().Render(300);
    EXPECT_NEAR(kA4, RecentFrequency(), 0.5) << "another channel's bend";
    Host().Set("MPE_PitchBend_1", 1.0f); // + "MPE_PitchRange" (2 semitones)
    Host().RunBlock();
    EXPECT_FLOAT_EQ(2.0f, Product().GetChannelBend(1).GetTarget()) << "the bend reaches its channel in its block";
    EXPECT_EQ(0.0f, Product().GetChannelBend(0).GetTarget());
    Host().Render(300);
    EXPECT_NEAR(Semitones(kA4, 2.0), RecentFrequency(), 0.5);
}

TEST_F(ProcessorRendering, PanicSilencesAtOnce)
{
    for (uint8_t note : {57, 64, 69})
        Host().NoteOn(note);
    Host().Render(50);
    Host().Set("Panic", 1.0f);
    Host().Render(20);
    Host().Set("Panic", 0.0f);
    Host().Render(20);
    Host().NoteOn(69);
    Host().Render(20);
    const std::vector<float> peaks = BlockPeaks();
    EXPECT_GT(peaks[49], 0.05f);
    for (size_t b = 50; b < 90; ++b)
        EXPECT_EQ(0.0f, peaks[b]) << "block " << b;
    EXPECT_GT(peaks[109], 0.05f) << "a new note plays after the panic";
}

TEST_F(ProcessorRendering, MidiBeyondTheQueueIsIgnored)
{
    // 255 or 256 note-offs of a note that is not playing, then a note-on.
    for (const uint32_t fillers : {255u, 256u})
    {
        Host().Set("Panic", 1.0f);
        Host().Render(1);
        Host().Set("Panic", 0.0f);
        Host().Render(1);
        Host().ClearRecording();
        for (uint32_t e = 0; e < fillers; ++e)
            Host().NoteOff(20);
        Host().NoteOn(69);
        Host().Render(20);
        const float peak = ProcessorTest::Peak(Host().RecordedLeft());
        if (fillers == 255)
            EXPECT_GT(peak, 0.05f) << "the 256th event is queued";
        else
            EXPECT_LT(peak, kSilence) << "the 257th event is dropped";
    }
}

TEST_F(ProcessorRendering, EditorPacketsAndMetersWhileTheEditorIsVisible)
{
    Host().NoteOn(69);
    Host().Render(64);
    EXPECT_TRUE(Host().mPackets.empty()) << "no editor, no packets";
    Host().Set("GUI Visible", 1.0f);
    Host().Render(64);
    EXPECT_TRUE(Host().mPackets.empty()) << "metering is armed by the end of the first preset load";
    EXPECT_EQ(0.0f, Host().Get("VU_LevelLeft"));

    // The end of a preset load resets the voices: a new note follows it.
    Host().Set("PresetLoading", 1.0f);
    Host().Render(1);
    Host().Set("PresetLoading", 0.0f);
    Host().NoteOn(69);
    Host().Render(64);
    size_t chunks = 0;
    size_t floats = 0;
    for (const HostedProcessor::Packet& packet : Host().mPackets)
    {
        if (packet.mId == Host().Id("Feedback_Chunk"))
        {
            EXPECT_EQ(1104u, packet.mBytes.size());
            ++chunks;
        }
        else if (packet.mId == Host().Id("FloatFeedbacks"))
        {
            EXPECT_EQ(156u, packet.mBytes.size());
            ++floats;
        }
        else
        {
            EXPECT_EQ(Host().Id("DestAssigned"), packet.mId);
            EXPECT_EQ(134u, packet.mBytes.size());
        }
    }
    EXPECT_EQ(2u, chunks) << "one display packet every 32 blocks";
    EXPECT_EQ(2u, floats);
    const float left = Host().Get("VU_LevelLeft");
    const float right = Host().Get("VU_LevelRight");
    EXPECT_GT(left, 0.05f);
    EXPECT_LE(left, 1.0f);
    EXPECT_GT(right, 0.05f);

    // Offline rendering stops both.
    Host().mPackets.clear();
    Host().mOffline = true;
    Host().NoteOff(69);
    Host().Render(64);
    EXPECT_TRUE(Host().mPackets.empty());
    EXPECT_EQ(left, Host().Get("VU_LevelLeft")) << "the meter keeps its last value";
}

TEST_F(ProcessorRendering, NoiseTextureLoadReportsItsChannelsAsAnOutputChange)
{
    Host().Set("GUI Visible", 1.0f);
    Host().Set("PresetLoading", 1.0f);
    Host().Render(1);
    Host().Set("PresetLoading", 0.0f);
    Host().Render(1);
    const std::filesystem::path texture = mHome.Path("samples/texture.wav");
    ASSERT_TRUE(ProcessorTest::WriteSine(texture, 1000.0, 0.5, 2));
    ASSERT_TRUE(Host().SetData("NoiseSamplePathTexture", texture.string()));
    ASSERT_TRUE(Host().WaitForLoads());
    Host().Render(2);
    const uint32_t stereo = Host().Id("IsNoiseStereo");
    bool reported = false;
    for (const ParameterChange& change : Host().mChanges)
        if (change.mId == stereo)
        {
            EXPECT_EQ(1.0f, change.mValue);
            EXPECT_EQ(0, change.mSampleOffset);
            reported = true;
        }
    EXPECT_TRUE(reported);
}

// A full render on every engine type with every effect type and the tape on,
// live and offline (where the convolution runs on the calling thread): the
// calls of a block allocate nothing, take no lock and touch no file.
TEST_F(ProcessorRendering, RenderCallsNeitherAllocateNorBlock)
{
    UseEngine(1, Engine::kSfz);
    UseEngine(2, Engine::kSampler);
    Host().Set("TapeProcessorBypass", 0.0f);
    Host().Render(200);
    ASSERT_TRUE(Host().WaitForLoads());
    Host().mRecordAudio = false;
    Host().mCount = true;

    const std::pair<Engine, Engine> engines[] = {
        {Engine::kSfz, Engine::kSampler}, {Engine::kSampler, Engine::kWavetable}, {Engine::kWavetable, Engine::kSfz}};
    const float typeValues[] = {0.0f, 0.5f, 1.0f};
    for (const bool offline : {false, true})
    {
        Host().mOffline = offline;
        uint32_t effect = 0;
        for (const auto& [first, second] : engines)
        {
            Host().Set("Engine1_Variant_ModuleType", typeValues[static_cast<int>(first)]);
            Host().Set("Engine2_Variant_ModuleType", typeValues[static_cast<int>(second)]);
            // A sample load while playing: handed over and installed by the block calls.
            ASSERT_TRUE(Host().SetData("Engine2SamplePath1", offline ? SineSample() : OtherSample()));
            // Two rounds of effect types per engine pairing: every type runs at least once.
            for (uint32_t round = 0; round < 2; ++round)
            {
                for (uint32_t slot = 1; slot <= 4; ++slot, ++effect)
                    Host().Set("FX" + std::to_string(slot) + "_ModuleType", static_cast<float>(effect % 19) / 18.0f);
                for (uint8_t note : {57, 64, 69, 76})
                    Host().NoteOn(note);
                Host().Render(60);
                for (uint8_t note : {57, 64, 69, 76})
                    Host().NoteOff(note);
                Host().Render(30);
            }
        }
        EXPECT_GE(effect, 19u);
        EXPECT_EQ(0u, Host().mAllocations) << (offline ? "offline" : "live");
        EXPECT_EQ(0u, Host().mBlockingCalls) << (offline ? "offline" : "live") << ", first: " << Host().mFirstBlockingCall;
    }
}

TEST_F(ProcessorRendering, TailsStayFreeOfDenormalsUnderTheCallersFlushMode)
{
    Host().Set("FX1_ModuleType", 1.0f / 18.0f); // reverb
    Host().Set("FX2_ModuleType", 2.0f / 18.0f); // delay
    Host().Set("TapeProcessorBypass", 0.0f);
    Host().NoteOn(69);
    Host().Render(100);
    Host().NoteOff(69);
    Host().Render(3000);
    EXPECT_TRUE(Host().mFlushModeKept) << "the processor leaves the caller's flush mode alone";
    EXPECT_FALSE(ProcessorTest::AnySubnormal(Host().RecordedLeft()));
    EXPECT_FALSE(ProcessorTest::AnySubnormal(Host().RecordedRight()));
    EXPECT_TRUE(ProcessorTest::AllFinite(Host().RecordedLeft()));
}

TEST_F(ProcessorRendering, RandomParameterValuesKeepTheOutputFinite)
{
    const uint32_t panic = Host().Id("Panic");
    const uint32_t loading = Host().Id("PresetLoading");
    for (uint32_t seed : {1u, 2u, 3u})
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t id = 0; id < 13879; ++id)
            if (id != panic && id != loading)
                Host().Set(id, unit(random));
        for (uint8_t note : {36, 60, 69, 84, 101})
            Host().NoteOn(note, static_cast<uint8_t>(1 + random() % 127));
        Host().Render(150);
        for (uint8_t note : {36, 60, 69, 84, 101})
            Host().NoteOff(note);
        Host().Render(50);
        EXPECT_TRUE(ProcessorTest::AllFinite(Host().RecordedLeft())) << seed;
        EXPECT_TRUE(ProcessorTest::AllFinite(Host().RecordedRight())) << seed;
        Host().ClearRecording();
    }
}
