#include "MidiBytes.h"
#include "MidiFile.h"

#include <gtest/gtest.h>

#include <string>

using Orvanta::RenderHost::MidiFileError;
using Orvanta::RenderHost::MidiSequence;
using Orvanta::RenderHost::ParseMidiFile;
using Orvanta::RenderHost::ReadMidiFile;
using Orvanta::RenderHost::TimedMidiMessage;
using RenderHostTest::MidiFileBytes;
using RenderHostTest::TrackBytes;

namespace
{

void ExpectMessages(const MidiSequence& sequence, const std::vector<TimedMidiMessage>& expected)
{
    ASSERT_EQ(expected.size(), sequence.mMessages.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].mSeconds, sequence.mMessages[i].mSeconds, 1e-9) << i;
        EXPECT_EQ(expected[i].mStatus, sequence.mMessages[i].mStatus) << i;
        EXPECT_EQ(expected[i].mData1, sequence.mMessages[i].mData1) << i;
        EXPECT_EQ(expected[i].mData2, sequence.mMessages[i].mData2) << i;
    }
}

} // namespace

TEST(RenderHostMidiFile, RunningStatusContinuesAndZeroVelocityNoteOnBecomesNoteOff)
{
    TrackBytes track;
    track.Event(0, {0x91, 60, 100})
        .Event(480, {60, 0})  // running note-on, velocity 0
        .Event(0, {64, 90})   // running note-on
        .Event(240, {0xD1, 40}) // channel pressure: one data byte
        .Event(0, {50})
        .Event(240, {0x81, 64, 10})
        .End(480);
    const MidiSequence sequence = ParseMidiFile(MidiFileBytes(0, 480, {track}));
    ExpectMessages(sequence, {{0.0, 0x91, 60, 100},
                              {0.5, 0x81, 60, 0},
                              {0.5, 0x91, 64, 90},
                              {0.75, 0xD1, 40, 0},
                              {0.75, 0xD1, 50, 0},
                              {1.0, 0x81, 64, 10}});
    EXPECT_DOUBLE_EQ(1.5, sequence.mEndSeconds);
}

TEST(RenderHostMidiFile, TempoChangeAppliesFromItsTickOn)
{
    // 96 ticks a quarter: 0.5 s at the default tempo, then quarters of 0.25 s.
    TrackBytes track;
    track.Event(96, {0x90, 69, 100}).Tempo(0, 250000).Event(96, {0x80, 69, 0}).Event(96, {0x90, 70, 1}).End();
    const MidiSequence sequence = ParseMidiFile(MidiFileBytes(0, 96, {track}));
    ExpectMessages(sequence, {{0.5, 0x90, 69, 100}, {0.75, 0x80, 69, 0}, {1.0, 0x90, 70, 1}});
    EXPECT_DOUBLE_EQ(1.0, sequence.mEndSeconds);
}

TEST(RenderHostMidiFile, FormatOneMergesTracksInTimeUnderTheFirstTracksTempoMap)
{
    TrackBytes tempo;
    tempo.Tempo(0, 500000).Tempo(480, 1000000).End();
    TrackBytes first;
    first.Event(0, {0x90, 60, 100}).Event(480, {0x90, 62, 100}).Event(480, {0x80, 60, 0}).End();
    TrackBytes second;
    second.Event(240, {0x92, 48, 80}).Event(240, {0x82, 48, 0}).End(960);
    const MidiSequence sequence = ParseMidiFile(MidiFileBytes(1, 480, {tempo, first, second}));
    // Tick 480 is 0.5 s; after it a quarter lasts 1 s. Simultaneous messages keep track order.
    ExpectMessages(sequence, {{0.0, 0x90, 60, 100},
                              {0.25, 0x92, 48, 80},
                              {0.5, 0x90, 62, 100},
                              {0.5, 0x82, 48, 0},
                              {1.5, 0x80, 60, 0}});
    EXPECT_DOUBLE_EQ(2.5, sequence.mEndSeconds);
}

TEST(RenderHostMidiFile, SysExAndMetaEventsAreSkippedAndEndRunningStatus)
{
    TrackBytes track;
    track.Event(0, {0x90, 60, 100})
        .Event(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7})
        .Event(0, {0xFF, 0x01, 0x02, 'h', 'i'})
        .Event(10, {0x80, 60, 0})
        .End();
    const MidiSequence sequence = ParseMidiFile(MidiFileBytes(0, 10, {track}));
    ExpectMessages(sequence, {{0.0, 0x90, 60, 100}, {0.5, 0x80, 60, 0}});

    TrackBytes broken;
    broken.Event(0, {0x90, 60, 100}).Event(0, {0xFF, 0x01, 0x00}).Event(0, {61, 100}).End();
    EXPECT_THROW(ParseMidiFile(MidiFileBytes(0, 10, {broken})), MidiFileError);
}

TEST(RenderHostMidiFile, SmpteDivisionCountsTicksPerFrame)
{
    TrackBytes track;
    track.Event(500, {0x90, 60, 100}).End();
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    const auto division = static_cast<uint16_t>((static_cast<uint8_t>(-25) << 8) | 40);
    ExpectMessages(ParseMidiFile(MidiFileBytes(0, division, {track})), {{0.5, 0x90, 60, 100}});
}

TEST(RenderHostMidiFile, ChunksOfOtherKindsAreSkipped)
{
    TrackBytes track;
    track.Event(0, {0x90, 60, 100}).End();
    std::vector<uint8_t> bytes = MidiFileBytes(0, 96, {track});
    const std::vector<uint8_t> alien{'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xAA, 0xBB};
    bytes.insert(bytes.begin() + 14, alien.begin(), alien.end());
    ExpectMessages(ParseMidiFile(bytes), {{0.0, 0x90, 60, 100}});
}

struct BrokenFile
{
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
};

std::vector<uint8_t> WithoutLast(std::vector<uint8_t> bytes, size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

std::vector<uint8_t> OneNoteFile(uint16_t format = 0, uint16_t division = 96)
{
    TrackBytes track;
    track.Event(0, {0x90, 60, 100}).End();
    return MidiFileBytes(format, division, {track});
}

std::vector<uint8_t> TrackFile(std::initializer_list<uint8_t> events)
{
    TrackBytes track;
    track.Event(0, events);
    return MidiFileBytes(0, 96, {track});
}

std::vector<uint8_t> WithTrackCount(std::vector<uint8_t> bytes, uint8_t count)
{
    bytes[11] = count;
    return bytes;
}

std::vector<uint8_t> RawTrackFile(std::initializer_list<uint8_t> bytes)
{
    TrackBytes track;
    track.Raw(bytes);
    return MidiFileBytes(0, 96, {track});
}

TEST(RenderHostMidiFile, BrokenFilesAreRefusedWithTheReason)
{
    const std::vector<BrokenFile> cases = {
        {"empty", {}, "no MThd"},
        {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd"},
        {"truncated header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "truncated"},
        {"truncated track chunk", WithoutLast(OneNoteFile(), 3), "truncated"},
        {"truncated event", TrackFile({0x90, 60}), "truncated track"},
        {"missing track", WithTrackCount(OneNoteFile(), 2), "2 tracks declared, 1 found"},
        {"format 2", OneNoteFile(2), "format 2"},
        {"zero division", OneNoteFile(0, 0), "division"},
        {"data byte first", TrackFile({60, 100}), "without a status"},
        {"status inside a message", TrackFile({0x90, 60, 0x80}), "status byte"},
        {"long delta", RawTrackFile({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), "longer than four bytes"},
        {"tempo of three bytes missing", TrackFile({0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo"},
        {"system message", TrackFile({0xF3, 0x01}), "system message"},
    };
    for (const BrokenFile& broken : cases)
    {
        try
        {
            ParseMidiFile(broken.bytes);
            ADD_FAILURE() << broken.name << " was accepted";
        }
        catch (const MidiFileError& error)
        {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(broken.reason))
                << broken.name << ": " << error.what();
        }
    }
}

TEST(RenderHostMidiFile, ReadingNamesTheFileInItsErrors)
{
    RenderHostTest::ScratchFolder folder;
    const auto missing = folder.Path() / "missing.mid";
    EXPECT_THROW(ReadMidiFile(missing), MidiFileError);

    const auto broken = folder.Path() / "broken.mid";
    RenderHostTest::WriteBytes(broken, WithoutLast(OneNoteFile(), 3));
    try
    {
        ReadMidiFile(broken);
        ADD_FAILURE() << "a truncated file was read";
    }
    catch (const MidiFileError& error)
    {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("broken.mid: truncated"));
    }

    const auto good = folder.Path() / "good.mid";
    RenderHostTest::WriteBytes(good, OneNoteFile());
    EXPECT_EQ(1u, ReadMidiFile(good).mMessages.size());
}
