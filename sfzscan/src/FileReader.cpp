#include "FileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sfz
{

namespace
{
constexpr size_t kBufferSize = 64 * 1024;

bool isRegularFile(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}
} // namespace

FileReader::FileReader(const std::filesystem::path& file)
    : Reader(file)
{
    const std::string& native = file.native();
    // A NUL inside the name cannot reach the file system intact.
    if (native.find('\0') != std::string::npos)
    {
        mError = true;
        return;
    }
    // Check before opening so that devices and FIFOs are never opened, then
    // again on the descriptor in case the name changed in between.
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0 || !isRegularFile(status))
    {
        mError = true;
        return;
    }
    mDescriptor = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (mDescriptor < 0 || ::fstat(mDescriptor, &status) != 0 || !isRegularFile(status))
    {
        mError = true;
        return;
    }
    mBuffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
}

FileReader::~FileReader()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

// Returns the first byte of the next block and lends the rest to the reader.
int FileReader::getCharFromSource()
{
    if (!refill())
        return -1;
    setWindow(mBuffer.get() + 1, mBuffer.get() + mFilled);
    return mBuffer[0];
}

// Reads the next block and folds its CR LF pairs in place; false at the end
// of the file or after a read error.
bool FileReader::refill()
{
    if (mDescriptor < 0)
        return false;
    for (;;)
    {
        size_t filled = 0;
        if (mPendingCarriageReturn)
        {
            mBuffer[filled++] = '\r';
            mPendingCarriageReturn = false;
        }
        if (!mAtEnd)
        {
            ssize_t count;
            do
                count = ::read(mDescriptor, mBuffer.get() + filled, kBufferSize - filled);
            while (count < 0 && errno == EINTR);
            if (count < 0)
                mError = true;
            if (count <= 0)
                mAtEnd = true;
            else
                filled += static_cast<size_t>(count);
        }
        if (filled == 0)
            return false;

        unsigned char* const begin = mBuffer.get();
        unsigned char* const end = begin + filled;
        auto* out = static_cast<unsigned char*>(std::memchr(begin, '\r', filled));
        if (out == nullptr)
        {
            mFilled = filled;
            return true;
        }
        for (unsigned char* in = out; in != end; ++in)
        {
            if (*in == '\r')
            {
                if (in + 1 == end && !mAtEnd)
                {
                    mPendingCarriageReturn = true;
                    break;
                }
                if (in + 1 != end && in[1] == '\n')
                    continue; // the LF that follows stands for the pair
            }
            *out++ = *in;
        }
        mFilled = static_cast<size_t>(out - begin);
        if (mFilled > 0)
            return true;
    }
}

} // namespace sfz
