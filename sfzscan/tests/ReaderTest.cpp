#include "FileReader.h"
#include "Reader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace
{

class StringReader final : public sfz::Reader
{
public:
    explicit StringReader(std::string text)
        : sfz::Reader("memory.sfz")
        , mText(std::move(text))
    {
    }

protected:
    int getCharFromSource() override
    {
        if (mPosition == mText.size())
            return -1;
        return static_cast<unsigned char>(mText[mPosition++]);
    }

private:
    std::string mText;
    size_t mPosition = 0;
};

std::string at(const sfz::Reader& reader)
{
    return sfztest::formatLocation(reader.location());
}

TEST(Reader, LineFeedPutBackRestoresThePreviousLineEnd)
{
    StringReader reader("ab\ncd");
    EXPECT_EQ(reader.getChar(), 'a');
    EXPECT_EQ(reader.getChar(), 'b');
    EXPECT_EQ(reader.getChar(), '\n');
    EXPECT_EQ(at(reader), "1:0");
    reader.putBackChar('\n');
    EXPECT_EQ(at(reader), "0:2");
    EXPECT_EQ(reader.getChar(), '\n');
    EXPECT_EQ(at(reader), "1:0");
    EXPECT_EQ(reader.getChar(), 'c');
    EXPECT_EQ(at(reader), "1:1");
}

TEST(Reader, PutBackSequenceIsReadInItsOwnOrderAndEndsWhereItStarted)
{
    StringReader reader("xyz!");
    std::string read;
    for (int i = 0; i < 3; ++i)
        read.push_back(static_cast<char>(reader.getChar()));
    ASSERT_EQ(read, "xyz");
    reader.putBackChars(read);
    EXPECT_EQ(at(reader), "0:0");
    EXPECT_EQ(reader.getChar(), 'x');
    EXPECT_EQ(reader.getChar(), 'y');
    EXPECT_EQ(reader.getChar(), 'z');
    EXPECT_EQ(at(reader), "0:3");
    EXPECT_EQ(reader.getChar(), '!');
}

TEST(Reader, PositionsSurviveReadingAndPuttingBackSeveralLines)
{
    StringReader reader("one\ntwo words\n\nfour");
    std::string read;
    for (int i = 0; i < 16; ++i)
        read.push_back(static_cast<char>(reader.getChar()));
    EXPECT_EQ(at(reader), "3:1");
    reader.putBackChars(read.substr(5));
    EXPECT_EQ(at(reader), "1:1");
    reader.putBackChars(read.substr(0, 5));
    EXPECT_EQ(at(reader), "0:0");
    std::string again;
    for (int i = 0; i < 16; ++i)
        again.push_back(static_cast<char>(reader.getChar()));
    EXPECT_EQ(again, read);
    EXPECT_EQ(at(reader), "3:1");
}

TEST(Reader, EndOfInputIsStableAndDistinctFromByte255)
{
    StringReader reader("\xFF");
    EXPECT_EQ(reader.peekChar(), 255);
    EXPECT_EQ(reader.getChar(), 255);
    EXPECT_EQ(reader.peekChar(), -1);
    EXPECT_EQ(at(reader), "0:1");
    EXPECT_EQ(reader.getChar(), -1);
    EXPECT_EQ(reader.getChar(), -1);
    EXPECT_EQ(at(reader), "0:1");
    EXPECT_FALSE(reader.consumeChar('x'));
    reader.putBackChar(-1);
    EXPECT_EQ(reader.getChar(), -1);
}

TEST(Reader, SkipAndConsumeStopAtTheFirstOtherByte)
{
    StringReader reader("  \tx=");
    EXPECT_EQ(reader.skipChars(""), 0u);
    EXPECT_EQ(reader.skipChars(" \t"), 3u);
    EXPECT_EQ(reader.peekChar(), 'x');
    EXPECT_FALSE(reader.consumeChar('='));
    EXPECT_EQ(reader.peekChar(), 'x');
    EXPECT_TRUE(reader.consumeChar('x'));
    EXPECT_TRUE(reader.consumeChar('='));
    EXPECT_EQ(reader.skipChars(" "), 0u);
}

TEST(Reader, BulkReadsMatchByteReadsAcrossPutBack)
{
    StringReader reader("name=value rest\nnext");
    const auto isName = [](int c) { return c >= 'a' && c <= 'z'; };
    sfz::ByteString word;
    reader.readWhile(word, isName);
    EXPECT_EQ(word.view(), "name");
    EXPECT_EQ(at(reader), "0:4");
    reader.putBackChars("name");
    reader.getChar();
    word.clear();
    reader.readWhile(word, isName); // three bytes from the put-back stack, none from the source
    EXPECT_EQ(word.view(), "ame");
    EXPECT_EQ(reader.getChar(), '=');
    EXPECT_EQ(reader.skipWhile(isName), 5u);
    EXPECT_EQ(reader.skipWhile([](int c) { return c != '\n'; }), 5u);
    EXPECT_EQ(at(reader), "0:15");
    EXPECT_EQ(reader.getChar(), '\n');
    EXPECT_EQ(reader.skipWhile(isName), 4u);
    EXPECT_EQ(at(reader), "1:4");
    EXPECT_EQ(reader.getChar(), -1);
}

TEST(Reader, CarriageReturnIsAnOrdinaryByte)
{
    StringReader reader("a\rb");
    reader.getChar();
    reader.getChar();
    EXPECT_EQ(at(reader), "0:2");
}

TEST(Reader, LocationsKeepTheirPathAfterTheReaderIsGone)
{
    sfz::SourceLocation location;
    {
        StringReader reader("abc");
        reader.getChar();
        location = reader.location();
    }
    ASSERT_TRUE(location.file);
    EXPECT_EQ(location.file->string(), "memory.sfz");
    EXPECT_EQ(location.column, 1u);
}

std::string readAll(sfz::Reader& reader)
{
    std::string out;
    for (int c = reader.getChar(); c != -1; c = reader.getChar())
        out.push_back(static_cast<char>(c));
    return out;
}

TEST(FileReader, FoldsCrLfPairsAndKeepsLoneCarriageReturns)
{
    sfztest::TempFolder folder;
    // A pair straddling the read buffer's edge folds too.
    std::string text = "a\r\nb\rc\r\n\r\n";
    const std::string filler(64 * 1024 - text.size() - 1, 'x');
    text += filler + "\r\ny\r";
    sfz::FileReader reader(folder.write("crlf.sfz", text));
    ASSERT_FALSE(reader.hasError());
    const std::string expected = "a\nb\rc\n\n" + filler + "\ny\r";
    const std::string read = readAll(reader);
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected) << "first difference at " << std::distance(read.begin(), std::mismatch(read.begin(), read.end(), expected.begin(), expected.end()).first);
    EXPECT_EQ(at(reader), "4:2");
    EXPECT_FALSE(reader.hasError());
}

TEST(FileReader, BulkReadsCrossBlockEdges)
{
    sfztest::TempFolder folder;
    const std::string longRun(200 * 1024, 'a');
    sfz::FileReader reader(folder.write("long.sfz", "x\r\n" + longRun + "\r\nb"));
    EXPECT_EQ(reader.getChar(), 'x');
    EXPECT_EQ(reader.getChar(), '\n');
    sfz::ByteString run;
    reader.readWhile(run, [](int c) { return c == 'a'; });
    EXPECT_EQ(run.size(), longRun.size());
    EXPECT_EQ(at(reader), "1:" + std::to_string(longRun.size()));
    reader.putBackChars(run.view().substr(run.size() - 10));
    EXPECT_EQ(reader.skipWhile([](int c) { return c != '\n'; }), 10u);
    EXPECT_EQ(reader.getChar(), '\n');
    EXPECT_EQ(reader.getChar(), 'b');
    EXPECT_EQ(at(reader), "2:1");
}

TEST(FileReader, ReadsEveryByteValue)
{
    sfztest::TempFolder folder;
    std::string text;
    for (int c = 0; c < 256; ++c)
        if (c != '\r')
            text.push_back(static_cast<char>(c));
    sfz::FileReader reader(folder.write("bytes.bin", text));
    EXPECT_EQ(readAll(reader), text);
}

TEST(FileReader, RefusesWhatIsNotARegularFile)
{
    sfztest::TempFolder folder;
    const auto fifo = folder.path() / "pipe.sfz";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path cases[] = {
        folder.path() / "missing.sfz",
        folder.path(),
        "/dev/null",
        fifo,
        std::filesystem::path(std::string("a\0b.sfz", 7)),
    };
    for (const auto& path : cases)
    {
        sfz::FileReader reader(path);
        EXPECT_TRUE(reader.hasError()) << path;
        EXPECT_EQ(reader.getChar(), -1) << path;
    }
}

} // namespace
