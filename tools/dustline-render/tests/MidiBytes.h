#pragma once
// Builds Standard MIDI File bytes for tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace RenderHostTest
{

class TrackBytes
{
public:
    // An event after delta ticks; the bytes follow as given (running status
    // is the caller's choice).
    TrackBytes& Event(uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        Delta(delta);
        mBytes.insert(mBytes.end(), bytes);
        return *this;
    }
    // Bytes as they are, with no delta time in front.
    TrackBytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        mBytes.insert(mBytes.end(), bytes);
        return *this;
    }
    TrackBytes& Tempo(uint32_t delta, uint32_t microsecondsPerQuarter)
    {
        return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                             static_cast<uint8_t>(microsecondsPerQuarter >> 8),
                             static_cast<uint8_t>(microsecondsPerQuarter)});
    }
    TrackBytes& End(uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    void Delta(uint32_t ticks)
    {
        uint8_t groups[5];
        int count = 0;
        do
        {
            groups[count++] = ticks & 0x7F;
            ticks >>= 7;
        } while (ticks != 0);
        while (count > 1)
            mBytes.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
        mBytes.push_back(groups[0]);
    }

    std::vector<uint8_t> mBytes;
};

inline void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> MidiFileBytes(uint16_t format, uint16_t division, const std::vector<TrackBytes>& tracks)
{
    std::vector<uint8_t> bytes{'M', 'T', 'h', 'd'};
    AppendBigEndian(bytes, 6, 4);
    AppendBigEndian(bytes, format, 2);
    AppendBigEndian(bytes, static_cast<uint32_t>(tracks.size()), 2);
    AppendBigEndian(bytes, division, 2);
    for (const TrackBytes& track : tracks)
    {
        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
        AppendBigEndian(bytes, static_cast<uint32_t>(track.Bytes().size()), 4);
        bytes.insert(bytes.end(), track.Bytes().begin(), track.Bytes().end());
    }
    return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder removed with the object.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dustline-render-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

} // namespace RenderHostTest
