// Archives exchanged with Python's zipfile, an independent reader and writer.

#include "ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <sys/wait.h>

using ziptest::Add;
using ziptest::ReadArchive;

namespace
{

struct ListedEntry
{
    std::string mName;
    uint32_t mCrc32 = 0;
    uint64_t mSize = 0;
    int mCompressType = -1;
    std::array<int, 6> mDateTime{}; // year, month, day, hour, minute, second
    std::string mContent;
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    if (hex == "-")
        return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs the interop script; fails the test unless it exits with 0.
std::vector<ListedEntry> RunInterop(const std::string& arguments)
{
    const std::string command = "python3 '" + ziptest::TestDataPath("zip_interop.py") + "' " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::array<char, 65536> chunk;
    size_t count = 0;
    while ((count = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), count);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    std::vector<ListedEntry> entries;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string name;
        std::string crc;
        std::string content;
        ListedEntry entry;
        fields >> name >> crc >> entry.mSize >> entry.mCompressType;
        for (int& value : entry.mDateTime)
            fields >> value;
        fields >> content;
        EXPECT_FALSE(fields.fail()) << line;
        entry.mName = FromHex(name);
        entry.mCrc32 = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
        entry.mContent = FromHex(content);
        entries.push_back(entry);
    }
    return entries;
}

std::array<int, 6> DecodeDosDateTime(const zip::ZipDirectoryEntry& entry)
{
    return {(entry.mModificationDate >> 9) + 1980, (entry.mModificationDate >> 5) & 0x0F,
            entry.mModificationDate & 0x1F,        entry.mModificationTime >> 11,
            (entry.mModificationTime >> 5) & 0x3F, (entry.mModificationTime & 0x1F) * 2};
}

void ExpectSameEntries(const std::vector<ListedEntry>& listed, const zip::ZipFile& archive)
{
    ASSERT_EQ(listed.size(), archive.mDirectory.size());
    ASSERT_EQ(listed.size(), archive.mData.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const zip::ZipDirectoryEntry& entry = archive.mDirectory[i];
        SCOPED_TRACE(entry.mName);
        EXPECT_EQ(listed[i].mName, entry.mName);
        EXPECT_EQ(listed[i].mCrc32, entry.mCrc32);
        EXPECT_EQ(listed[i].mSize, entry.mUncompressedSize);
        EXPECT_EQ(0, listed[i].mCompressType);
        EXPECT_EQ(listed[i].mDateTime, DecodeDosDateTime(entry));
        EXPECT_EQ(listed[i].mContent, archive.mData.at(entry.mName));
    }
}

} // namespace

TEST(ZipFileInterop, PythonReadsWhatWeWrite)
{
    std::mt19937 random(7);
    zip::ZipFile archive;
    ASSERT_TRUE(Add(archive, "check.txt", "123456789"));
    ASSERT_TRUE(Add(archive, "empty.bin", ""));
    ASSERT_TRUE(Add(archive, "Pr\xC3\xA9sets/\xC3\xA9t\xC3\xA9.xml", "<preset/>"));
    for (int i = 0; i < 50; ++i)
    {
        std::string bytes(random() % 20000, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random() & 0xFF);
        ASSERT_TRUE(Add(archive, "Bank/preset " + std::to_string(i) + ".bin", bytes));
    }

    const ziptest::TemporaryFolder folder;
    const std::filesystem::path path = folder.Path() / "ours.zip";
    {
        std::ofstream file(path, std::ios::binary);
        archive.Write(file);
        ASSERT_TRUE(file.good());
    }
    ExpectSameEntries(RunInterop("list '" + path.string() + "'"), archive);
}

TEST(ZipFileInterop, WeReadWhatPythonWrites)
{
    const ziptest::TemporaryFolder folder;
    const std::filesystem::path path = folder.Path() / "python.zip";
    const std::vector<ListedEntry> listed = RunInterop("write '" + path.string() + "' 11");
    ASSERT_GT(listed.size(), 100u);

    std::ifstream file(path, std::ios::binary);
    const zip::ZipFile archive(file);
    ExpectSameEntries(listed, archive);
}

TEST(ZipFileInterop, StoredFixtureReadsWithItsNamesBytesAndTimes)
{
    const zip::ZipFile archive = ReadArchive(ziptest::ReadFileBytes(ziptest::TestDataPath("python_stored.zip")));
    std::string image;
    for (int i = 0; i < 256; ++i)
        image.push_back(static_cast<char>(i));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Bank/preset1.xml", "<preset name=\"Init\"/>\n"},
        {"Bank/image.bin", image},
        {"empty.txt", ""},
        {"dir/", ""},
    };
    ASSERT_EQ(expected.size(), archive.mDirectory.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const zip::ZipDirectoryEntry& entry = archive.mDirectory[i];
        EXPECT_EQ(expected[i].first, entry.mName);
        EXPECT_EQ(expected[i].second, archive.mData.at(entry.mName));
        EXPECT_EQ(expected[i].second.size(), entry.mCompressedSize);
        EXPECT_EQ((std::array<int, 6>{2021, 6, 15, 12, 30, 44}), DecodeDosDateTime(entry));
    }
    EXPECT_EQ(0x29058C73u, archive.mDirectory[1].mCrc32); // CRC-32 of the bytes 0 to 255
}
