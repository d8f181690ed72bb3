#include "product/DustlineProcessor.h"
#include "sndfile/ToneFiles.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Orvanta;
using namespace Orvanta::Processor;
using Orvanta::dsp::ProcessContext;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;

constexpr uint32_t kPanicId = DustlineSynth::OwnId(kPanic);
constexpr uint32_t kPresetLoadingId = DustlineSynth::OwnId(kPresetLoading);
constexpr uint32_t kGuiVisibleId = DustlineSynth::OwnId(kGUI_Visible);
constexpr uint32_t kPitchBendId = DustlineSynth::OwnId(kVST3_PitchBend);

constexpr uint32_t kEngineTypeId = DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kModuleType;
constexpr uint32_t kEngineFreqId = DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kFreq;
constexpr uint32_t kFilterTypeId = EngineVariantVCF::kOwnId + EngineVariantVCF::kModuleType;
constexpr uint32_t kFilterBypassId = EngineVariantVCF::kOwnId + EngineVariantVCF::kBypass;
constexpr uint32_t kFilterCutoffId = EngineVariantVCF::kOwnId + EngineVariantVCF::kCutoff;

struct Midi
{
    uint8_t mStatus;
    uint8_t mData1;
    uint8_t mData2;
};

Midi NoteOn(uint8_t note, uint8_t velocity = 100)
{
    return {0x90, note, velocity};
}
Midi NoteOff(uint8_t note)
{
    return {0x80, note, 0};
}

// Opens the loop's internal buffers and counters to the tests.
class ProbedProcessor : public DustlineProcessor
{
public:
    int32_t HeldKeys() const { return mHeldKeys; }
    bool FirstNote() const { return mFirstNote; }
    uint32_t FeedbackCounter() const { return mFeedbackCounter; }
    void ClearLoopState()
    {
        mHeldKeys = 0;
        mFeedbackCounter = 0;
        mFeedbackIndex = 0;
    }
    const float* FilterOutput(uint32_t copy, uint32_t channel) const { return mFilterOutputs[2 * copy + channel]; }
    const float* VoiceOutput(uint32_t copy, uint32_t channel) const { return mVoiceOutputs[2 * copy + channel]; }
    const float* KillerOutput(uint32_t copy, uint32_t channel) const { return mKillerOutputs[2 * copy + channel]; }
    const float* DriveOutput(uint32_t copy, uint32_t channel) const { return mDriveOutputs[2 * copy + channel]; }
    const float* AmpBuffer(uint32_t copy) const { return mAmpBuffers[copy]; }
    const float* VoiceMix(uint32_t channel) const { return mVoiceMix[channel]; }
    const float* TapeBus(uint32_t channel) const { return mTapeBuses[channel]; }
    const float* TapeOutput(uint32_t channel) const { return mTapeOutputs[channel]; }
};

// One processor for the suite; each test starts from a hard reset and its own settings.
class DustlineProcessorBlockLoopTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sHome = std::make_unique<ProcessorTest::ScratchHome>();
        sProcessor = std::make_unique<ProbedProcessor>();
        sProcessor->Prepare(kRate, kBlock);
    }
    static void TearDownTestSuite()
    {
        sProcessor->Terminate();
        sProcessor.reset();
        sHome.reset();
    }

    void SetUp() override
    {
        ProbedProcessor& p = Processor();
        p.SetParameter(kPanicId, 1.0f);
        p.SetParameter(kPanicId, 0.0f);
        // A reset leaves the tree marked changed until its next update, which
        // would swallow the tape switch below.
        Run();
        p.SetParameter(kGuiVisibleId, 0.0f);
        p.SetParameter(kPitchBendId, 0.5f);
        p.SetParameter(kMasterTune, 0.5f);
        p.SetParameterMapped(kTapeProcessorBypass, 1.0f);
        p.SetParameterMapped(kConfTapeProcessorGainStagingOut, 0.0f);
        p.SetParameterMapped(kPitchBendRange, 1.0f);
        p.SetParameterMapped(kOmbrelPlayMode, 5.0f);
        // A plain patch: both engines play the default wavetable's sine at full
        // volume, the amplitude envelope holds, the filter is open.
        for (uint32_t e = 0; e < 2; ++e)
        {
            p.SetParameterMapped(EngineId(e, kEngineTypeId), EngineVariant::kWavetableEngine);
            p.SetParameterMapped(EngineId(e, DustlineOsc::kOwnId + DustlineOsc::kVolume), 0.0f);
        }
        p.SetParameter(DustlineProcessor::ChildId(DustlineProcessor::kAmpEnvsChild) + dsp::ADSR::kSustain, 1.0f);
        p.SetParameter(DustlineProcessor::ChildId(DustlineProcessor::kGlobalVCFChild) + kFilterCutoffId, 1.0f);
        SetFilter(0, 0.0f);
        // A tape switch fades out before it applies.
        ASSERT_TRUE(RunUntil([&p] { return p.IsTapeBypassed() && !p.IsTapeChangePending(); }));
        // The default wavetables.
        for (const uint32_t id : {kEngine1WTPath, kEngine2WTPath})
        {
            uint32_t length = 0;
            p.SetParamData(id, "", length);
        }
        ASSERT_TRUE(RunUntil([&p] { return !p.GetWavetableLoader(0).IsBusy() && !p.GetWavetableLoader(1).IsBusy(); }));
        p.ClearLoopState();
        Run();
        Drain();
    }

    static ProbedProcessor& Processor() { return *sProcessor; }
    static uint32_t EngineId(uint32_t engine, uint32_t local)
    {
        return DustlineProcessor::ChildId(engine == 0 ? DustlineProcessor::kEngine1Child
                                                      : DustlineProcessor::kEngine2Child) +
               local;
    }
    static void SetFilter(uint32_t type, float bypass)
    {
        const uint32_t base = DustlineProcessor::ChildId(DustlineProcessor::kGlobalVCFChild);
        Processor().SetParameterMapped(base + kFilterTypeId, static_cast<float>(type));
        Processor().SetParameterMapped(base + kFilterBypassId, bypass);
    }

    // One block with the given MIDI; the outputs start cleared as the adapter leaves them.
    void Run(std::initializer_list<Midi> events = {}, uint32_t offline = 0)
    {
        mMidi.Clear();
        for (const Midi& event : events)
            mMidi.Append(EngineEvent{EngineEvent::kShortMidi, 0, event.mStatus, event.mData1, event.mData2, {}});
        mOutputs.Fill(0.0f);
        ProcessContext context = ProcessorTest::MakeContext(nullptr, &mOutputs, kBlock);
        context.mMidiIn = &mMidi;
        context.mEventsOut = &mEventsOut;
        context.mOffline = offline;
        Processor().RunBlock(context);
    }

    // Renders blocks, appending the left output.
    std::vector<float> Render(uint32_t blocks)
    {
        std::vector<float> samples;
        for (uint32_t b = 0; b < blocks; ++b)
        {
            Run();
            samples.insert(samples.end(), mOutputs[0], mOutputs[0] + kBlock);
        }
        return samples;
    }

    struct Drained
    {
        std::vector<ParameterChange> mChanges;
        std::vector<ParameterPacket> mPackets;
    };
    Drained Drain()
    {
        Drained drained;
        int32_t count = 0;
        if (ParameterChange* changes = Processor().DrainParameterChanges(count))
            drained.mChanges.assign(changes, changes + count);
        if (ParameterPacket* packets = Processor().DrainDataPackets(count))
            drained.mPackets.assign(packets, packets + count);
        return drained;
    }

    // Editor open and metering armed, as after the plug-in's first preset load.
    void ArmEditor()
    {
        Processor().SetParameter(kGuiVisibleId, 1.0f);
        Processor().SetParameter(kPresetLoadingId, 1.0f);
        Processor().SetParameter(kPresetLoadingId, 0.0f);
    }

    // Runs blocks until done() or about five seconds have passed.
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (uint32_t block = 1; std::chrono::steady_clock::now() < end; ++block)
        {
            Run();
            if (done())
                return true;
            // Background loads need time more than blocks.
            if (block % 16 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static float Peak(const float* samples, uint32_t count)
    {
        float peak = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    }

    // Frequency from the positive-going zero crossings, interpolated.
    static double MeasureFrequency(const std::vector<float>& samples)
    {
        double first = -1.0;
        double last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
                if (first < 0.0)
                    first = at;
                else
                    ++crossings;
                last = at;
            }
        return crossings > 0 ? crossings * static_cast<double>(kRate) / (last - first) : 0.0;
    }

    static std::unique_ptr<ProcessorTest::ScratchHome> sHome;
    static std::unique_ptr<ProbedProcessor> sProcessor;
    EngineEventList mMidi;
    EngineEventList mEventsOut;
    ProcessorTest::SignalBuffers mOutputs{2, kBlock};
};

std::unique_ptr<ProcessorTest::ScratchHome> DustlineProcessorBlockLoopTest::sHome;
std::unique_ptr<ProbedProcessor> DustlineProcessorBlockLoopTest::sProcessor;

} // namespace

TEST_F(DustlineProcessorBlockLoopTest, HeldNoteSounds)
{
    Run({NoteOn(60)});
    float peak = 0.0f;
    for (uint32_t b = 0; b < 40; ++b)
    {
        Run();
        peak = std::max(peak, Peak(mOutputs[0], kBlock));
    }
    EXPECT_GT(peak, 1e-3f);
}

TEST_F(DustlineProcessorBlockLoopTest, PanicSilencesHeldNotesAndSkipsTheInstall)
{
    Run({NoteOn(60)});
    for (uint32_t b = 0; b < 20; ++b)
        Run();

    Processor().SetParameter(kPanicId, 1.0f);
    const std::string path = sHome->Path("panic.wav").string();
    uint32_t length = static_cast<uint32_t>(path.size());
    ASSERT_TRUE(Processor().SetParamData(kEngine1WTPath, path.data(), length));
    for (uint32_t b = 0; b < 20; ++b)
    {
        Run({NoteOn(64)});
        EXPECT_EQ(Peak(mOutputs[0], kBlock), 0.0f);
        EXPECT_EQ(Peak(mOutputs[1], kBlock), 0.0f);
        // The path stays pending: only an install pass hands it to the loader.
        EXPECT_FALSE(Processor().GetWavetableLoader(0).IsBusy());
    }

    Processor().SetParameter(kPanicId, 0.0f);
    Run();
    EXPECT_TRUE(Processor().GetWavetableLoader(0).IsBusy());
    EXPECT_TRUE(RunUntil([] { return !Processor().GetWavetableLoader(0).IsBusy(); }));
}

TEST_F(DustlineProcessorBlockLoopTest, HeldKeyCounterAndFirstNoteFlag)
{
    struct Step
    {
        std::vector<Midi> mEvents;
        int32_t mHeld;
        bool mFirst;
    };
    const std::vector<Step> steps = {
        {{NoteOff(60)}, 0, false},               // a note-off without a note-on
        {{NoteOn(60), NoteOn(64)}, 2, true},     // two notes after silence: one first note
        {{NoteOn(67)}, 3, false},                // keys already down
        {{{0x90, 60, 0}, NoteOff(64)}, 1, false}, // velocity 0 counts as a release
        {{{0xB0, 64, 127}, {0xA0, 67, 90}}, 1, false},
        {{NoteOff(67), NoteOff(67)}, 0, false},  // never below 0
        {{NoteOn(72)}, 1, true},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        mMidi.Clear();
        for (const Midi& event : steps[i].mEvents)
            mMidi.Append(EngineEvent{EngineEvent::kShortMidi, 0, event.mStatus, event.mData1, event.mData2, {}});
        mOutputs.Fill(0.0f);
        ProcessContext context = ProcessorTest::MakeContext(nullptr, &mOutputs, kBlock);
        context.mMidiIn = &mMidi;
        Processor().RunBlock(context);
        EXPECT_EQ(Processor().HeldKeys(), steps[i].mHeld) << "step " << i;
        EXPECT_EQ(Processor().FirstNote(), steps[i].mFirst) << "step " << i;
    }
}

TEST_F(DustlineProcessorBlockLoopTest, AmplifierGainFollowsFilterTypeAndBypass)
{
    struct Case
    {
        uint32_t mType;
        float mBypass;
        float mGain; // 0: the amplifier module runs instead
    };
    const Case cases[] = {{0, 0.0f, 1.0f}, {0, 1.0f, 1.0f}, {2, 1.0f, 1.0f},
                          {1, 1.0f, 1.4125376f}, {1, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SetUp();
        SetFilter(c.mType, c.mBypass);
        Run({NoteOn(60)});
        for (uint32_t b = 0; b < 10; ++b)
            Run();
        ProbedProcessor& p = Processor();
        const uint32_t voice = p.GetActiveVoices().at(0);
        const float* filter = p.FilterOutput(voice, 0);
        const float* amplitude = p.AmpBuffer(voice);
        const float* out = p.VoiceOutput(voice, 0);
        ASSERT_GT(Peak(filter, kBlock), 0.0f) << "type " << c.mType;
        float largestError = 0.0f;
        for (uint32_t i = 0; i < kBlock; ++i)
            largestError = std::max(largestError, std::fabs(out[i] - filter[i] * amplitude[i] * c.mGain));
        if (c.mGain > 0.0f)
            EXPECT_LT(largestError, 1e-6f) << "type " << c.mType << " bypass " << c.mBypass;
        else
            EXPECT_GT(largestError, 1e-6f) << "the amplifier module shapes the voice";
    }
}

TEST_F(DustlineProcessorBlockLoopTest, BypassedTapeSumsTheVoicesAtUnity)
{
    Run({NoteOn(60), NoteOn(67)});
    for (uint32_t b = 0; b < 10; ++b)
        Run();
    ProbedProcessor& p = Processor();
    std::vector<uint32_t> voices = p.GetActiveVoices();
    ASSERT_EQ(voices.size(), 2u);
    voices.push_back(DustlineProcessor::kSharedCopy);
    for (uint32_t channel = 0; channel < 2; ++channel)
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            float sum = 0.0f;
            for (const uint32_t voice : voices)
                sum += p.KillerOutput(voice, channel)[i];
            EXPECT_FLOAT_EQ(p.VoiceMix(channel)[i], sum);
        }
    EXPECT_GT(Peak(p.VoiceMix(0), kBlock), 0.0f);
}

TEST_F(DustlineProcessorBlockLoopTest, ActiveTapePadsTheVoicesAndRaisesTheTapeOutput)
{
    ProbedProcessor& p = Processor();
    p.SetParameterMapped(kTapeProcessorBypass, 0.0f);
    Run({NoteOn(60)});
    // The bypass change fades the tape out before the new state applies.
    // The mode's impulse response loads in the background.
    ASSERT_TRUE(RunUntil(
        [&p] { return !p.IsTapeBypassed() && !p.IsTapeChangePending() && Peak(p.TapeOutput(0), kBlock) > 0.0f; }));

    for (const float staging : {0.0f, -12.0f, 6.0f})
    {
        p.SetParameterMapped(kConfTapeProcessorGainStagingOut, staging);
        Run();
        const uint32_t voice = p.GetActiveVoices().at(0);
        const float gain = 2.5118864f * std::pow(10.0f, staging / 20.0f);
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            // The voice enters the drive 22 dB down.
            for (uint32_t i = 0; i < kBlock; ++i)
                EXPECT_NEAR(p.KillerOutput(voice, channel)[i], p.VoiceOutput(voice, channel)[i] * 0.07943282f,
                            1e-6f);
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                float drive = 0.0f;
                for (const uint32_t copy : {voice, DustlineProcessor::kSharedCopy})
                    drive += p.DriveOutput(copy, channel)[i];
                EXPECT_FLOAT_EQ(p.TapeBus(channel)[i], drive);
                EXPECT_NEAR(p.VoiceMix(channel)[i], p.TapeOutput(channel)[i] * gain, 1e-6f) << staging;
            }
        }
        EXPECT_GT(Peak(p.TapeOutput(0), kBlock), 0.0f);
    }
}

TEST_F(DustlineProcessorBlockLoopTest, DisplayRecordTakesEightSnapshotsAndSendsAtTheLastBlock)
{
    ArmEditor();
    Drain();
    ProbedProcessor& p = Processor();
    ASSERT_EQ(p.FeedbackCounter(), 0u);

    // Destination 32 starts from "Vibrato_Amount": a new value before every block.
    const auto valueOf = [](uint32_t block) { return static_cast<float>(block) / 40.0f; };
    const ParameterPacket* display = nullptr;
    const ParameterPacket* floats = nullptr;
    for (uint32_t block = 0; block < 32; ++block)
    {
        p.SetParameter(kVibratoAmount, valueOf(block));
        Run();
        const Drained drained = Drain();
        for (const ParameterPacket& packet : drained.mPackets)
        {
            EXPECT_EQ(block, 31u) << "packets leave at the last block of the cycle";
            if (packet.mId == kFeedbackChunk)
            {
                display = &packet;
                EXPECT_EQ(packet.mSize, 1104u);
            }
            if (packet.mId == kFloatFeedbacks)
            {
                floats = &packet;
                EXPECT_EQ(packet.mSize, 156u);
            }
        }
        if (block == 31)
        {
            ASSERT_NE(display, nullptr);
            ASSERT_NE(floats, nullptr);
            const auto* bytes = static_cast<const uint8_t*>(display->mData);
            const uint32_t track = 3 + 32;
            for (uint32_t k = 0; k < 8; ++k)
                EXPECT_EQ(bytes[track * 8 + k], static_cast<uint8_t>(valueOf(4 * k) * 255.0f)) << "snapshot " << k;
            const auto* values = static_cast<const float*>(floats->mData);
            for (uint32_t i = 0; i < 39; ++i)
            {
                EXPECT_GE(values[i], 0.0f);
                EXPECT_LE(values[i], 1.0f);
            }
            display = floats = nullptr;
        }
    }
    EXPECT_EQ(p.FeedbackCounter(), 0u);
}

TEST_F(DustlineProcessorBlockLoopTest, FeedbackRecordsRotateOverThreeBuffers)
{
    ArmEditor();
    Drain();
    std::vector<const void*> displays;
    for (uint32_t block = 0; block < 4 * 32; ++block)
    {
        Run();
        for (const ParameterPacket& packet : Drain().mPackets)
            if (packet.mId == kFeedbackChunk)
                displays.push_back(packet.mData);
    }
    ASSERT_EQ(displays.size(), 4u);
    EXPECT_NE(displays[0], displays[1]);
    EXPECT_NE(displays[1], displays[2]);
    EXPECT_NE(displays[0], displays[2]);
    EXPECT_EQ(displays[0], displays[3]);
}

TEST_F(DustlineProcessorBlockLoopTest, DestAssignedIsSentWhenAnAssignmentChanges)
{
    ArmEditor();
    Drain();
    ProbedProcessor& p = Processor();
    // Velocity (source 2) to destination 32 at half amount.
    const uint32_t route = 32 * 13 + 2;
    p.SetParameter(route, 0.75f);
    const auto cycle = [&]() -> std::vector<uint8_t> {
        std::vector<uint8_t> assigned;
        for (uint32_t block = 0; block < 32; ++block)
        {
            Run();
            for (const ParameterPacket& packet : Drain().mPackets)
                if (packet.mId == kDestAssigned)
                {
                    EXPECT_EQ(packet.mSize, 134u);
                    const auto* bytes = static_cast<const uint8_t*>(packet.mData);
                    assigned.assign(bytes, bytes + packet.mSize);
                }
        }
        return assigned;
    };
    std::vector<uint8_t> expected(134, 0);
    expected[32] = 1;
    EXPECT_EQ(cycle(), expected);
    EXPECT_TRUE(cycle().empty()) << "unchanged assignments are not sent again";
    p.SetParameter(route, 0.5f);
    EXPECT_EQ(cycle(), std::vector<uint8_t>(134, 0));
}

TEST_F(DustlineProcessorBlockLoopTest, FeedbackStandsStillWithoutEditorWhileLoadingOrOffline)
{
    ProbedProcessor& p = Processor();
    struct Case
    {
        const char* mName;
        std::function<void()> mPrepare;
        uint32_t mOffline;
    };
    const Case cases[] = {
        {"editor closed",
         [&] {
             ArmEditor();
             p.SetParameter(kGuiVisibleId, 0.0f);
         },
         0},
        {"preset loading",
         [&] {
             ArmEditor();
             p.SetParameter(kPresetLoadingId, 1.0f);
         },
         0},
        {"offline", [&] { ArmEditor(); }, 1},
    };
    for (const Case& c : cases)
    {
        SetUp();
        c.mPrepare();
        Drain();
        for (uint32_t block = 0; block < 40; ++block)
        {
            Run({}, c.mOffline);
            for (const ParameterPacket& packet : Drain().mPackets)
                EXPECT_NE(packet.mId, kFeedbackChunk) << c.mName;
        }
        EXPECT_EQ(p.FeedbackCounter(), 0u) << c.mName;
        p.SetParameter(kPresetLoadingId, 0.0f);
    }
}

TEST_F(DustlineProcessorBlockLoopTest, WavetableAndNoiseTextureInstallAtALaterBlock)
{
    ArmEditor();
    Drain();
    ProbedProcessor& p = Processor();
    // Three frames of 2048 samples, and a stereo texture.
    const std::string wavetable = sHome->Path("table.wav").string();
    const std::string texture = sHome->Path("texture.wav").string();
    ASSERT_TRUE(ProcessorTest::WriteTone(wavetable, Sndfile::kFormatWav | Sndfile::kFormatPcm16, 1, 48000, 3 * 2048));
    ASSERT_TRUE(ProcessorTest::WriteTone(texture, Sndfile::kFormatWav | Sndfile::kFormatPcm16, 2, 48000, 9600));

    uint32_t length = static_cast<uint32_t>(wavetable.size());
    ASSERT_TRUE(p.SetParamData(kEngine1WTPath, wavetable.data(), length));
    length = static_cast<uint32_t>(texture.size());
    ASSERT_TRUE(p.SetParamData(kNoiseSamplePathTexture, texture.data(), length));
    // Nothing is installed between the blocks.
    EXPECT_EQ(p.GetEngine(0).GetCopy(0).GetVariant().GetWavetableOscillator().GetFrameCount(), 4u);
    const auto textureInstalled = [&p](uint32_t copy) {
        const dsp::SampleData* sample =
            p.GetNoiseEngine().GetCopy(copy).GetSampler().GetSlotSample(DustlineNoise::kLoopedSlot);
        return sample != nullptr && sample->GetFrameCount() == 9600 && sample->GetChannelCount() == 2;
    };
    EXPECT_FALSE(textureInstalled(0));

    bool reported = false;
    EXPECT_TRUE(RunUntil([&] {
        for (const ParameterChange& change : Drain().mChanges)
            if (change.mId == kIsNoiseStereo)
            {
                EXPECT_EQ(change.mValue, 1.0f);
                reported = true;
            }
        return reported && !p.GetWavetableLoader(0).IsBusy() &&
               p.GetEngine(0).GetCopy(15).GetVariant().GetWavetableOscillator().GetFrameCount() == 3;
    }));
    for (uint32_t v = 0; v < 16; ++v)
        EXPECT_TRUE(textureInstalled(v)) << "copy " << v;
    EXPECT_EQ(p.GetEngine(1).GetCopy(0).GetVariant().GetWavetableOscillator().GetFrameCount(), 4u);
}

TEST_F(DustlineProcessorBlockLoopTest, NoiseStereoReportWaitsForTheEndOfAPresetLoad)
{
    ArmEditor();
    ProbedProcessor& p = Processor();
    p.SetParameter(kPresetLoadingId, 1.0f);
    Drain();
    const std::string texture = sHome->Path("mono-texture.wav").string();
    ASSERT_TRUE(ProcessorTest::WriteTone(texture, Sndfile::kFormatWav | Sndfile::kFormatPcm16, 1, 48000, 4800));
    uint32_t length = static_cast<uint32_t>(texture.size());
    ASSERT_TRUE(p.SetParamData(kNoiseSamplePathTexture, texture.data(), length));
    ASSERT_TRUE(RunUntil([&p] {
        const dsp::SampleData* sample =
            p.GetNoiseEngine().GetCopy(0).GetSampler().GetSlotSample(DustlineNoise::kLoopedSlot);
        return sample != nullptr && sample->GetFrameCount() == 4800;
    }));
    for (uint32_t block = 0; block < 8; ++block)
    {
        Run();
        for (const ParameterChange& change : Drain().mChanges)
            EXPECT_NE(change.mId, kIsNoiseStereo);
    }

    p.SetParameter(kPresetLoadingId, 0.0f);
    Run();
    uint32_t reports = 0;
    for (const ParameterChange& change : Drain().mChanges)
        if (change.mId == kIsNoiseStereo)
        {
            EXPECT_EQ(change.mValue, 0.0f) << "a mono texture";
            ++reports;
        }
    EXPECT_EQ(reports, 1u);
    Run();
    for (const ParameterChange& change : Drain().mChanges)
        EXPECT_NE(change.mId, kIsNoiseStereo) << "reported once";
}

TEST_F(DustlineProcessorBlockLoopTest, SamplerPlayheadFollowsTheEditorVoice)
{
    ArmEditor();
    ProbedProcessor& p = Processor();
    const std::string tone = sHome->Path("zone.wav").string();
    ASSERT_TRUE(ProcessorTest::WriteTone(tone, Sndfile::kFormatWav | Sndfile::kFormatPcm16, 1, 48000, 48000));
    uint32_t length = static_cast<uint32_t>(tone.size());
    ASSERT_TRUE(p.SetParamData(kEngine1SamplePath1, tone.data(), length));
    ASSERT_TRUE(RunUntil([&p] {
        for (uint32_t v = 0; v < 16; ++v)
            if (p.GetEngine(0).GetCopy(v).GetVariant().GetSampler().GetSlotSample(0) == nullptr)
                return false;
        return true;
    }));
    p.SetParameterMapped(EngineId(0, kEngineTypeId), EngineVariant::kSamplerEngine);
    // Played at its own speed by note 60.
    p.SetParameterMapped(EngineId(0, DustlineOsc::kVariantId + EngineVariant::kOwnId + EngineVariant::kSlotRootNote),
                         60.0f);
    Run();
    Drain();

    const auto playheads = [&p](uint32_t first) {
        std::array<float, 5> values{};
        for (uint32_t i = 0; i < 5; ++i)
            values[i] = p.GetParameterNormalized(first + i);
        return values;
    };
    Run({NoteOn(60)});
    Render(40);
    const std::array<float, 5> early = playheads(kEngine1Slot1PlayheadPosition);
    Render(40);
    const std::array<float, 5> later = playheads(kEngine1Slot1PlayheadPosition);
    // The zone plays at its own speed from its start: played frames over its length.
    EXPECT_NEAR(early[0], 41.0f * kBlock / 48000.0f, 0.003f);
    EXPECT_NEAR(later[0], 81.0f * kBlock / 48000.0f, 0.003f);
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(later[i], 0.0f) << "slot " << i + 1;
    EXPECT_EQ(playheads(kEngine2Slot1PlayheadPosition), (std::array<float, 5>{})) << "a wavetable engine has no zone";

    Run({NoteOff(60)});
    Render(200);
    EXPECT_EQ(playheads(kEngine1Slot1PlayheadPosition)[0], 0.0f) << "no sounding voice";
}

TEST_F(DustlineProcessorBlockLoopTest, NoteSixtyNinePlaysAtTheTunedPitch)
{
    struct Case
    {
        float mBendNormalized; // with a bend range of 1 semitone
        float mTuneNormalized;
        double mHz;
    };
    const Case cases[] = {{0.5f, 0.5f, 440.0},
                          {0.75f, 0.5f, 440.0 * std::exp2(1.0 / 24.0)},
                          {0.5f, 0.0f, 400.0}}; // "Master Tune" at 10/11
    for (const Case& c : cases)
    {
        SetUp();
        ProbedProcessor& p = Processor();
        p.SetParameter(kPitchBendId, c.mBendNormalized);
        p.SetParameter(kMasterTune, c.mTuneNormalized);
        Run({NoteOn(69)});
        Render(100); // the bend ramps in 40 ms
        const uint32_t voice = p.GetActiveVoices().at(0);
        for (uint32_t e = 0; e < 2; ++e)
            EXPECT_NEAR(p.GetEngine(e).GetCopy(voice).GetParameterMapped(kEngineFreqId), c.mHz, 0.01) << e;
        EXPECT_NEAR(MeasureFrequency(Render(500)), c.mHz, 0.5);
    }
}

TEST_F(DustlineProcessorBlockLoopTest, BlocksWithNotesAndEditorFeedbackAllocateNothing)
{
    ArmEditor();
    ProbedProcessor& p = Processor();
    p.SetParameterMapped(kTapeProcessorBypass, 0.0f);
    for (uint32_t b = 0; b < 100; ++b)
        Run();
    Drain();
    ProcessorTest::AllocationCounter counter;
    Run({NoteOn(60), NoteOn(64), NoteOn(67)});
    for (uint32_t b = 0; b < 64; ++b)
    {
        Run(b % 16 == 0 ? std::initializer_list<Midi>{NoteOn(static_cast<uint8_t>(70 + b / 16))}
                        : std::initializer_list<Midi>{});
        int32_t count = 0;
        p.DrainParameterChanges(count);
        p.DrainDataPackets(count);
    }
    Run({NoteOff(60), NoteOff(64), NoteOff(67)});
    EXPECT_EQ(counter.Count(), 0u);
}
