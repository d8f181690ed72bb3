#include "ZipTestHelpers.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using ziptest::Add;
using ziptest::Patch16;
using ziptest::Patch32;
using ziptest::Read32At;
using ziptest::ReadArchive;
using ziptest::WriteArchive;

namespace
{

// Entries "abcde" (3 bytes) and "abcdefg" (empty): local headers at 0 and 38,
// central headers at 75 and 126, end record at 179, 201 bytes in all.
std::string TwoEntryArchive()
{
    zip::ZipFile archive;
    Add(archive, "abcde", "xyz");
    Add(archive, "abcdefg", "");
    return WriteArchive(archive);
}

// Entry "a" holds a well-formed local header of "b" announcing `announced`
// bytes, followed by `payload` bytes; the central header of the real entry
// "b" is then pointed at that inner header.
std::string ArchiveWithInnerHeader(uint32_t announced, size_t payload)
{
    std::string inner;
    auto put16 = [&inner](uint16_t v) { inner.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); };
    auto put32 = [&](uint32_t v) {
        put16(static_cast<uint16_t>(v & 0xFFFF));
        put16(static_cast<uint16_t>(v >> 16));
    };
    put32(0x04034B50);
    for (int i = 0; i < 5; ++i)
        put16(0); // version, flags, method, time, date
    put32(0);     // CRC
    put32(announced);
    put32(announced);
    put16(1);
    put16(0);
    inner += "b";
    inner += std::string(payload, 'p');

    zip::ZipFile archive;
    Add(archive, "a", inner);
    Add(archive, "b", "x");
    std::string bytes = WriteArchive(archive);
    const size_t centralB = 30 + 1 + inner.size() + 30 + 1 + 1 + 46 + 1;
    Patch32(bytes, centralB + 16, 0);
    Patch32(bytes, centralB + 20, announced);
    Patch32(bytes, centralB + 24, announced);
    Patch32(bytes, centralB + 42, 31);
    return bytes;
}

std::string ThrownText(const std::string& bytes)
{
    try
    {
        ReadArchive(bytes);
    }
    catch (const Orvanta::CException& e)
    {
        return e.what();
    }
    return "<no exception>";
}

// The what text is the message followed by "(file:line)".
void ExpectMessage(const std::string& message, const std::string& bytes)
{
    const std::string text = ThrownText(bytes);
    EXPECT_EQ(0u, text.find(message + "(")) << text;
}

struct MalformedCase
{
    const char* mLabel;
    std::function<std::string()> mBytes;
    std::function<std::string(const std::string&)> mMessage;
};

std::string Fixed(const char* text)
{
    return text;
}

const MalformedCase kMalformedCases[] = {
    {"second disk",
     [] {
         std::string b = TwoEntryArchive();
         Patch16(b, 183, 1);
         return b;
     },
     [](const std::string&) {
         return Fixed("We dont support more than one disk, this disk id is 1the central dir records start on disk 0");
     }},
    {"directory on another disk",
     [] {
         std::string b = TwoEntryArchive();
         Patch16(b, 185, 2);
         return b;
     },
     [](const std::string&) {
         return Fixed("We dont support more than one disk, this disk id is 0the central dir records start on disk 2");
     }},
    {"entry counts differ",
     [] {
         std::string b = TwoEntryArchive();
         Patch16(b, 187, 1);
         return b;
     },
     [](const std::string&) { return Fixed("We dont support more than one disk, this disk id is "); }},
    {"more entries counted than present",
     [] {
         std::string b = TwoEntryArchive();
         Patch16(b, 187, 3);
         Patch16(b, 189, 3);
         return b;
     },
     [](const std::string&) { return Fixed("incorrect file format, signature of dir central in zip file is 101010256"); }},
    {"broken end signature",
     [] {
         std::string b = TwoEntryArchive();
         Patch32(b, 179, 0x06054B51);
         return b;
     },
     [](const std::string&) {
         return Fixed("incorrect file format, signature of end dir central in zip file is 101010257");
     }},
    {"cut inside the central directory",
     [] { return TwoEntryArchive().substr(0, 150); },
     [](const std::string&) { return Fixed("incorrect file format, signature of end dir central in zip file is 0"); }},
    {"cut inside the end record",
     [] { return TwoEntryArchive().substr(0, 199); },
     [](const std::string&) { return Fixed("incorrect file format, zip file is truncated"); }},
    {"local header offset off its header",
     [] {
         std::string b = TwoEntryArchive();
         Patch32(b, 75 + 42, 1);
         return b;
     },
     [](const std::string& b) {
         return "incorrect file format, signature of local header in zip file is " + std::to_string(Read32At(b, 1));
     }},
    {"local header offset past the end",
     [] {
         std::string b = TwoEntryArchive();
         Patch32(b, 126 + 42, 0xFFFFFFF0);
         return b;
     },
     [](const std::string&) { return Fixed("incorrect file format, signature of local header in zip file is 0"); }},
    {"entry bytes past the end of the file",
     [] { return ArchiveWithInnerHeader(100000, 0); },
     [](const std::string&) { return Fixed("incorrect file format, zip file is truncated"); }},
    {"entries overlapping each other",
     [] { return ArchiveWithInnerHeader(200, 200); },
     [](const std::string&) { return Fixed("incorrect file format, entries are larger than the zip file"); }},
    {"local extra field",
     [] { return ziptest::ReadFileBytes(ziptest::TestDataPath("python_local_extra.zip")); },
     [](const std::string& b) {
         // The walk skips name and bytes but not the extra field, and lands inside the entry.
         const size_t landing = 30 + 9 + 31;
         return "incorrect file format, signature of end dir central in zip file is " +
                std::to_string(Read32At(b, landing));
     }},
};

void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.mLabel;
}

class ZipFileMalformed : public testing::TestWithParam<MalformedCase>
{
};

} // namespace

TEST_P(ZipFileMalformed, ThrowsAndLogsTheStructuralError)
{
    ziptest::LogCapture log;
    const std::string bytes = GetParam().mBytes();
    ASSERT_FALSE(bytes.empty());
    const std::string message = GetParam().mMessage(bytes);
    ExpectMessage(message, bytes);
    EXPECT_TRUE(log.HasLine("common", "error", message));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipFileMalformed, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             std::string name = info.param.mLabel;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ZipFileRead, InnerHeaderConstructionIsWellFormedApartFromItsSizes)
{
    // The construction of the refused cases above, with sizes that fit.
    const zip::ZipFile archive = ReadArchive(ArchiveWithInnerHeader(0, 0));
    EXPECT_EQ("", archive.mData.at("b"));
}

TEST(ZipFileRead, LocalHeaderThatDisagreesWithTheDirectoryListsEveryField)
{
    std::string bytes = TwoEntryArchive();
    const uint32_t crc = Read32At(bytes, 14);
    Patch32(bytes, 14, 7);
    bytes[30] = 'b'; // local name "bbcde"

    const std::string expected = "incorrect local header always 0[0]\n" + std::string(284, ' ') +
                                 "crc32, compressedsize, uncompressed, compressmethod, filename \n"
                                 "7[" + std::to_string(crc) + "]\n3[3]\n3[3]\n0[0]\nbbcde[abcde]\n";
    ExpectMessage(expected, bytes);
}

TEST(ZipFileRead, EntryNamesThatLeaveTheTargetFolderAreRefused)
{
    const struct
    {
        const char* mName;
        bool mSafe;
    } cases[] = {
        {"../evil.txt", false},     {"Bank/../../evil.txt", false}, {"/etc/passwd", false},
        {"\\evil.txt", false},      {"Bank\\..\\..\\evil", false},  {"..", false},
        {"Bank/..", false},         {"Bank/preset.xml", true},      {"a..b/c..", true},
        {"..hidden/.x", true},      {"dir/", true},                 {"C:evil.txt", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        zip::ZipFile archive;
        ASSERT_TRUE(Add(archive, c.mName, "data"));
        const std::string bytes = WriteArchive(archive);
        if (c.mSafe)
            EXPECT_EQ("data", ReadArchive(bytes).mData.at(c.mName));
        else
            ExpectMessage(std::string("incorrect file format, unsafe entry name ") + c.mName, bytes);
    }
}

TEST(ZipFileRead, EveryTruncationIsEmptyOrThrows)
{
    const std::string bytes = TwoEntryArchive();
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        const std::string cut = bytes.substr(0, length);
        if (length < 4)
            EXPECT_TRUE(ReadArchive(cut).mDirectory.empty());
        else
            EXPECT_THROW(ReadArchive(cut), Orvanta::CException);
    }
    EXPECT_EQ(2u, ReadArchive(bytes).mDirectory.size());
}

TEST(ZipFileRead, RandomDamageGivesAnArchiveOrCException)
{
    const std::string original = ziptest::ReadFileBytes(ziptest::TestDataPath("python_stored.zip"));
    ASSERT_FALSE(original.empty());
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        try
        {
            const zip::ZipFile archive = ReadArchive(bytes);
            for (const zip::ZipDirectoryEntry& entry : archive.mDirectory)
                EXPECT_TRUE(archive.mData.contains(entry.mName));
        }
        catch (const Orvanta::CException&)
        {
        }
    }
}
