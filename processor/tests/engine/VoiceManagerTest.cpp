#include "engine/VoiceTestHarness.h"
#include "support/LogCapture.h"
#include "tuning/MtsEspClientGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ProcessorTest::NoteOffAt;
using ProcessorTest::NoteOnAt;
using ProcessorTest::SustainAt;
using ProcessorTest::VoiceHarness;

namespace
{

constexpr uint32_t kBlock = 32;

uint32_t At(uint32_t block)
{
    return block * kBlock;
}

bool Contains(const std::vector<std::string>& journal, const std::string& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

// Index of entry in journal, or journal.size().
size_t IndexOf(const std::vector<std::string>& journal, const std::string& entry)
{
    return static_cast<size_t>(std::find(journal.begin(), journal.end(), entry) - journal.begin());
}

bool AnyLineContains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// Sixteen held notes 40..55, one per block from block 0.
std::vector<ProcessorTest::ScriptEvent> SixteenHeldNotes()
{
    std::vector<ProcessorTest::ScriptEvent> events;
    for (uint8_t i = 0; i < 16; ++i)
        events.push_back(NoteOnAt(At(i), static_cast<uint8_t>(40 + i)));
    return events;
}

} // namespace

TEST(VoiceManager, SixteenNotesTakeSixteenVoicesInRotation)
{
    VoiceHarness harness;
    harness.Schedule(SixteenHeldNotes());
    harness.RunBlocks(16);

    const std::vector<std::string> journal = harness.TakeJournal();
    ASSERT_EQ(16u, journal.size());
    for (uint32_t v = 0; v < 16; ++v)
        EXPECT_EQ("start " + std::to_string(v) + " " + std::to_string(40 + v), journal[v]);
    EXPECT_EQ(16u, harness.GetActiveVoiceCount());
}

TEST(VoiceManager, SeventeenthHeldNoteStealsTheOldestVoiceAndStartsThereAfterTheFade)
{
    VoiceHarness harness;
    harness.Schedule(SixteenHeldNotes());
    harness.Schedule({NoteOnAt(At(16), 72)});
    harness.RunBlocks(17);
    harness.TakeJournal();
    EXPECT_TRUE(harness.GetVoice(0).stolen);
    EXPECT_EQ(72, harness.GetQueuedNote(0).note.note);
    EXPECT_EQ(1, harness.GetQueuedNote(0).flag);

    // The fade takes 6 ms (288 samples, rounding may add one: 10 blocks); the
    // next block starts the note.
    harness.RunBlocks(9);
    EXPECT_TRUE(harness.TakeJournal().empty());
    harness.RunBlocks(1);
    EXPECT_EQ((std::vector<std::string>{"end 0", "start 0 72"}), harness.TakeJournal());
    EXPECT_EQ(72, harness.GetVoice(0).note.note);
    EXPECT_FALSE(harness.GetVoice(0).stolen);
}

TEST(VoiceManager, ReleasedVoicesAreStolenBeforeHeldOnesOldestFirst)
{
    VoiceHarness harness;
    harness.Schedule(SixteenHeldNotes());
    // Voice 5 is released first, voice 2 (older) second; both still sound.
    harness.Schedule({NoteOffAt(At(16), 45), NoteOffAt(At(16), 42), NoteOnAt(At(17), 80), NoteOnAt(At(17), 81),
                      NoteOnAt(At(17), 82)});
    harness.RunBlocks(18);

    const std::vector<std::string> journal = harness.TakeJournal();
    const size_t first = IndexOf(journal, "fade 2");
    const size_t second = IndexOf(journal, "fade 5");
    const size_t third = IndexOf(journal, "fade 0");
    ASSERT_LT(third, journal.size());
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(80, harness.GetQueuedNote(2).note.note);
    EXPECT_EQ(81, harness.GetQueuedNote(5).note.note);
    EXPECT_EQ(82, harness.GetQueuedNote(0).note.note);
}

TEST(VoiceManager, ReuseModeRestartsARepeatedNoteOnItsOwnVoice)
{
    VoiceHarness harness; // assign mode step 0: reuse
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(1), 62), NoteOnAt(At(2), 60)});
    harness.RunBlocks(3);
    EXPECT_EQ((std::vector<std::string>{"start 0 60", "start 1 62", "fade 0"}), harness.TakeJournal());
    harness.RunBlocks(10);
    EXPECT_EQ((std::vector<std::string>{"end 0", "start 0 60"}), harness.TakeJournal());

    // Once voice 1 has ended, note 62 goes back to it without moving the rotation.
    harness.Schedule({NoteOffAt(At(14), 62), NoteOnAt(At(30), 62), NoteOnAt(At(31), 64)});
    harness.RunThrough(At(29));
    EXPECT_EQ(0, harness.GetVoice(1).active);
    const uint32_t rotation = harness.GetNextVoice();
    harness.TakeJournal();
    harness.RunBlocks(1);
    EXPECT_EQ((std::vector<std::string>{"start 1 62"}), harness.TakeJournal());
    EXPECT_EQ(rotation, harness.GetNextVoice());
    harness.RunBlocks(1);
    EXPECT_EQ((std::vector<std::string>{"start 2 64"}), harness.TakeJournal());
}

TEST(VoiceManager, RotateModePlaysRepeatedNotesOnTheNextVoices)
{
    VoiceHarness harness;
    harness.SetAssignMode(1.0f);
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(1), 60), NoteOffAt(At(2), 60), NoteOffAt(At(2), 60),
                      NoteOnAt(At(10), 60)});
    harness.RunBlocks(11);
    const std::vector<std::string> journal = harness.TakeJournal();
    EXPECT_TRUE(Contains(journal, "start 0 60"));
    EXPECT_TRUE(Contains(journal, "start 1 60"));
    EXPECT_TRUE(Contains(journal, "start 2 60"));
    EXPECT_FALSE(Contains(journal, "fade 0"));
}

TEST(VoiceManager, MonoRetriggerFadesAndRestartsThenReturnsToTheHeldKey)
{
    VoiceHarness harness;
    harness.SetPlayMode(0);
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(2), 64), NoteOffAt(At(20), 64), NoteOffAt(At(40), 60)});
    harness.RunThrough(At(2));
    EXPECT_EQ((std::vector<std::string>{"start 0 60", "fade 0"}), harness.TakeJournal());
    harness.RunThrough(At(19));
    EXPECT_EQ((std::vector<std::string>{"end 0", "start 0 64"}), harness.TakeJournal());
    harness.RunThrough(At(39));
    EXPECT_EQ((std::vector<std::string>{"fade 0", "end 0", "start 0 60"}), harness.TakeJournal());
    harness.RunThrough(At(40));
    EXPECT_EQ((std::vector<std::string>{"release 0"}), harness.TakeJournal());
}

TEST(VoiceManager, MonoLegatoMovesTheVoiceWithoutRestart)
{
    VoiceHarness harness;
    harness.SetPlayMode(1);
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(2), 64), NoteOffAt(At(4), 64), NoteOffAt(At(6), 60)});
    harness.RunBlocks(8);
    EXPECT_EQ((std::vector<std::string>{"start 0 60", "start 0 64 legato", "start 0 60 legato", "release 0"}),
              harness.TakeJournal());
}

TEST(VoiceManager, SustainHoldsReleasedKeysAndKeepsOneVoiceForAKeyStillDown)
{
    VoiceHarness harness;
    harness.SetAssignMode(1.0f);
    harness.Schedule({SustainAt(At(0), true), NoteOnAt(At(1), 60), NoteOnAt(At(1), 62), NoteOffAt(At(2), 60),
                      NoteOffAt(At(3), 62), NoteOnAt(At(4), 62), SustainAt(At(6), false)});
    harness.RunThrough(At(5));
    EXPECT_EQ((std::vector<std::string>{"start 0 60", "start 1 62", "start 2 62"}), harness.TakeJournal());
    harness.RunThrough(At(6));
    EXPECT_EQ((std::vector<std::string>{"release 0", "release 1"}), harness.TakeJournal());
    EXPECT_FALSE(harness.GetVoice(2).released);
    ASSERT_EQ(1u, harness.GetHeldNoteCount());
    EXPECT_EQ(62, harness.GetHeldNote(0).note);
}

TEST(VoiceManager, NoteOffOfAQueuedNoteCancelsItsStart)
{
    VoiceHarness harness;
    harness.SetPlayMode(2); // four voices
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(1), 62), NoteOnAt(At(2), 64), NoteOnAt(At(3), 65),
                      NoteOnAt(At(4), 67), NoteOffAt(At(5), 67)});
    harness.RunBlocks(6);
    EXPECT_TRUE(harness.GetVoice(0).stolen);
    EXPECT_EQ(0, harness.GetQueuedNote(0).flag);
    harness.TakeJournal();
    harness.RunBlocks(12);
    EXPECT_EQ((std::vector<std::string>{"end 0"}), harness.TakeJournal());
    EXPECT_EQ(0, harness.GetVoice(0).active);
}

TEST(VoiceManager, SmallerPolyphonyFadesTheVoicesBeyondIt)
{
    VoiceHarness harness;
    std::vector<ProcessorTest::ScriptEvent> notes = SixteenHeldNotes();
    notes.resize(8);
    harness.Schedule(notes);
    harness.RunBlocks(8);
    harness.TakeJournal();
    harness.SetPlayMode(2);
    EXPECT_EQ((std::vector<std::string>{"fade 4", "fade 5", "fade 6", "fade 7"}), harness.TakeJournal());
    EXPECT_EQ(0u, harness.GetNextVoice());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), harness.GetVoiceList());
    harness.RunBlocks(11);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), harness.ActiveVoices());
}

TEST(VoiceManager, ResetFreesTheVoicesButKeepsTheKeys)
{
    VoiceHarness harness;
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(0), 64)});
    harness.RunBlocks(1);
    harness.Reset();
    EXPECT_TRUE(harness.ActiveVoices().empty());
    EXPECT_EQ(0, harness.GetVoice(0).active);
    EXPECT_EQ(255, harness.GetVoice(0).lastNote);
    EXPECT_EQ(2u, harness.GetHeldNoteCount());
    EXPECT_EQ(1, harness.KeyDownCount(60));
}

TEST(VoiceManager, OutOfRangeNotesAndOtherEventsAreRefused)
{
    ProcessorTest::LogCapture log;
    VoiceHarness harness;
    harness.RunBlocks(1);
    harness.HandleNoteEvent(0x90, 200, 100);
    harness.HandleNoteEvent(0x90, 60, 200);
    harness.HandleNoteEvent(0x80, 255, 0);
    harness.HandleNoteEvent(0xA0, 60, 100);
    harness.HandleNoteEvent(0xF0, 60, 100);
    harness.NoteOn({200, 100, 0, 0});
    harness.NoteOff({128, 0, 0, 0});
    harness.StealVoice(16);
    harness.BeginVoice(40, {60, 100, 0, 0}, false);
    harness.ReleaseVoice(99);
    EXPECT_TRUE(harness.TakeJournal().empty());
    EXPECT_EQ(0u, harness.GetHeldNoteCount());
    EXPECT_TRUE(AnyLineContains(log.Texts(), "refused"));
}

// --- Faults mended: probation leak, queued notes, deferred overflow ---

namespace
{

// Limiter timing for a 48 kHz, 32-sample block: one nanosecond is 1.5e-4 %.
constexpr double kPercentPerNanosecond = 48000.0 * 1e-9 / 32.0 * 100.0;

int64_t Nanoseconds(double percent)
{
    return static_cast<int64_t>(percent / kPercentPerNanosecond + 0.5);
}

// Starts voice 0 in a first block with the given start and per-voice costs,
// so that the limiter knows them from then on.
void LearnCosts(VoiceHarness& harness, float allowedLoad, double startPercent, double voicePercent)
{
    harness.GetCpuLimiter().SetAllowedLoad(allowedLoad);
    ProcessorTest::FixedClock& clock = harness.Clock();
    clock.mElapsed[2] = Nanoseconds(startPercent);
    clock.mElapsed[1] = Nanoseconds(voicePercent);
    clock.mElapsed[0] = clock.mElapsed[1] + clock.mElapsed[2];
    harness.Schedule({NoteOnAt(At(0), 48)});
    harness.RunBlocks(1);
    // Later blocks start no voice: the full block is the voices' time.
    clock.mElapsed[0] = clock.mElapsed[1];
}

} // namespace

TEST(VoiceManagerFaults, ProbationVoiceWhoseKeyIsReleasedIsFreed)
{
    VoiceHarness harness;
    LearnCosts(harness, 45.0f, 20.0, 15.0);
    // One voice sounds: 15 + 15 + 20 >= 45, but 15 + 15 < 45 and 15 + 20 < 45.
    harness.Schedule({NoteOnAt(At(1), 60), NoteOffAt(At(1), 60)});
    harness.RunBlocks(1);
    EXPECT_EQ((std::vector<uint32_t>{1}), harness.GetProbationVoices());
    EXPECT_EQ(1, harness.GetVoice(1).active);
    EXPECT_EQ(1, harness.GetVoice(1).released);

    harness.RunBlocks(1);
    EXPECT_TRUE(harness.GetProbationVoices().empty());
    harness.RunBlocks(VoiceHarness::kReleaseBlocks + 1);
    EXPECT_EQ(0, harness.GetVoice(1).active);
    EXPECT_EQ((std::vector<uint32_t>{0}), harness.ActiveVoices());
    EXPECT_TRUE(Contains(harness.TakeJournal(), "end 1"));
}

TEST(VoiceManagerFaults, ProbationVoiceWhoseKeyIsHeldJoinsTheRenderedVoices)
{
    VoiceHarness harness;
    LearnCosts(harness, 45.0f, 20.0, 15.0);
    harness.Schedule({NoteOnAt(At(1), 60)});
    harness.RunBlocks(1);
    EXPECT_EQ((std::vector<uint32_t>{0}), harness.ActiveVoices());
    harness.RunBlocks(1);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), harness.ActiveVoices());
    EXPECT_EQ(0, harness.GetVoice(1).released);
}

TEST(VoiceManagerFaults, ReplacedQueuedNoteIsLogged)
{
    ProcessorTest::LogCapture log;
    VoiceHarness harness;
    harness.SetPlayMode(2);
    harness.Schedule({NoteOnAt(At(0), 60), NoteOnAt(At(0), 62), NoteOnAt(At(0), 64), NoteOnAt(At(0), 65),
                      NoteOnAt(At(1), 70), NoteOnAt(At(1), 71), NoteOnAt(At(1), 72), NoteOnAt(At(1), 74),
                      NoteOnAt(At(1), 76)});
    harness.RunBlocks(2);
    // Every voice is fading with a note queued: the last note lands on voice 0.
    EXPECT_EQ(76, harness.GetQueuedNote(0).note.note);
    EXPECT_TRUE(AnyLineContains(log.Texts(), "voice 0 drops its queued note 70 for note 76"));
}

TEST(VoiceManagerFaults, QueuedNoteOnAnIdleVoiceStillStarts)
{
    VoiceHarness harness;
    harness.Schedule({NoteOnAt(At(0), 60)});
    harness.RunBlocks(1);
    harness.Reset(); // voices free, key 60 still down
    harness.TakeJournal();
    harness.StealAndStart({60, 90, 0, 0});
    EXPECT_EQ((std::vector<uint32_t>{0}), harness.ActiveVoices());
    harness.RunBlocks(11);
    EXPECT_EQ((std::vector<std::string>{"fade 0", "end 0", "start 0 60"}), harness.TakeJournal());
}

TEST(VoiceManagerFaults, NotesBeyondTheDeferredQueueAreRefusedWithALogLine)
{
    ProcessorTest::LogCapture log;
    VoiceHarness harness;
    // A voice start costs 20 % of the allowed 30 %: after one start in a block
    // every further note of the block is postponed.
    LearnCosts(harness, 30.0f, 20.0, 1e-4);
    std::vector<ProcessorTest::ScriptEvent> events;
    for (uint8_t i = 0; i < 18; ++i)
        events.push_back(NoteOnAt(At(1), static_cast<uint8_t>(60 + i)));
    harness.Schedule(events);
    harness.RunBlocks(1);
    EXPECT_EQ(16u, harness.GetDeferredNotes().size());
    EXPECT_TRUE(AnyLineContains(log.Texts(), "deferred notes full, note 77 refused"));

    // Held deferred notes start in later blocks, one start per block; the last
    // two find no free voice and take over the oldest ones. The refused note
    // never starts.
    harness.RunBlocks(30);
    EXPECT_TRUE(harness.GetDeferredNotes().empty());
    const std::vector<std::string> journal = harness.TakeJournal();
    for (uint32_t note = 61; note <= 76; ++note)
        EXPECT_EQ(1, std::count_if(journal.begin(), journal.end(),
                                   [&](const std::string& entry) {
                                       return entry.rfind("start ", 0) == 0 &&
                                              entry.substr(entry.rfind(' ') + 1) == std::to_string(note);
                                   }))
            << note;
    EXPECT_FALSE(AnyLineContains(journal, " 77"));
    EXPECT_EQ(16u, harness.GetActiveVoiceCount());
}

// --- Microtuning filter ---

namespace
{

class TuningStandIn
{
public:
    TuningStandIn()
    {
        if (const char* old = std::getenv("MTS_ESP_LIBRARY"))
            mOld = old;
        setenv("MTS_ESP_LIBRARY", MTS_STAND_IN_LIBRARY, 1);
        mHandle = dlopen(MTS_STAND_IN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (mHandle == nullptr)
            return;
        reinterpret_cast<void (*)()>(dlsym(mHandle, "MtsStandIn_Reset"))();
        reinterpret_cast<void (*)(bool)>(dlsym(mHandle, "MtsStandIn_SetMaster"))(true);
        mSetFiltered = reinterpret_cast<void (*)(int, int, bool)>(dlsym(mHandle, "MtsStandIn_SetFiltered"));
        mSetFrequency = reinterpret_cast<void (*)(int, int, double)>(dlsym(mHandle, "MtsStandIn_SetFrequency"));
        mClient = Orvanta::tuning::RegisterMtsEspClient(new Orvanta::tuning::MtsEspClient);
    }
    ~TuningStandIn()
    {
        Orvanta::tuning::DeregisterMtsEspClient(mClient);
        Orvanta::tuning::ReleaseMtsEspClientGlobals();
        if (mHandle)
            dlclose(mHandle);
        if (mOld)
            setenv("MTS_ESP_LIBRARY", mOld->c_str(), 1);
        else
            unsetenv("MTS_ESP_LIBRARY");
    }

    void* mHandle = nullptr;
    void (*mSetFiltered)(int, int, bool) = nullptr;
    void (*mSetFrequency)(int, int, double) = nullptr;
    Orvanta::tuning::MtsEspClient* mClient = nullptr;
    std::optional<std::string> mOld;
};

} // namespace

TEST(VoiceManager, NoteFilteredByTheTuningMasterLeavesNoTrace)
{
    TuningStandIn tuning;
    ASSERT_NE(nullptr, tuning.mHandle);
    tuning.mSetFiltered(-1, 61, true);
    VoiceHarness harness;
    harness.mTuningClient = tuning.mClient;
    harness.Schedule({NoteOnAt(At(0), 61), NoteOnAt(At(0), 62), NoteOffAt(At(1), 61)});
    harness.RunBlocks(2);
    EXPECT_EQ((std::vector<std::string>{"start 0 62"}), harness.TakeJournal());
    EXPECT_EQ(0, harness.KeyDownCount(61));
    ASSERT_EQ(1u, harness.GetHeldNoteCount());
    EXPECT_EQ(62, harness.GetHeldNote(0).note);
}

TEST(VoiceManager, GlideTargetFollowsTheTuningMaster)
{
    TuningStandIn tuning;
    ASSERT_NE(nullptr, tuning.mHandle);
    // Note 69 tuned a quarter tone up.
    tuning.mSetFrequency(-1, 69, 440.0 * std::pow(2.0, 0.5 / 12.0));
    VoiceHarness harness;
    harness.mTuningClient = tuning.mClient;
    harness.Schedule({NoteOnAt(At(0), 69)});
    harness.RunBlocks(1);
    EXPECT_NEAR(69.5f, harness.Glide().GlideOutput(0), 1e-4f);
}
