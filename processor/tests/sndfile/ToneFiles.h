#pragma once
// Writes generated test tones through the bound sound-file library, and a
// scratch folder with HOME and the XDG folders pointed into it.
#include "sndfile_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace ProcessorTest
{

class ScratchHome
{
public:
    ScratchHome()
    {
        char pattern[] = "/tmp/dustline-sndfile-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "no scratch folder";
        mRoot = pattern;
        setenv("HOME", mRoot.c_str(), 1);
        setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
    }
    ~ScratchHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    std::filesystem::path Path(const std::string& name) const { return mRoot / name; }

private:
    std::filesystem::path mRoot;
};

// Channel c of frame i of the generated tone: a sine per channel at its own pitch.
inline float ToneSample(uint32_t channel, uint64_t frame, int rate)
{
    const double hz = 220.0 * (channel + 1);
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(frame) / rate));
}

// Writes frames of the tone in the given format; true when every frame was written.
inline bool WriteTone(const std::filesystem::path& path, int format, int channels, int rate, int64_t frames)
{
    Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
    Orvanta::SndfileInfo info;
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    Orvanta::SndfileHandle handle = library.mOpen(path.c_str(), Orvanta::Sndfile::kModeWrite, &info);
    if (handle == nullptr)
        return false;
    std::vector<float> interleaved(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[static_cast<size_t>(i * channels + c)] = ToneSample(static_cast<uint32_t>(c), static_cast<uint64_t>(i), rate);
    const int64_t written = library.mWriteFramesFloat(handle, interleaved.data(), frames);
    library.mClose(handle);
    return written == frames;
}

inline std::u16string Wide(const std::filesystem::path& path)
{
    std::u16string wide;
    Orvanta::Utf8ToUtf16(path.string(), wide);
    return wide;
}

} // namespace ProcessorTest
