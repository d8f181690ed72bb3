#include "sndfile_wrapper.h"

#include "basictools/LogStatements.h"
#include "basictools/Resources.h"
#include "sndfile_wide_open.h"

#include <utf8.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace Orvanta
{

namespace
{

constexpr const char* kCategory = "audio_engine";

template <typename Signature>
void Bind(const DynamicLibrary& library, const char* name, std::function<Signature>& slot)
{
    if (void* address = library.GetSymbol(name))
        slot = reinterpret_cast<Signature*>(address);
}

// A failed open writes the library's one global error text, and loader threads
// open files at the same time: opens and reads of that text take turns.
std::mutex& GlobalErrorMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

bool Utf8ToUtf16(const std::string& text, std::u16string& out)
{
    out.clear();
    if (!utf8::is_valid(text.begin(), text.end()))
        return false;
    utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
    return true;
}

bool Utf16ToUtf8(const char16_t* text, std::string& out)
{
    out.clear();
    const std::u16string_view view(text);
    try
    {
        utf8::utf16to8(view.begin(), view.end(), std::back_inserter(out));
    }
    catch (const utf8::exception&)
    {
        out.clear();
        return false;
    }
    return true;
}

SndfileLibrary& SndfileLibrary::Instance()
{
    // A constructor that throws leaves the static uninitialized: the next call retries.
    static SndfileLibrary instance(Resources::GetSharedLibraryPath("libsndfile-2"));
    return instance;
}

SndfileLibrary::SndfileLibrary(const std::string& libraryPath)
{
    if (!mLibrary.LoadLib(libraryPath))
        throw std::runtime_error("ERROR : unable to load libsndfile at " + libraryPath + ": " +
                                 mLibrary.GetErrorText());
    Bind(mLibrary, "sf_open", mOpen);
    Bind(mLibrary, "sf_wchar_open", mWideOpen);
    Bind(mLibrary, "sf_close", mClose);
    Bind(mLibrary, "sf_readf_float", mReadFramesFloat);
    Bind(mLibrary, "sf_seek", mSeek);
    Bind(mLibrary, "sf_strerror", mErrorText);
    Bind(mLibrary, "sf_write_sync", mWriteSync);
    Bind(mLibrary, "sf_writef_float", mWriteFramesFloat);
    Bind(mLibrary, "sf_get_chunk_iterator", mGetChunkIterator);
    Bind(mLibrary, "sf_get_chunk_size", mGetChunkSize);
    Bind(mLibrary, "sf_get_chunk_data", mGetChunkData);
    Bind(mLibrary, "sf_open_virtual", mOpenVirtual);
    Bind(mLibrary, "sf_command", mCommand);
    Bind(mLibrary, "sf_readf_short", mReadFramesShort);
    // The wide open exists only in the Windows build of the library.
    if (!mWideOpen && mOpen)
        mWideOpen = MakeWideOpen(mOpen);
}

SndfileWrapper::~SndfileWrapper()
{
    Close();
}

bool SndfileWrapper::open_impl(const char16_t* path, std::function<SndfileLibrary::WideOpenFunction> opener)
{
    Close();
    if (path == nullptr || path[0] == 0)
        return true;
    mInfo = SndfileInfo{};
    {
        const std::lock_guard<std::mutex> lock(GlobalErrorMutex());
        mHandle = opener(path, Sndfile::kModeRead, &mInfo);
        if (mHandle == nullptr && CLog::GetInstance()->IsEnabled(kCategory, CLog::kError))
        {
            const char* reason = SndfileLibrary::Instance().mErrorText(nullptr);
            ORV_LOG_LOC(kCategory, CLog::kError, "libsndfile error: ", reason ? reason : "");
        }
    }
    if (mHandle == nullptr)
    {
        mInfo = SndfileInfo{};
        return false;
    }
    if (CLog::GetInstance()->IsEnabled(kCategory, CLog::kNotice))
    {
        std::string utf8Path;
        Utf16ToUtf8(path, utf8Path);
        ORV_LOG(kCategory, CLog::kNotice, "libsndfile: Opened sample file ", utf8Path);
    }
    return true;
}

void SndfileWrapper::Close()
{
    if (mHandle != nullptr)
    {
        if (SndfileLibrary::Instance().mClose(mHandle) != 0)
            ORV_LOG(kCategory, CLog::kError, "libsndfile: error while closing sample file");
    }
    mHandle = nullptr;
}

bool SndfileWrapper::Open(const std::u16string& path)
{
    return open_impl(path.c_str(), SndfileLibrary::Instance().mWideOpen);
}

int64_t SndfileWrapper::ReadFrames(float* destination, int64_t frames)
{
    return SndfileLibrary::Instance().mReadFramesFloat(mHandle, destination, frames);
}

std::string SndfileWrapper::LastErrorText()
{
    const std::lock_guard<std::mutex> lock(GlobalErrorMutex());
    const char* text = SndfileLibrary::Instance().mErrorText(nullptr);
    return text ? text : "";
}

} // namespace Orvanta
