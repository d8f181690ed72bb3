#include "Reader.h"

namespace sfz
{

namespace
{
constexpr size_t kReservedLookahead = 256;
}

Reader::Reader(const std::filesystem::path& file)
    : mPutBack(kReservedLookahead)
    , mFile(std::make_shared<const std::filesystem::path>(file))
{
    mColumnStack.reserve(kReservedLookahead);
}

size_t Reader::skipChars(std::string_view set)
{
    // The sets are a few bytes long: a plain loop beats a call to memchr.
    const auto inSet = [set](int c) {
        for (char member : set)
            if (static_cast<unsigned char>(member) == c)
                return true;
        return false;
    };
    size_t count = 0;
    for (;;)
    {
        const int c = getChar();
        if (c == -1)
            break;
        if (!inSet(c))
        {
            putBackChar(c);
            break;
        }
        ++count;
    }
    return count;
}

SourceLocation Reader::location() const
{
    return SourceLocation { mFile, mLine, mColumn };
}

void Reader::moveBackOverLineFeed()
{
    // Only bytes just read are put back, so the entry is there; stay sane if not.
    if (mLine > 0)
        --mLine;
    if (!mColumnStack.empty())
    {
        mColumn = static_cast<uint64_t>(static_cast<uint32_t>(mColumnStack.back()));
        mColumnStack.pop_back();
    }
    else
    {
        mColumn = 0;
    }
}

} // namespace sfz
