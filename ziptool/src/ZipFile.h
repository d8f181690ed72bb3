#pragma once
// A ZIP archive held in memory, entries stored without compression.

#include "ziptool/src/ZipDirectoryEntry.h"

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zip
{

class ZipFile
{
public:
    ZipFile() = default;

    // Reads a whole archive from a seekable stream; throws Orvanta::CException
    // on a malformed one. A stream that does not start with a local header
    // gives an empty archive.
    explicit ZipFile(std::istream& stream);

    // Adds the whole stream as the entry `name`; false when it was not added.
    bool AddFile(const std::string& name, std::istream& stream);

    // Writes the archive from position 0; throws Orvanta::CException when the
    // directory and the data disagree or exceed the format's fields.
    std::ostream& Write(std::ostream& stream) const;

    // Entry bytes by name, and the central directory in archive order.
    std::map<std::string, std::string> mData;
    std::vector<ZipDirectoryEntry> mDirectory;
};

} // namespace zip
