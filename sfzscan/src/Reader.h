#pragma once
// Byte reader with an unlimited put-back stack and line/column tracking.

#include "ByteString.h"
#include "PutBackStack.h"
#include "SourceRange.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace sfz
{

class Reader
{
public:
    explicit Reader(const std::filesystem::path& file);
    virtual ~Reader() = default;

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Next byte 0..255, or -1 at the end of input. The per-byte operations
    // are forced inline: the parser calls them for every byte.
    [[gnu::always_inline]] int getChar()
    {
        int c;
        if (!mPutBack.empty())
        {
            c = static_cast<unsigned char>(mPutBack.top());
            mPutBack.pop();
        }
        else if (mWindow != mWindowEnd)
        {
            c = *mWindow++;
        }
        else
        {
            c = getCharFromSource();
        }
        moveForward(c);
        return c;
    }

    [[gnu::always_inline]] int peekChar()
    {
        if (!mPutBack.empty())
            return static_cast<unsigned char>(mPutBack.top());
        const int c = getChar();
        putBackChar(c);
        return c;
    }

    bool consumeChar(int expected)
    {
        if (expected == -1 || peekChar() != expected)
            return false;
        getChar();
        return true;
    }

    [[gnu::always_inline]] void putBackChar(int c)
    {
        if (c == -1)
            return;
        mPutBack.push(static_cast<char>(c));
        moveBack(static_cast<unsigned char>(c));
    }

    // The first byte of `bytes` is the next one read.
    void putBackChars(std::string_view bytes)
    {
        mPutBack.push(bytes);
        bool hasLineFeed = false;
        for (char c : bytes)
            hasLineFeed |= c == '\n';
        if (!hasLineFeed)
        {
            mColumn = mColumn >= bytes.size() ? mColumn - bytes.size() : 0;
            return;
        }
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
            moveBack(static_cast<unsigned char>(*it));
    }

    size_t skipChars(std::string_view set);
    SourceLocation location() const;

    // Reads bytes while keep(byte) holds and appends them to `out`; the first
    // other byte stays unread. Same result as a getChar loop, but runs over
    // the source's window in bulk. keep('\n') must be false.
    template <typename Keep>
    void readWhile(ByteString& out, Keep keep)
    {
        scanWhile(keep, [&out](const char* bytes, size_t count) { out.append({ bytes, count }); });
    }

    // The same without keeping the bytes; returns how many were skipped.
    template <typename Keep>
    size_t skipWhile(Keep keep)
    {
        size_t skipped = 0;
        scanWhile(keep, [&skipped](const char*, size_t count) { skipped += count; });
        return skipped;
    }

protected:
    virtual int getCharFromSource() = 0;

    // A source that holds bytes in memory may lend them here; they are read
    // before the next call to getCharFromSource, without a virtual call each.
    void setWindow(const unsigned char* begin, const unsigned char* end)
    {
        mWindow = begin;
        mWindowEnd = end;
    }

private:
    // `sink` takes each stretch of accepted bytes, in reading order.
    template <typename Keep, typename Sink>
    void scanWhile(Keep keep, Sink sink)
    {
        for (;;)
        {
            if (!mPutBack.empty())
            {
                const char* const begin = mPutBack.data();
                const char* const stackEnd = begin + mPutBack.size();
                const char* end = begin;
                while (end != stackEnd && keep(static_cast<unsigned char>(*end)))
                    ++end;
                const auto count = static_cast<size_t>(end - begin);
                if (count > 0)
                {
                    sink(begin, count);
                    mColumn += count;
                    mPutBack.pop(count);
                }
                if (!mPutBack.empty())
                    return;
            }
            const unsigned char* end = mWindow;
            while (end != mWindowEnd && keep(*end))
                ++end;
            if (end != mWindow)
            {
                const auto count = static_cast<size_t>(end - mWindow);
                sink(reinterpret_cast<const char*>(mWindow), count);
                mColumn += count;
                mWindow = end;
            }
            if (mWindow != mWindowEnd)
                return;
            // The window is used up: the next byte comes from the source.
            const int c = getCharFromSource();
            if (c == -1)
                return;
            // Not yet counted in the position, so it goes back as it came.
            mPutBack.push(static_cast<char>(c));
        }
    }

    [[gnu::always_inline]] void moveForward(int c)
    {
        if (c == '\n')
        {
            mColumnStack.push_back(static_cast<int32_t>(mColumn));
            ++mLine;
            mColumn = 0;
        }
        else if (c != -1)
        {
            ++mColumn;
        }
    }
    [[gnu::always_inline]] void moveBack(unsigned char c)
    {
        if (c == '\n')
            moveBackOverLineFeed();
        else if (mColumn > 0)
            --mColumn;
    }
    void moveBackOverLineFeed();

    PutBackStack mPutBack;
    std::shared_ptr<const std::filesystem::path> mFile;
    uint64_t mLine = 0;
    uint64_t mColumn = 0;
    std::vector<int32_t> mColumnStack;
    const unsigned char* mWindow = nullptr;
    const unsigned char* mWindowEnd = nullptr;
};

} // namespace sfz
