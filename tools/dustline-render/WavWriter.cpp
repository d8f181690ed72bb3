#include "WavWriter.h"

#include "HostError.h"
#include "sndfile_wrapper.h"

#include <algorithm>
#include <exception>

namespace Orvanta::RenderHost
{

void WriteWavFile(const std::filesystem::path& path, const StereoSignal& signal, int sampleRate, SampleFormat format)
{
    if (signal.mLeft.size() != signal.mRight.size())
        throw HostError("the two channels differ in length");
    const bool pcm24 = format == SampleFormat::kPcm24;
    std::vector<float> interleaved(signal.mLeft.size() * 2);
    for (size_t i = 0; i < signal.mLeft.size(); ++i)
    {
        interleaved[2 * i] = pcm24 ? std::clamp(signal.mLeft[i], -1.0f, 1.0f) : signal.mLeft[i];
        interleaved[2 * i + 1] = pcm24 ? std::clamp(signal.mRight[i], -1.0f, 1.0f) : signal.mRight[i];
    }

    SndfileLibrary* library = nullptr;
    try
    {
        library = &SndfileLibrary::Instance();
    }
    catch (const std::exception& failure)
    {
        throw HostError(std::string("the sound-file library is not available: ") + failure.what());
    }
    SndfileInfo info;
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = Sndfile::kFormatWav | (pcm24 ? Sndfile::kFormatPcm24 : Sndfile::kFormatFloat);
    SndfileHandle handle = library->mOpen(path.c_str(), Sndfile::kModeWrite, &info);
    if (handle == nullptr)
        throw HostError("cannot write " + path.string() + ": " + library->mErrorText(nullptr));
    const auto frames = static_cast<int64_t>(signal.mLeft.size());
    const int64_t written = library->mWriteFramesFloat(handle, interleaved.data(), frames);
    const std::string errorText = written == frames ? std::string() : library->mErrorText(handle);
    library->mClose(handle);
    if (written != frames)
        throw HostError("cannot write " + path.string() + ": " + errorText);
}

} // namespace Orvanta::RenderHost
