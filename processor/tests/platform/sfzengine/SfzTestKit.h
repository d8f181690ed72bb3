#pragma once
// Writes small SFZ instruments and their sine samples into a scratch folder,
// and renders voices of an SFZ engine instance block by block.

#include "effects/EffectRendering.h"
#include "platform/sfzengine/SfzEngine.h"
#include "sndfile/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace ProcessorTest
{

constexpr int kSfzRate = 48000;

// A mono (or stereo, same sine in both channels) sine at hz, as 24-bit WAV
// unless another format is given.
inline bool WriteSine(const std::filesystem::path& path, double hz, double seconds, int channels = 1,
                      int format = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatPcm24)
{
    constexpr float amplitude = 0.5f;
    Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
    Orvanta::SndfileInfo info;
    info.samplerate = kSfzRate;
    info.channels = channels;
    info.format = format;
    std::filesystem::create_directories(path.parent_path());
    Orvanta::SndfileHandle handle = library.mOpen(path.c_str(), Orvanta::Sndfile::kModeWrite, &info);
    if (handle == nullptr)
        return false;
    const auto frames = static_cast<int64_t>(seconds * kSfzRate);
    std::vector<float> interleaved(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[static_cast<size_t>(i * channels + c)] =
                amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSfzRate));
    const int64_t written = library.mWriteFramesFloat(handle, interleaved.data(), frames);
    library.mClose(handle);
    return written == frames;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The two channels a voice produced.
struct VoiceOutput
{
    Signal mLeft;
    Signal mRight;
};

// Renders frames of a voice in blocks of 48; the result is false when a block
// was refused.
inline VoiceOutput RenderEngineVoice(Orvanta::SfzEngine::SFZPlayerV31* engine, uint32_t voice, uint32_t frames,
                                     bool* rendered = nullptr)
{
    constexpr uint32_t kBlock = 48;
    VoiceOutput output{Signal(frames, 0.0f), Signal(frames, 0.0f)};
    bool all = true;
    for (uint32_t start = 0; start + kBlock <= frames; start += kBlock)
    {
        float* buffers[2] = {output.mLeft.data() + start, output.mRight.data() + start};
        all = Orvanta::SfzEngine::RenderVoice(engine, voice, buffers, kBlock) && all;
    }
    if (rendered != nullptr)
        *rendered = all;
    return output;
}

inline double Rms(const Signal& signal, uint32_t begin, uint32_t end)
{
    double sum = 0.0;
    for (uint32_t i = begin; i < end; ++i)
        sum += static_cast<double>(signal[i]) * signal[i];
    return end > begin ? std::sqrt(sum / (end - begin)) : 0.0;
}

// The amplitude of a sine at hz over [begin, end) of a signal at the test rate.
inline double AmplitudeAt(const Signal& signal, uint32_t begin, uint32_t end, double hz)
{
    return ToneAmplitude(signal, begin, end, hz, kSfzRate);
}

} // namespace ProcessorTest
