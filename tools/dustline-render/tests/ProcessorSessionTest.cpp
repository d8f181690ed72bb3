#include "BuiltInPatch.h"
#include "FakeProcessor.h"
#include "HostError.h"
#include "ProcessorSession.h"
#include "RenderJob.h"
#include "ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <sstream>

using Orvanta::Processor::MIDIPacket;
using Orvanta::Processor::ParameterChange;
using Orvanta::RenderHost::HostError;
using Orvanta::RenderHost::ProcessorSession;
using Orvanta::RenderHost::ScopedFlushDenormals;
using Orvanta::RenderHost::TimedMidiMessage;
using RenderHostTest::CallLog;
using RenderHostTest::FakeProcessor;
using RenderHostTest::FakeSettings;
using Strings = std::vector<std::string>;

namespace
{

class RenderHostSession : public ::testing::Test
{
protected:
    std::unique_ptr<ProcessorSession> Open(FakeSettings settings = {})
    {
        return std::make_unique<ProcessorSession>(new FakeProcessor(mLog, std::move(settings)), mWarnings);
    }

    CallLog mLog;
    std::ostringstream mWarnings;
};

} // namespace

TEST_F(RenderHostSession, EachBlockFollowsTheCallingSequenceWithDenormalsFlushed)
{
    auto session = Open();
    session->SetUp(48000.0f);
    const ParameterChange changes[] = {{105, 0, 0.25f}, {101, 0, 1.0f}};
    const MIDIPacket midi[] = {{0x90, 69, 100, 0, 7, 3, 0}};
    session->ProcessBlock(changes, midi, 48);
    session->EndHostBlock();

    EXPECT_EQ((Strings{"Clear", "Set 105 0.2500", "Set 101 1.0000", "EndChanges", "Midi 90 69 100 at 7 length 3",
                       "Process 48 flushing offline 0", "PopChanges", "PopPackets", "PopMidi", "IsLoading"}),
              mLog.From("Clear"));
    EXPECT_FALSE(ScopedFlushDenormals::IsFlushing()) << "the mode is restored after the block";
}

TEST_F(RenderHostSession, SetUpWritesTheBlockSizeBackBeforeSettingUp)
{
    auto session = Open();
    session->SetOffline(true);
    session->SetUp(96000.0f);
    EXPECT_EQ(96u, session->GetBlockSize());
    EXPECT_EQ(96u, mLog.mBlockSizeAtSetUp);
    EXPECT_EQ("SetUp 96000", mLog.mCalls.back());

    session->ProcessBlock({}, {}, 96);
    EXPECT_EQ("Process 96 flushing offline 1", mLog.From("Process").front());
}

TEST_F(RenderHostSession, BlockSizesOutsideOneTo4096AreRefused)
{
    auto session = Open();
    EXPECT_THROW(session->SetUp(500.0f), HostError);     // block size 0
    EXPECT_THROW(session->SetUp(4097000.0f), HostError); // block size 4097
    EXPECT_NO_THROW(session->SetUp(4096000.0f));
}

TEST_F(RenderHostSession, ParametersAreFoundByNameWithTheirIds)
{
    auto session = Open();
    EXPECT_EQ(11u, session->GetParameterCount());
    EXPECT_EQ(100u, session->FindParameter("Master Tune"));
    EXPECT_EQ(105u, session->FindParameter("Cutoff"));
    EXPECT_FALSE(session->FindParameter("cutoff"));
}

TEST_F(RenderHostSession, ProcessorsThatCannotBeDrivenAreRefusedAndDestroyed)
{
    FakeSettings duplicate;
    duplicate.mNames = {"A", "B", "A"};
    FakeSettings old;
    old.mLevel = 7;
    FakeSettings empty;
    empty.mNames.clear();
    for (const auto& [settings, reason] : {std::pair{duplicate, "parameters 100 and 102 share the name \"A\""},
                                           std::pair{old, "interface level 7"},
                                           std::pair{empty, "no parameters"}})
    {
        mLog.mCalls.clear();
        try
        {
            Open(settings);
            ADD_FAILURE() << reason;
        }
        catch (const HostError& error)
        {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(reason)) << error.what();
        }
        EXPECT_EQ((Strings{"Terminate", "Destroy"}), mLog.From("Terminate"));
    }
}

TEST_F(RenderHostSession, TheSessionEndsWithTerminateThenDestruction)
{
    Open().reset();
    EXPECT_EQ((Strings{"Terminate", "Destroy"}), mLog.From("Terminate"));
}

TEST_F(RenderHostSession, WarningsOfTheProcessorReachTheStream)
{
    auto session = Open();
    ASSERT_NE(nullptr, mLog.mHandler);
    mLog.mHandler->Log("Param name too long", 2);
    EXPECT_EQ("warning: Param name too long\n", mWarnings.str());
}

TEST_F(RenderHostSession, WaitingForLoadsInstallsThemUntilNoneIsPending)
{
    FakeSettings loading;
    loading.mLoadingPolls = 2;
    auto session = Open(loading);
    EXPECT_TRUE(session->WaitForLoads(std::chrono::seconds(10)));
    EXPECT_EQ((Strings{"IsLoading", "ApplyLoads", "IsLoading", "ApplyLoads", "IsLoading"}), mLog.From("IsLoading"));

    FakeSettings stuck;
    stuck.mLoadingPolls = FakeSettings::kAlwaysLoading;
    auto stuckSession = Open(stuck);
    EXPECT_FALSE(stuckSession->WaitForLoads(std::chrono::milliseconds(20)));
}

TEST_F(RenderHostSession, MessagesLandAtTheStartOfTheBlockThatHoldsThem)
{
    auto session = Open();
    session->SetUp(48000.0f);
    const ParameterChange arming[] = {{101, 0, 1.0f}};
    const std::vector<TimedMidiMessage> messages = {
        {0.0, 0x90, 60, 100},
        {47.0 / 48000.0, 0x90, 62, 100},  // last sample of block 0
        {48.0 / 48000.0, 0x80, 60, 0},    // first sample of block 1
        {100.0 / 48000.0, 0x80, 62, 0},   // block 2
        {129.4 / 48000.0, 0xB0, 64, 127}, // rounds to sample 129, in the last block
    };
    const auto signal = Orvanta::RenderHost::RenderTimeline(*session, arming, messages, 130);

    const Strings expected = {"Clear", "Set 101 1.0000", "EndChanges", "Midi 90 60 100 at 0 length 3",
                              "Midi 90 62 100 at 47 length 3", "Process 48 flushing offline 0", "PopChanges",
                              "PopPackets", "PopMidi", "IsLoading",
                              "Clear", "EndChanges", "Midi 80 60 0 at 0 length 3", "Process 48 flushing offline 0",
                              "PopChanges", "PopPackets", "PopMidi", "IsLoading",
                              "Clear", "EndChanges", "Midi 80 62 0 at 4 length 3", "Midi B0 64 127 at 33 length 3",
                              "Process 48 flushing offline 0", "PopChanges", "PopPackets", "PopMidi", "IsLoading"};
    EXPECT_EQ(expected, mLog.From("Clear"));

    // Whole blocks are rendered; the signal is cut to the frames asked for.
    ASSERT_EQ(130u, signal.mLeft.size());
    ASSERT_EQ(130u, signal.mRight.size());
    for (size_t i = 0; i < 130; ++i)
    {
        EXPECT_EQ(static_cast<float>(i), signal.mLeft[i]) << i;
        EXPECT_EQ(-static_cast<float>(i), signal.mRight[i]) << i;
    }
}

TEST_F(RenderHostSession, ArmingSetsCentresEnginesAndSettingsInsideAPresetLoad)
{
    auto session = Open();
    const auto changes =
        Orvanta::RenderHost::ArmingChanges(*session, "sampler", {{"Cutoff", 0.75f}, {"Master Tune", 0.1f}});
    std::vector<std::pair<uint32_t, float>> pairs;
    for (const ParameterChange& change : changes)
        pairs.emplace_back(change.mId, change.mValue);
    // "PresetLoading" on, the two centres, both engine types (the sampler is
    // the middle of three steps), the patch, the settings, "PresetLoading" off.
    std::vector<std::pair<uint32_t, float>> expected = {
        {101, 1.0f}, {100, 0.5f}, {102, 0.5f}, {103, 0.5f}, {104, 0.5f}};
    for (const auto& setting : Orvanta::RenderHost::BuiltInPatch())
        expected.emplace_back(session->FindParameter(setting.mName).value(), setting.mValue);
    expected.insert(expected.end(), {{105, 0.75f}, {100, 0.1f}, {101, 0.0f}});
    EXPECT_EQ(expected, pairs);

    // Each engine type selects its step of the three-valued type parameter.
    for (const auto& [engine, value] : {std::pair{"sfz", 1.0f / 6.0f}, std::pair{"wavetable", 5.0f / 6.0f}})
    {
        const auto typed = Orvanta::RenderHost::ArmingChanges(*session, engine, {});
        EXPECT_FLOAT_EQ(value, typed[3].mValue) << engine;
        EXPECT_FLOAT_EQ(value, typed[4].mValue) << engine;
    }

    try
    {
        Orvanta::RenderHost::ArmingChanges(*session, "sfz", {{"No Such Knob", 0.5f}});
        ADD_FAILURE() << "an unknown name was accepted";
    }
    catch (const HostError& error)
    {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("unknown parameter \"No Such Knob\""));
    }
}
