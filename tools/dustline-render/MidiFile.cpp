#include "MidiFile.h"

#include <algorithm>
#include <fstream>

namespace Orvanta::RenderHost
{

namespace
{

constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000;
constexpr uintmax_t kLargestFile = 64u * 1024u * 1024u;

struct TempoChange
{
    uint64_t mTick;
    uint32_t mMicrosecondsPerQuarter;
};

struct TickedMessage
{
    uint64_t mTick;
    uint8_t mStatus;
    uint8_t mData1;
    uint8_t mData2;
};

// Reads big-endian numbers and variable-length quantities from one span,
// throwing on every read past its end.
class ByteReader
{
public:
    ByteReader(std::span<const uint8_t> bytes, const char* what)
        : mBytes(bytes)
        , mWhat(what)
    {
    }

    bool AtEnd() const { return mPosition >= mBytes.size(); }
    size_t Position() const { return mPosition; }

    uint8_t Byte()
    {
        Need(1);
        return mBytes[mPosition++];
    }

    uint32_t BigEndian(size_t count)
    {
        Need(count);
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value = (value << 8) | mBytes[mPosition++];
        return value;
    }

    // At most four bytes, as the file format allows.
    uint32_t VariableLength()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const uint8_t byte = Byte();
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0)
                return value;
        }
        throw MidiFileError(std::string("variable-length number longer than four bytes in ") + mWhat);
    }

    std::span<const uint8_t> Take(size_t count)
    {
        Need(count);
        const std::span<const uint8_t> part = mBytes.subspan(mPosition, count);
        mPosition += count;
        return part;
    }

private:
    void Need(size_t count) const
    {
        if (count > mBytes.size() - std::min(mPosition, mBytes.size()))
            throw MidiFileError(std::string("truncated ") + mWhat);
    }

    std::span<const uint8_t> mBytes;
    const char* mWhat;
    size_t mPosition = 0;
};

uint8_t DataByte(ByteReader& reader)
{
    const uint8_t byte = reader.Byte();
    if (byte & 0x80u)
        throw MidiFileError("status byte where a data byte was expected in track");
    return byte;
}

void ReadTrack(std::span<const uint8_t> track, std::vector<TickedMessage>& messages,
               std::vector<TempoChange>& tempos, uint64_t& endTick)
{
    ByteReader reader(track, "track");
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (!reader.AtEnd())
    {
        tick += reader.VariableLength();
        endTick = std::max(endTick, tick);
        const uint8_t first = reader.Byte();

        if (first == 0xFF)
        {
            const uint8_t type = reader.Byte();
            const std::span<const uint8_t> data = reader.Take(reader.VariableLength());
            runningStatus = 0;
            if (type == 0x51)
            {
                if (data.size() != 3)
                    throw MidiFileError("tempo event with a length other than 3");
                const uint32_t micros = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
                if (micros == 0)
                    throw MidiFileError("tempo of zero microseconds per quarter note");
                tempos.push_back({tick, micros});
            }
            else if (type == 0x2F)
            {
                return;
            }
            continue;
        }
        if (first == 0xF0 || first == 0xF7)
        {
            reader.Take(reader.VariableLength());
            runningStatus = 0;
            continue;
        }
        if (first >= 0xF0)
            throw MidiFileError("unexpected system message in track");

        uint8_t status = first;
        uint8_t data1 = 0;
        if (first & 0x80u)
        {
            data1 = DataByte(reader);
        }
        else
        {
            if (runningStatus == 0)
                throw MidiFileError("data byte without a status in track");
            status = runningStatus;
            data1 = first;
        }
        runningStatus = status;

        const uint8_t kind = status & 0xF0u;
        const bool twoDataBytes = kind != 0xC0 && kind != 0xD0;
        uint8_t data2 = twoDataBytes ? DataByte(reader) : 0;
        if (kind == 0x90 && data2 == 0)
            status = static_cast<uint8_t>(0x80u | (status & 0x0Fu));
        messages.push_back({tick, status, data1, data2});
    }
}

// Seconds at each tick under the tempo map (or a fixed SMPTE tick length).
class TickClock
{
public:
    TickClock(uint16_t division, std::vector<TempoChange> tempos)
    {
        if (division & 0x8000u)
        {
            const int framesPerSecond = -static_cast<int8_t>(division >> 8);
            const int ticksPerFrame = division & 0xFF;
            if (framesPerSecond <= 0 || ticksPerFrame == 0)
                throw MidiFileError("invalid SMPTE time division");
            const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
            mFixedSecondsPerTick = 1.0 / (rate * ticksPerFrame);
            return;
        }
        if (division == 0)
            throw MidiFileError("time division of zero ticks per quarter note");
        mTicksPerQuarter = division;
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.mTick < b.mTick; });
        // Each segment starts at a tempo change, with the seconds elapsed before it.
        mSegments.push_back({0, 0.0, kDefaultMicrosecondsPerQuarter});
        for (const TempoChange& change : tempos)
        {
            const Segment& last = mSegments.back();
            const double start = last.mSeconds + SegmentSeconds(change.mTick - last.mTick, last.mMicroseconds);
            if (change.mTick == last.mTick)
                mSegments.back() = {change.mTick, start, change.mMicrosecondsPerQuarter};
            else
                mSegments.push_back({change.mTick, start, change.mMicrosecondsPerQuarter});
        }
    }

    double Seconds(uint64_t tick) const
    {
        if (mFixedSecondsPerTick > 0.0)
            return static_cast<double>(tick) * mFixedSecondsPerTick;
        const auto after = std::upper_bound(mSegments.begin(), mSegments.end(), tick,
                                            [](uint64_t t, const Segment& segment) { return t < segment.mTick; });
        const Segment& segment = *(after - 1);
        return segment.mSeconds + SegmentSeconds(tick - segment.mTick, segment.mMicroseconds);
    }

private:
    struct Segment
    {
        uint64_t mTick;
        double mSeconds;
        uint32_t mMicroseconds; // per quarter note
    };

    double SegmentSeconds(uint64_t ticks, uint32_t micros) const
    {
        return static_cast<double>(ticks) * micros * 1e-6 / mTicksPerQuarter;
    }

    double mFixedSecondsPerTick = 0.0;
    uint32_t mTicksPerQuarter = 0;
    std::vector<Segment> mSegments;
};

} // namespace

MidiSequence ParseMidiFile(std::span<const uint8_t> bytes)
{
    ByteReader file(bytes, "file");
    if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd"))
        throw MidiFileError("not a Standard MIDI File (no MThd header)");
    file.Take(4);
    const uint32_t headerLength = file.BigEndian(4);
    if (headerLength < 6)
        throw MidiFileError("header chunk shorter than 6 bytes");
    ByteReader header(file.Take(headerLength), "header");
    const uint32_t format = header.BigEndian(2);
    const uint32_t declaredTracks = header.BigEndian(2);
    const auto division = static_cast<uint16_t>(header.BigEndian(2));
    if (format > 1)
        throw MidiFileError("format " + std::to_string(format) + " is not supported (only 0 and 1)");

    std::vector<TickedMessage> messages;
    std::vector<TempoChange> tempos;
    uint64_t endTick = 0;
    uint32_t tracks = 0;
    while (tracks < declaredTracks)
    {
        if (file.AtEnd())
            throw MidiFileError("truncated file: " + std::to_string(declaredTracks) + " tracks declared, " +
                                std::to_string(tracks) + " found");
        const std::span<const uint8_t> id = file.Take(4);
        const std::span<const uint8_t> body = file.Take(file.BigEndian(4));
        // Chunks of other kinds are skipped, as the format asks.
        if (!std::equal(id.begin(), id.end(), "MTrk"))
            continue;
        ReadTrack(body, messages, tempos, endTick);
        ++tracks;
    }

    // Tracks were read one after another, so a stable sort by tick keeps
    // track order, then file order, for simultaneous messages.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TickedMessage& a, const TickedMessage& b) { return a.mTick < b.mTick; });
    const TickClock clock(division, std::move(tempos));
    MidiSequence sequence;
    sequence.mMessages.reserve(messages.size());
    for (const TickedMessage& message : messages)
        sequence.mMessages.push_back({clock.Seconds(message.mTick), message.mStatus, message.mData1, message.mData2});
    sequence.mEndSeconds = clock.Seconds(endTick);
    return sequence;
}

MidiSequence ReadMidiFile(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        throw MidiFileError("cannot read " + path.string() + ": " + error.message());
    if (size > kLargestFile)
        throw MidiFileError(path.string() + " is larger than 64 MiB");
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw MidiFileError("cannot open " + path.string());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (stream.gcount() != static_cast<std::streamsize>(bytes.size()))
        throw MidiFileError("cannot read " + path.string());
    try
    {
        return ParseMidiFile(bytes);
    }
    catch (const MidiFileError& failure)
    {
        throw MidiFileError(path.string() + ": " + failure.what());
    }
}

} // namespace Orvanta::RenderHost
