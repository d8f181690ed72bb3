#include "processorsdk/wavetable/WavetableLoader.h"

#include "basictools/LogStatements.h"
#include "basictools/ThreadName.h"
#include "dsp/bandlimit/BandLimitKernels.h"
#include "dsp/fft/FFTSetup.h"
#include "sndfile_wrapper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <numbers>

namespace Orvanta::dsp
{

namespace
{

constexpr const char* kCategory = "audio_engine";
constexpr uint32_t kFrame = WavetableFrame::kLength;
constexpr int64_t kReadChunkFrames = 128;

std::vector<float> MakeDefaultWavetable()
{
    std::vector<float> table(WavetableLoader::kDefaultFrameCount * kFrame);
    float* sine = table.data();
    float* triangle = sine + kFrame;
    float* ramp = triangle + kFrame;
    float* square = ramp + kFrame;
    for (uint32_t i = 0; i < kFrame; ++i)
    {
        sine[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kFrame));
        const float x = static_cast<float>(i) / 512.0f;
        triangle[i] = i < 512 ? x : (i < 1536 ? 2.0f - x : x - 4.0f);
        ramp[i] = static_cast<float>(1023 - 2 * static_cast<int>(i / 2)) / 1024.0f;
        if (i < 1024)
            square[i] = (i % 2 == 0 ? 1022.0f : 1023.0f) / 1024.0f;
        else if (i == 1024)
            square[i] = -1.0f / 1024.0f;
        else
            square[i] = i % 2 == 1 ? -1023.0f / 1024.0f : -1.0f;
    }
    return table;
}

} // namespace

const std::vector<float>& WavetableLoader::DefaultWavetable()
{
    static const std::vector<float> table = MakeDefaultWavetable();
    return table;
}

WavetableLoader::WavetableLoader()
{
    mThreadPath.reserve(kMaxPathBytes);
    mPendingPath.reserve(kMaxPathBytes);
    LoadRequested();
    mActiveFrames.swap(mWorkFrames);
    mFreeRetired = false;
    mThread = std::thread([this] { ThreadBody(); });
}

WavetableLoader::~WavetableLoader()
{
    Stop();
}

void WavetableLoader::Stop()
{
    mStop.exchange(true);
    if (mThread.joinable())
        mThread.join();
}

bool WavetableLoader::SetPendingPath(const char* bytes, uint32_t& length)
{
    if (length > kMaxPathBytes)
    {
        length = kMaxPathBytes;
        return false;
    }
    const std::string_view path(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    if (path != std::string_view(mPendingPath))
    {
        mPendingPath.assign(path);
        mPathPending = true;
    }
    return true;
}

void WavetableLoader::ThreadBody()
{
    SetCurrentThreadName("WavetableLoader");
    while (!mStop.load())
    {
        if (mRequestState.load() == 1)
        {
            mFreeRetired = false;
            LoadRequested();
            mRequestState.exchange(0);
        }
        if (mFreeRetired.load())
        {
            std::vector<WavetableFrame>().swap(mWorkFrames);
            mFreeRetired = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

void WavetableLoader::LoadRequested()
{
    mWorkReady = false;
    bool failed = false;
    try
    {
        std::vector<float> buffer;
        uint32_t frameCount = 0;
        if (!mThreadPath.empty() && ReadWavetableFile(buffer, frameCount))
            ComputeBands(buffer.data(), frameCount);
        else
        {
            failed = !mThreadPath.empty();
            ComputeBands(DefaultWavetable().data(), kDefaultFrameCount);
        }
        mWorkReady = true;
    }
    catch (const std::exception& error)
    {
        ORV_LOG(kCategory, CLog::kError, "Wavetable load failed: ", mThreadPath, ": ", error.what());
        failed = true;
        try
        {
            ComputeBands(DefaultWavetable().data(), kDefaultFrameCount);
            mWorkReady = true;
        }
        catch (const std::exception& fallbackError)
        {
            ORV_LOG(kCategory, CLog::kError, "Wavetable default preparation failed: ", fallbackError.what());
        }
    }
    mLastLoadFailed = failed;
}

bool WavetableLoader::ReadWavetableFile(std::vector<float>& buffer, uint32_t& frameCount)
{
    std::u16string widePath;
    if (!Utf8ToUtf16(mThreadPath, widePath))
    {
        ORV_LOG(kCategory, CLog::kError, "Wavetable load failed: path is not valid UTF-8");
        return false;
    }
    SndfileWrapper file;
    SndfileLibrary& library = SndfileLibrary::Instance();
    if (!file.open_impl(widePath.c_str(), library.mWideOpen) || !file.IsOpen())
        return false;
    const SndfileInfo& info = file.GetInfo();
    frameCount = static_cast<uint32_t>(std::min<int64_t>(info.frames / static_cast<int64_t>(kFrame), kMaxFrames));
    if (frameCount == 0 || info.channels < 1)
    {
        ORV_LOG(kCategory, CLog::kError, "Wavetable load failed: ", mThreadPath,
                ": shorter than one frame of 2048 samples or no channels");
        frameCount = 0;
        return false;
    }
    const int64_t total = static_cast<int64_t>(frameCount) * kFrame;
    buffer.assign(static_cast<size_t>(total), 0.0f);
    if (info.channels == 1)
    {
        library.mReadFramesFloat(file.GetHandle(), buffer.data(), total);
        return true;
    }
    // Several channels: the first one is used.
    const int64_t channels = info.channels;
    std::vector<float> interleaved(static_cast<size_t>(kReadChunkFrames * channels));
    int64_t done = 0;
    while (done < total)
    {
        const int64_t request = std::min(kReadChunkFrames, total - done);
        const int64_t got = library.mReadFramesFloat(file.GetHandle(), interleaved.data(), request);
        if (got <= 0)
            break;
        for (int64_t i = 0; i < got && done < total; ++i)
            buffer[static_cast<size_t>(done++)] = interleaved[static_cast<size_t>(i * channels)];
    }
    return true;
}

void WavetableLoader::ComputeBands(const float* source, uint32_t frameCount)
{
    if (mWorkFrames.size() > frameCount)
    {
        mWorkFrames.resize(frameCount);
        mWorkFrames.shrink_to_fit();
    }
    else
    {
        mWorkFrames.resize(frameCount);
    }
    const uint32_t chunk = static_cast<uint32_t>(std::ceil(static_cast<float>(frameCount) * 0.25f));
    std::vector<std::future<void>> tasks;
    uint32_t first = 0;
    for (int t = 0; t < 3 && first < frameCount; ++t, first += chunk)
        tasks.push_back(std::async(std::launch::async, &WavetableLoader::ComputeBandRange, first, chunk, frameCount,
                                   std::ref(mWorkFrames), source));
    if (first < frameCount)
        ComputeBandRange(first, frameCount - first, frameCount, mWorkFrames, source);
    for (std::future<void>& task : tasks)
        task.get();
}

void WavetableLoader::ComputeBandRange(uint32_t first, uint32_t chunk, uint32_t frameCount,
                                       std::vector<WavetableFrame>& frames, const float* source)
{
    const uint32_t last = std::min(first + chunk, frameCount);
    const BandLimitKernels& kernels = GetBandLimitKernels();
    std::array<FFTSetup, kBandLimitLevelCount> setups;
    for (size_t k = 0; k < kBandLimitLevelCount; ++k)
        setups[k].SetSize(kernels.GetFftSize(k));
    for (uint32_t f = first; f < last; ++f)
    {
        WavetableFrame& frame = frames[f];
        std::copy(source + static_cast<size_t>(f) * kFrame, source + static_cast<size_t>(f + 1) * kFrame,
                  frame.GetBand(0));
        for (size_t k = 0; k < kBandLimitLevelCount; ++k)
            FilterFrameWithKernel(frame.GetBand(0), kernels.GetSpectrum(k), kernels.GetFftSize(k), frame.GetBand(k + 1),
                                  frame.GetScratch(), static_cast<uint32_t>(BandLimitKernelLengths[k] - 1), setups[k]);
    }
}

} // namespace Orvanta::dsp
