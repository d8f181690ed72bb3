#pragma once
// Reads a WAV file back through the program's sound-file binding.

#include "sndfile_wrapper.h"

#include <filesystem>
#include <vector>

namespace RenderHostTest
{

struct DecodedWav
{
    bool mOk = false;
    Orvanta::SndfileInfo mInfo;
    std::vector<float> mLeft;
    std::vector<float> mRight;
};

inline DecodedWav ReadWav(const std::filesystem::path& path)
{
    DecodedWav decoded;
    std::u16string wide;
    Orvanta::Utf8ToUtf16(path.string(), wide);
    Orvanta::SndfileWrapper file;
    if (!file.Open(wide))
        return decoded;
    decoded.mInfo = file.GetInfo();
    decoded.mOk = file.ReadAllFrames(decoded.mLeft, decoded.mRight, 0);
    return decoded;
}

} // namespace RenderHostTest
