#pragma once
// One central directory header of a ZIP archive.

#include <cstdint>
#include <string>

namespace zip
{

struct ZipDirectoryEntry
{
    uint16_t mVersionMadeBy = 0;
    uint16_t mVersionNeeded = 0;
    uint16_t mFlags = 0;
    uint16_t mCompressionMethod = 0;
    uint16_t mModificationTime = 0; // DOS format
    uint16_t mModificationDate = 0; // DOS format
    uint32_t mCrc32 = 0;
    uint32_t mCompressedSize = 0;
    uint32_t mUncompressedSize = 0;
    uint16_t mDiskNumberStart = 0;
    uint16_t mInternalAttributes = 0;
    uint32_t mExternalAttributes = 0;
    uint32_t mLocalHeaderOffset = 0;
    std::string mName;
    std::string mExtraField;
    std::string mComment;
};

} // namespace zip
