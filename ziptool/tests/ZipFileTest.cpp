#include "ZipTestHelpers.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

using ziptest::Add;
using ziptest::Read16At;
using ziptest::Read32At;
using ziptest::ReadArchive;
using ziptest::WriteArchive;

namespace
{

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;

// Reports the size its end seek gives, without holding any byte.
class SizeOnlyBuffer : public std::streambuf
{
public:
    explicit SizeOnlyBuffer(std::streamoff size)
        : mSize(size)
    {
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        if (direction == std::ios_base::beg)
            mPosition = offset;
        else if (direction == std::ios_base::end)
            mPosition = mSize + offset;
        else
            mPosition += offset;
        return pos_type(mPosition);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        mPosition = position;
        return position;
    }

private:
    std::streamoff mSize;
    std::streamoff mPosition = 0;
};

std::string BinaryBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace

TEST(ZipFileWrite, TwoEntriesLayOutLocalHeadersDirectoryAndEndRecord)
{
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "abcde", "xyz"));
    ASSERT_TRUE(Add(archive, "abcdefg", ""));
    ASSERT_EQ(2u, archive.mDirectory.size());
    EXPECT_EQ(0u, archive.mDirectory[0].mLocalHeaderOffset);
    EXPECT_EQ(38u, archive.mDirectory[1].mLocalHeaderOffset);

    const std::string bytes = WriteArchive(archive);
    ASSERT_EQ(201u, bytes.size());
    EXPECT_EQ(kLocalSignature, Read32At(bytes, 0));
    EXPECT_EQ(kLocalSignature, Read32At(bytes, 38));
    EXPECT_EQ(kCentralSignature, Read32At(bytes, 75));
    EXPECT_EQ(kCentralSignature, Read32At(bytes, 75 + 51));
    EXPECT_EQ(kEndSignature, Read32At(bytes, 179));
    EXPECT_EQ(0u, Read16At(bytes, 179 + 4));
    EXPECT_EQ(0u, Read16At(bytes, 179 + 6));
    EXPECT_EQ(2u, Read16At(bytes, 179 + 8));
    EXPECT_EQ(2u, Read16At(bytes, 179 + 10));
    EXPECT_EQ(104u, Read32At(bytes, 179 + 12));
    EXPECT_EQ(75u, Read32At(bytes, 179 + 16));
    EXPECT_EQ(0u, Read16At(bytes, 179 + 20));
    // Local header of the first entry: sizes, name length, no extra field, then name and bytes.
    EXPECT_EQ(3u, Read32At(bytes, 18));
    EXPECT_EQ(3u, Read32At(bytes, 22));
    EXPECT_EQ(5u, Read16At(bytes, 26));
    EXPECT_EQ(0u, Read16At(bytes, 28));
    EXPECT_EQ("abcdexyz", bytes.substr(30, 8));
    // Central header of the second entry points at its local header.
    EXPECT_EQ(38u, Read32At(bytes, 126 + 42));
}

TEST(ZipFileAdd, EntryCarriesStandardCrcSizesAndLocalTime)
{
    const std::time_t before = std::time(nullptr);
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "check.txt", "123456789"));
    const zip::ZipDirectoryEntry& entry = archive.mDirectory.at(0);
    EXPECT_EQ(0xCBF43926u, entry.mCrc32); // the standard check value of CRC-32
    EXPECT_EQ(9u, entry.mCompressedSize);
    EXPECT_EQ(9u, entry.mUncompressedSize);
    EXPECT_EQ(0u, entry.mCompressionMethod);
    EXPECT_EQ(0u, entry.mVersionMadeBy);
    EXPECT_EQ(0u, entry.mFlags);
    EXPECT_TRUE(entry.mExtraField.empty());
    EXPECT_TRUE(entry.mComment.empty());

    std::tm local{};
    ASSERT_NE(nullptr, localtime_r(&before, &local));
    EXPECT_EQ(local.tm_year + 1900, (entry.mModificationDate >> 9) + 1980);
    EXPECT_EQ(local.tm_mon + 1, (entry.mModificationDate >> 5) & 0x0F);
    EXPECT_EQ(local.tm_hour, entry.mModificationTime >> 11);
}

TEST(ZipFileAdd, DuplicateNameIsRefusedWithWarningAndChangesNothing)
{
    ziptest::LogCapture log;
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "preset.xml", "first"));
    const std::string before = WriteArchive(archive);

    EXPECT_FALSE(Add(archive, "preset.xml", "second"));
    EXPECT_EQ(1u, archive.mDirectory.size());
    EXPECT_EQ("first", archive.mData.at("preset.xml"));
    EXPECT_EQ(before, WriteArchive(archive));
    EXPECT_TRUE(log.HasLine("common", "warning", "This file preset.xml is already in the ZipFile"));
}

TEST(ZipFileAdd, ReadsTheWholeStreamWhateverTheCallersPosition)
{
    std::istringstream input("whole content");
    std::string word;
    while (input >> word)
    {
    }
    ASSERT_TRUE(input.eof());

    zip::ZipFile archive;
    ASSERT_TRUE(archive.AddFile("a.txt", input));
    EXPECT_EQ("whole content", archive.mData.at("a.txt"));
}

TEST(ZipFileRoundTrip, KeepsNamesBytesCrcsTimesAndDates)
{
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "Bank/preset 1.xml", "<preset/>"));
    ASSERT_TRUE(Add(archive, "Bank/image.png", BinaryBytes(100000, 1)));
    ASSERT_TRUE(Add(archive, "empty", ""));
    ASSERT_TRUE(Add(archive, "Pr\xC3\xA9sets/\xC3\xA9t\xC3\xA9.txt", BinaryBytes(257, 2)));
    ASSERT_TRUE(Add(archive, std::string(65535, 'n'), "longest name"));

    const zip::ZipFile read = ReadArchive(WriteArchive(archive));
    EXPECT_EQ(archive.mData, read.mData);
    ASSERT_EQ(archive.mDirectory.size(), read.mDirectory.size());
    for (size_t i = 0; i < archive.mDirectory.size(); ++i)
    {
        const zip::ZipDirectoryEntry& written = archive.mDirectory[i];
        const zip::ZipDirectoryEntry& back = read.mDirectory[i];
        EXPECT_EQ(written.mName, back.mName);
        EXPECT_EQ(written.mCrc32, back.mCrc32);
        EXPECT_EQ(written.mCompressedSize, back.mCompressedSize);
        EXPECT_EQ(written.mUncompressedSize, back.mUncompressedSize);
        EXPECT_EQ(written.mModificationTime, back.mModificationTime);
        EXPECT_EQ(written.mModificationDate, back.mModificationDate);
        EXPECT_EQ(written.mLocalHeaderOffset, back.mLocalHeaderOffset);
    }
    // Written again, the archive read back gives the same bytes.
    EXPECT_EQ(WriteArchive(archive), WriteArchive(read));
}

TEST(ZipFileWrite, StartsAtPositionZeroOfTheStream)
{
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "a", "b"));
    const std::string expected = WriteArchive(archive);

    std::stringstream stream;
    stream << "some text that stands before";
    archive.Write(stream);
    EXPECT_EQ(expected, stream.str().substr(0, expected.size()));
}

TEST(ZipFileWrite, DirectoryEntryWithoutBytesThrowsAndWritesNothing)
{
    ziptest::LogCapture log;
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "kept", "bytes"));
    ASSERT_TRUE(Add(archive, "lost", "bytes"));
    archive.mData.erase("lost");

    std::ostringstream output;
    try
    {
        archive.Write(output);
        FAIL() << "no exception";
    }
    catch (const Orvanta::CException& e)
    {
        EXPECT_EQ(0u, std::string(e.what()).find("ZipFile is corrupted, a directory entry does not exist in datas("));
    }
    EXPECT_TRUE(output.str().empty());
    EXPECT_TRUE(log.HasLine("common", "error", "ZipFile is corrupted, a directory entry does not exist in datas"));

    // Adding needs the bytes of every earlier entry to place the new one.
    EXPECT_FALSE(Add(archive, "next", "x"));
    EXPECT_TRUE(log.HasLine("common", "warning", "This file lost is in the directories entry but not in the data map"));
}

TEST(ZipFileRead, PlainTextGivesEmptyArchiveWithWarning)
{
    ziptest::LogCapture log;
    for (const std::string& bytes : {ziptest::ReadFileBytes(ziptest::TestDataPath("plain.txt")), std::string(),
                                     std::string("PK\x03")})
    {
        const zip::ZipFile archive = ReadArchive(bytes);
        EXPECT_TRUE(archive.mData.empty());
        EXPECT_TRUE(archive.mDirectory.empty());
    }
    EXPECT_TRUE(log.HasLine("common", "warning", "there is no data in this zip, or it is corrupted"));
}

TEST(ZipFileRead, CentralDirectoryOffsetThatDisagreesOnlyLogs)
{
    ziptest::LogCapture log;
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "abcde", "xyz"));
    std::string bytes = WriteArchive(archive);
    ziptest::Patch32(bytes, bytes.size() - 6, 12345);

    const zip::ZipFile read = ReadArchive(bytes);
    EXPECT_EQ("xyz", read.mData.at("abcde"));
    EXPECT_TRUE(log.HasLine("common", "error",
                            "the position of the central directory computed by parsing the file and the one using "
                            "the end central dir are different"));
}

TEST(ZipFileLimits, AddRefusesWhatTheFormatCannotHold)
{
    ziptest::LogCapture log;
    {
        SCOPED_TRACE("entry of 4 GiB");
        zip::ZipFile archive;
        SizeOnlyBuffer buffer(std::streamoff{1} << 32);
        std::istream input(&buffer);
        EXPECT_FALSE(archive.AddFile("huge.bin", input));
        EXPECT_TRUE(archive.mData.empty());
        EXPECT_TRUE(archive.mDirectory.empty());
        EXPECT_TRUE(log.HasLine("common", "error", "This file huge.bin is too large for the ZipFile"));
    }
    {
        SCOPED_TRACE("name of 65536 bytes");
        zip::ZipFile archive;
        EXPECT_FALSE(Add(archive, std::string(65536, 'n'), "x"));
        EXPECT_TRUE(archive.mData.empty());
        EXPECT_TRUE(archive.mDirectory.empty());
    }
    {
        SCOPED_TRACE("65536th entry");
        zip::ZipFile archive;
        archive.mDirectory.resize(65535);
        EXPECT_FALSE(Add(archive, "one more", "x"));
        EXPECT_TRUE(archive.mData.empty());
        EXPECT_EQ(65535u, archive.mDirectory.size());
    }
}

TEST(ZipFileLimits, WriteHoldsAtMost65535EntriesAndRefusesMore)
{
    zip::ZipFile archive;
    uint32_t offset = 0;
    for (int i = 0; i < 65535; ++i)
    {
        zip::ZipDirectoryEntry entry;
        entry.mName = std::to_string(i);
        entry.mLocalHeaderOffset = offset;
        offset += 30 + static_cast<uint32_t>(entry.mName.size());
        archive.mData[entry.mName];
        archive.mDirectory.push_back(entry);
    }
    const zip::ZipFile read = ReadArchive(WriteArchive(archive));
    EXPECT_EQ(65535u, read.mDirectory.size());
    EXPECT_EQ(65535u, read.mData.size());

    archive.mDirectory.push_back(archive.mDirectory.back());
    std::ostringstream output;
    EXPECT_THROW(archive.Write(output), Orvanta::CException);
    EXPECT_TRUE(output.str().empty());
}

TEST(ZipFileLimits, WriteRefusesFieldsLongerThan16Bits)
{
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "a", "b"));
    archive.mDirectory[0].mComment.assign(65536, 'c');
    std::ostringstream output;
    EXPECT_THROW(archive.Write(output), Orvanta::CException);
    EXPECT_TRUE(output.str().empty());

    archive.mDirectory[0].mComment.assign(65535, 'c');
    EXPECT_EQ(std::string(65535, 'c'), ReadArchive(WriteArchive(archive)).mDirectory.at(0).mComment);
}
