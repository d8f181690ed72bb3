#include "ziptool/src/ZipFile.h"

#include "basictools/CException.h"
#include "basictools/LogStatements.h"

#include <boost/crc.hpp>

#include <ctime>
#include <limits>
#include <sstream>
#include <string_view>

namespace zip
{

namespace
{

constexpr std::string_view kCategory = "common";

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndOfCentralDirectorySignature = 0x06054B50;

constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kCentralHeaderSize = 46;
constexpr uint64_t kEndRecordFieldsSize = 18; // the end record after its signature

constexpr uint64_t kMaxCount = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kMaxFieldLength = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kMaxSize = std::numeric_limits<uint32_t>::max();

const std::string kTruncatedText = "incorrect file format, zip file is truncated";

// Logs and throws; the exception names the caller's place.
[[noreturn]] void Fail(const std::string& message, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    ORV_LOG(kCategory, CLog::kError, message);
    throw Orvanta::CException(message, file, line);
}

// Extraction builds paths from entry names: only relative names that stay
// below the target folder are accepted.
bool IsSafeEntryName(std::string_view name)
{
    if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Little-endian fields at explicit positions of a seekable buffer. A read
// past the end gives zero and still advances the position, so a walk over a
// truncated archive ends on a signature that does not match.
class ArchiveReader
{
public:
    explicit ArchiveReader(std::streambuf* buffer)
        : mStream(buffer)
    {
        mStream.seekg(0, std::ios::end);
        const std::streamoff end = mStream.tellg();
        mSize = (mStream && end > 0) ? static_cast<uint64_t>(end) : 0;
    }

    uint64_t Size() const { return mSize; }
    uint64_t Position() const { return mPosition; }
    void Seek(uint64_t position) { mPosition = position; }
    void Skip(uint64_t count) { mPosition += count; }
    bool Fits(uint64_t count) const { return mPosition <= mSize && count <= mSize - mPosition; }

    uint16_t Read16()
    {
        unsigned char bytes[2] = {};
        if (!ReadBytes(reinterpret_cast<char*>(bytes), sizeof(bytes)))
            return 0;
        return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }

    uint32_t Read32()
    {
        unsigned char bytes[4] = {};
        if (!ReadBytes(reinterpret_cast<char*>(bytes), sizeof(bytes)))
            return 0;
        return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }

    // Refuses to read past the end before allocating anything.
    std::string ReadString(uint64_t count)
    {
        if (!Fits(count))
            Fail(kTruncatedText);
        std::string text(static_cast<size_t>(count), '\0');
        if (!ReadBytes(text.data(), text.size()))
            Fail(kTruncatedText);
        return text;
    }

private:
    bool ReadBytes(char* out, size_t count)
    {
        if (!Fits(count))
        {
            mPosition += count;
            return false;
        }
        mStream.clear();
        mStream.seekg(static_cast<std::streamoff>(mPosition));
        mStream.read(out, static_cast<std::streamsize>(count));
        const bool complete = mStream.gcount() == static_cast<std::streamsize>(count);
        mPosition += count;
        return complete;
    }

    std::istream mStream;
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
};

void Put16(std::string& out, uint64_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint64_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

uint32_t ComputeCrc32(const std::string& bytes)
{
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

} // namespace

ZipFile::ZipFile(std::istream& stream)
{
    ArchiveReader reader(stream.rdbuf());

    uint32_t signature = reader.Read32();
    if (signature != kLocalHeaderSignature)
    {
        ORV_LOG(kCategory, CLog::kWarning, "there is no data in this zip, or it is corrupted");
        return;
    }

    // Walk the local entries. The extra-length field is not used, so an
    // archive with local extra fields lands inside an entry here.
    while (signature == kLocalHeaderSignature)
    {
        reader.Skip(14);
        const uint32_t compressedSize = reader.Read32();
        reader.Skip(4);
        const uint16_t nameLength = reader.Read16();
        reader.Skip(2 + uint64_t{nameLength} + compressedSize);
        signature = reader.Read32();
    }

    const uint64_t centralStart = reader.Position() - 4;
    while (signature == kCentralHeaderSignature)
    {
        reader.Skip(24);
        const uint16_t nameLength = reader.Read16();
        const uint16_t extraLength = reader.Read16();
        const uint16_t commentLength = reader.Read16();
        reader.Skip(12 + uint64_t{nameLength} + extraLength + commentLength);
        signature = reader.Read32();
    }

    if (signature != kEndOfCentralDirectorySignature)
        Fail("incorrect file format, signature of end dir central in zip file is " + std::to_string(signature));
    if (!reader.Fits(kEndRecordFieldsSize))
        Fail(kTruncatedText);

    const uint16_t diskNumber = reader.Read16();
    const uint16_t centralDisk = reader.Read16();
    if (diskNumber != 0 || centralDisk != 0)
        Fail("We dont support more than one disk, this disk id is " + std::to_string(diskNumber) +
             "the central dir records start on disk " + std::to_string(centralDisk));

    const uint16_t entriesOnDisk = reader.Read16();
    const uint16_t entriesTotal = reader.Read16();
    if (entriesOnDisk != entriesTotal)
        Fail("We dont support more than one disk, this disk id is ");

    reader.Read32(); // directory size, not needed
    const uint32_t centralOffset = reader.Read32();
    if (centralOffset != centralStart)
        ORV_LOG(kCategory, CLog::kError,
                "the position of the central directory computed by parsing the file and the one using the end "
                "central dir are different");

    reader.Seek(centralStart);
    std::vector<ZipDirectoryEntry> directory;
    for (uint16_t i = 0; i < entriesTotal; ++i)
    {
        signature = reader.Read32();
        if (signature != kCentralHeaderSignature)
            Fail("incorrect file format, signature of dir central in zip file is " + std::to_string(signature));
        ZipDirectoryEntry entry;
        entry.mVersionMadeBy = reader.Read16();
        entry.mVersionNeeded = reader.Read16();
        entry.mFlags = reader.Read16();
        entry.mCompressionMethod = reader.Read16();
        entry.mModificationTime = reader.Read16();
        entry.mModificationDate = reader.Read16();
        entry.mCrc32 = reader.Read32();
        entry.mCompressedSize = reader.Read32();
        entry.mUncompressedSize = reader.Read32();
        const uint16_t nameLength = reader.Read16();
        const uint16_t extraLength = reader.Read16();
        const uint16_t commentLength = reader.Read16();
        entry.mDiskNumberStart = reader.Read16();
        entry.mInternalAttributes = reader.Read16();
        entry.mExternalAttributes = reader.Read32();
        entry.mLocalHeaderOffset = reader.Read32();
        entry.mName = reader.ReadString(nameLength);
        entry.mExtraField = reader.ReadString(extraLength);
        entry.mComment = reader.ReadString(commentLength);
        if (!IsSafeEntryName(entry.mName))
            Fail("incorrect file format, unsafe entry name " + entry.mName);
        directory.push_back(std::move(entry));
    }

    // Entries may not overlap, so together they never exceed the file.
    uint64_t totalBytes = 0;
    std::map<std::string, std::string> data;
    for (const ZipDirectoryEntry& entry : directory)
    {
        reader.Seek(entry.mLocalHeaderOffset);
        signature = reader.Read32();
        if (signature != kLocalHeaderSignature)
            Fail("incorrect file format, signature of local header in zip file is " + std::to_string(signature));
        const uint16_t versionNeeded = reader.Read16();
        reader.Skip(2); // flags
        const uint16_t compressionMethod = reader.Read16();
        reader.Skip(2 + 2); // time and date
        const uint32_t crc32 = reader.Read32();
        const uint32_t compressedSize = reader.Read32();
        const uint32_t uncompressedSize = reader.Read32();
        const uint16_t nameLength = reader.Read16();
        const uint16_t extraLength = reader.Read16();
        const std::string name = reader.Fits(nameLength) ? reader.ReadString(nameLength) : std::string();
        reader.Skip(extraLength);

        if (crc32 != entry.mCrc32 || compressedSize != entry.mCompressedSize ||
            uncompressedSize != entry.mUncompressedSize || compressionMethod != entry.mCompressionMethod ||
            name != entry.mName)
        {
            std::ostringstream text;
            text << "incorrect local header always " << versionNeeded << "[" << entry.mVersionNeeded << "]\n"
                 << std::string(284, ' ') << "crc32, compressedsize, uncompressed, compressmethod, filename \n"
                 << crc32 << "[" << entry.mCrc32 << "]\n"
                 << compressedSize << "[" << entry.mCompressedSize << "]\n"
                 << uncompressedSize << "[" << entry.mUncompressedSize << "]\n"
                 << compressionMethod << "[" << entry.mCompressionMethod << "]\n"
                 << name << "[" << entry.mName << "]\n";
            Fail(text.str());
        }

        if (!reader.Fits(compressedSize))
            Fail(kTruncatedText);
        totalBytes += compressedSize;
        if (totalBytes > reader.Size())
            Fail("incorrect file format, entries are larger than the zip file");
        data.insert_or_assign(entry.mName, reader.ReadString(compressedSize));
    }

    mData = std::move(data);
    mDirectory = std::move(directory);
}

bool ZipFile::AddFile(const std::string& name, std::istream& stream)
{
    if (mData.contains(name))
    {
        ORV_LOG(kCategory, CLog::kWarning, "This file ", name, " is already in the ZipFile");
        return false;
    }
    if (name.size() > kMaxFieldLength)
    {
        ORV_LOG(kCategory, CLog::kError, "The name of the file ", name.substr(0, 64),
                "... is longer than a zip file name can be");
        return false;
    }
    if (mDirectory.size() >= kMaxCount)
    {
        ORV_LOG(kCategory, CLog::kError, "This file ", name, " cannot be added, the ZipFile already holds ",
                mDirectory.size(), " files");
        return false;
    }

    std::istream input(stream.rdbuf());
    input.seekg(0, std::ios::end);
    const std::streamoff end = input.tellg();
    if (!input || end < 0)
    {
        ORV_LOG(kCategory, CLog::kError, "This file ", name, " cannot be read");
        return false;
    }
    if (static_cast<uint64_t>(end) > kMaxSize)
    {
        ORV_LOG(kCategory, CLog::kError, "This file ", name, " is too large for the ZipFile (", end, " bytes)");
        return false;
    }
    std::string bytes(static_cast<size_t>(end), '\0');
    input.seekg(0);
    input.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (input.gcount() != static_cast<std::streamsize>(bytes.size()))
    {
        ORV_LOG(kCategory, CLog::kError, "This file ", name, " cannot be read");
        return false;
    }

    const uint32_t crc32 = ComputeCrc32(bytes);
    const uint64_t size = bytes.size();
    mData.emplace(name, std::move(bytes));

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
    {
        ORV_LOG("internal", CLog::kError, "error retrieving localtime ", Orvanta::LogDetail::ShortFileName(__FILE__),
                ":", __LINE__, " [", __func__, "] ");
        return false;
    }

    ZipDirectoryEntry entry;
    entry.mModificationTime = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    entry.mModificationDate =
        static_cast<uint16_t>((local.tm_year + 1900 - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
    entry.mCrc32 = crc32;
    entry.mCompressedSize = static_cast<uint32_t>(size);
    entry.mUncompressedSize = static_cast<uint32_t>(size);
    entry.mName = name;

    uint64_t offset = 0;
    for (const ZipDirectoryEntry& previous : mDirectory)
    {
        const auto found = mData.find(previous.mName);
        if (found == mData.end())
        {
            ORV_LOG(kCategory, CLog::kWarning, "This file ", previous.mName,
                    " is in the directories entry but not in the data map");
            return false;
        }
        offset += kLocalHeaderSize + previous.mName.size() + found->second.size();
    }
    // The central directory must start within the format's 32-bit offsets.
    if (offset + kLocalHeaderSize + name.size() + size > kMaxSize)
    {
        ORV_LOG(kCategory, CLog::kError, "This file ", name, " cannot be added, the ZipFile would exceed 4 GiB");
        mData.erase(name);
        return false;
    }
    entry.mLocalHeaderOffset = static_cast<uint32_t>(offset);

    mDirectory.push_back(std::move(entry));
    return true;
}

std::ostream& ZipFile::Write(std::ostream& stream) const
{
    // Everything is checked before the first byte is written.
    if (mDirectory.size() > kMaxCount)
        Fail("ZipFile has " + std::to_string(mDirectory.size()) + " entries, more than a zip file can hold");
    uint64_t localSize = 0;
    uint64_t centralSize = 0;
    for (const ZipDirectoryEntry& entry : mDirectory)
    {
        const auto found = mData.find(entry.mName);
        if (found == mData.end())
            Fail("ZipFile is corrupted, a directory entry does not exist in datas");
        if (entry.mName.size() > kMaxFieldLength || entry.mExtraField.size() > kMaxFieldLength ||
            entry.mComment.size() > kMaxFieldLength)
            Fail("ZipFile entry " + entry.mName.substr(0, 64) +
                 " has a name, extra field or comment longer than a zip file can hold");
        localSize += kLocalHeaderSize + entry.mName.size() + found->second.size();
        centralSize += kCentralHeaderSize + entry.mName.size() + entry.mExtraField.size() + entry.mComment.size();
    }
    if (localSize > kMaxSize || centralSize > kMaxSize)
        Fail("ZipFile is larger than a zip file can hold");

    stream.seekp(0);
    std::string record;
    for (const ZipDirectoryEntry& entry : mDirectory)
    {
        const std::string& bytes = mData.find(entry.mName)->second;
        record.clear();
        Put32(record, kLocalHeaderSignature);
        Put16(record, entry.mVersionNeeded);
        Put16(record, entry.mFlags);
        Put16(record, entry.mCompressionMethod);
        Put16(record, entry.mModificationTime);
        Put16(record, entry.mModificationDate);
        Put32(record, entry.mCrc32);
        Put32(record, entry.mCompressedSize);
        Put32(record, entry.mUncompressedSize);
        Put16(record, entry.mName.size());
        Put16(record, 0);
        record += entry.mName;
        stream.write(record.data(), static_cast<std::streamsize>(record.size()));
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    for (const ZipDirectoryEntry& entry : mDirectory)
    {
        record.clear();
        Put32(record, kCentralHeaderSignature);
        Put16(record, entry.mVersionMadeBy);
        Put16(record, entry.mVersionNeeded);
        Put16(record, entry.mFlags);
        Put16(record, entry.mCompressionMethod);
        Put16(record, entry.mModificationTime);
        Put16(record, entry.mModificationDate);
        Put32(record, entry.mCrc32);
        Put32(record, entry.mCompressedSize);
        Put32(record, entry.mUncompressedSize);
        Put16(record, entry.mName.size());
        Put16(record, entry.mExtraField.size());
        Put16(record, entry.mComment.size());
        Put16(record, entry.mDiskNumberStart);
        Put16(record, entry.mInternalAttributes);
        Put32(record, entry.mExternalAttributes);
        Put32(record, entry.mLocalHeaderOffset);
        record += entry.mName;
        record += entry.mExtraField;
        record += entry.mComment;
        stream.write(record.data(), static_cast<std::streamsize>(record.size()));
    }

    record.clear();
    Put32(record, kEndOfCentralDirectorySignature);
    Put16(record, 0);
    Put16(record, 0);
    Put16(record, mDirectory.size());
    Put16(record, mDirectory.size());
    Put32(record, centralSize);
    Put32(record, localSize);
    Put16(record, 0);
    stream.write(record.data(), static_cast<std::streamsize>(record.size()));
    return stream;
}

} // namespace zip
