#pragma once
// Reader of Standard MIDI Files (formats 0 and 1): the channel messages of
// every track merged into one list in time order, with the tempo map applied.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvanta::RenderHost
{

// A file that cannot be read as a Standard MIDI File.
class MidiFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One channel message at its time from the start of the file. A note-on with
// velocity 0 is delivered as a note-off.
struct TimedMidiMessage
{
    double mSeconds = 0.0;
    uint8_t mStatus = 0;
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;

    bool operator==(const TimedMidiMessage&) const = default;
};

struct MidiSequence
{
    std::vector<TimedMidiMessage> mMessages; // in time order; ties keep track order, then file order
    double mEndSeconds = 0.0;                // the latest event or end of track
};

// Throws MidiFileError with the reason.
MidiSequence ParseMidiFile(std::span<const uint8_t> bytes);
MidiSequence ReadMidiFile(const std::filesystem::path& path);

} // namespace Orvanta::RenderHost
