#pragma once
// The program's own binding of libsndfile, loaded at run time: the function
// slots of the library (SndfileLibrary) and one open sound file (SndfileWrapper).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basictools/DynamicLibrary.h"

namespace Orvanta
{

// libsndfile's information record, in the library's own layout.
struct SndfileInfo
{
    int64_t frames = 0;
    int32_t samplerate = 0;
    int32_t channels = 0;
    int32_t format = 0;
    int32_t sections = 0;
    int32_t seekable = 0;
};

// Opaque records of the library, only passed through.
struct SndfileHandleRecord;
struct SndfileChunkInfo;
struct SndfileChunkIterator;
struct SndfileVirtualIO;
using SndfileHandle = SndfileHandleRecord*;

// Open modes and formats of the library's interface.
namespace Sndfile
{
inline constexpr int kModeRead = 0x10;
inline constexpr int kModeWrite = 0x20;
inline constexpr int kFormatWav = 0x010000;
inline constexpr int kFormatAiff = 0x020000;
inline constexpr int kFormatFlac = 0x170000;
inline constexpr int kFormatPcm16 = 0x0002;
inline constexpr int kFormatPcm24 = 0x0003;
inline constexpr int kFormatFloat = 0x0006;
} // namespace Sndfile

class SndfileLibrary
{
public:
    using OpenFunction = SndfileHandle(const char* path, int mode, SndfileInfo* info);
    using WideOpenFunction = SndfileHandle(const char16_t* path, int mode, SndfileInfo* info);

    // The process-wide binder, created on first use. A failed construction
    // throws std::runtime_error and leaves no instance: the next call retries.
    static SndfileLibrary& Instance();

    // Loads the library at the given (Windows-named) path and binds its slots;
    // throws std::runtime_error when it cannot be loaded.
    explicit SndfileLibrary(const std::string& libraryPath);
    SndfileLibrary(const SndfileLibrary&) = delete;
    SndfileLibrary& operator=(const SndfileLibrary&) = delete;

    std::function<OpenFunction> mOpen;
    std::function<WideOpenFunction> mWideOpen;
    std::function<int(SndfileHandle)> mClose;
    std::function<int64_t(SndfileHandle, float*, int64_t)> mReadFramesFloat;
    std::function<int64_t(SndfileHandle, int64_t, int)> mSeek;
    std::function<const char*(SndfileHandle)> mErrorText;
    std::function<int64_t(SndfileHandle, const float*, int64_t)> mWriteFramesFloat;
    std::function<void(SndfileHandle)> mWriteSync;
    std::function<SndfileChunkIterator*(SndfileHandle, const SndfileChunkInfo*)> mGetChunkIterator;
    std::function<int(const SndfileChunkIterator*, SndfileChunkInfo*)> mGetChunkSize;
    std::function<int(const SndfileChunkIterator*, SndfileChunkInfo*)> mGetChunkData;
    std::function<SndfileHandle(SndfileVirtualIO*, int, SndfileInfo*, void*)> mOpenVirtual;
    std::function<int(SndfileHandle, int, void*, int)> mCommand;
    std::function<int64_t(SndfileHandle, int16_t*, int64_t)> mReadFramesShort;

private:
    DynamicLibrary mLibrary;
};

class SndfileWrapper
{
public:
    SndfileWrapper() = default;
    ~SndfileWrapper();
    SndfileWrapper(const SndfileWrapper&) = delete;
    SndfileWrapper& operator=(const SndfileWrapper&) = delete;

    // Opens path for reading with opener (a copy of the wide-open slot). An
    // empty path succeeds and leaves the wrapper closed.
    bool open_impl(const char16_t* path, std::function<SndfileLibrary::WideOpenFunction> opener);
    void Close();
    // Reads the whole file (or the first limitMs milliseconds, 0 = all) into
    // left and, for stereo files, right. False on a short read or a channel
    // count other than 1 or 2.
    // Any vector of floats serves, so callers take the arrays over as read.
    template <typename Vector>
    bool ReadAllFrames(Vector& left, Vector& right, uint64_t limitMs);

    bool Open(const std::u16string& path);
    int64_t ReadFrames(float* destination, int64_t frames);
    std::string LastErrorText();

    SndfileHandle GetHandle() const { return mHandle; }
    const SndfileInfo& GetInfo() const { return mInfo; }
    bool IsOpen() const { return mHandle != nullptr; }

private:
    SndfileHandle mHandle = nullptr;
    SndfileInfo mInfo{};
};

template <typename Vector>
bool SndfileWrapper::ReadAllFrames(Vector& left, Vector& right, uint64_t limitMs)
{
    constexpr int64_t kStereoChunkFrames = 512;
    int64_t count = mInfo.frames;
    if (limitMs != 0)
    {
        const uint64_t rate = static_cast<uint64_t>(mInfo.samplerate > 0 ? mInfo.samplerate : 0);
        count = std::min(static_cast<int64_t>(limitMs * rate / 1000), count);
    }
    count = std::max<int64_t>(count, 0);
    SndfileLibrary& library = SndfileLibrary::Instance();
    if (mInfo.channels == 1)
    {
        left.assign(static_cast<size_t>(count), 0.0f);
        return library.mReadFramesFloat(mHandle, left.data(), count) == count;
    }
    if (mInfo.channels != 2)
        return false;

    left.assign(static_cast<size_t>(count), 0.0f);
    right.assign(static_cast<size_t>(count), 0.0f);
    float interleaved[kStereoChunkFrames * 2];
    int64_t done = 0;
    while (done < count)
    {
        const int64_t request = std::min(count, done + kStereoChunkFrames) - done;
        const int64_t got = library.mReadFramesFloat(mHandle, interleaved, request);
        if (got <= 0)
            break;
        for (int64_t i = 0; i < got; ++i)
        {
            left[static_cast<size_t>(done + i)] = interleaved[2 * i];
            right[static_cast<size_t>(done + i)] = interleaved[2 * i + 1];
        }
        done += got;
    }
    return done == count;
}

// The UTF-16 form of a UTF-8 path, and back; invalid sequences give false.
bool Utf8ToUtf16(const std::string& text, std::u16string& out);
bool Utf16ToUtf8(const char16_t* text, std::string& out);

} // namespace Orvanta
