#pragma once
// Writes a stereo WAV file through the program's sound-file binding.

#include "RenderOptions.h"

#include <filesystem>
#include <vector>

namespace Orvanta::RenderHost
{

struct StereoSignal
{
    std::vector<float> mLeft;
    std::vector<float> mRight;
};

// 32-bit float samples as they are, or 24-bit integers with samples outside
// -1..1 clipped. Throws HostError.
void WriteWavFile(const std::filesystem::path& path, const StereoSignal& signal, int sampleRate, SampleFormat format);

} // namespace Orvanta::RenderHost
