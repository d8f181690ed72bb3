// Reads arbitrary bytes as an archive; what reads back is written and read again.

#include "basictools/CException.h"
#include "ziptool/src/ZipFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    try
    {
        const zip::ZipFile archive(input);
        for (const zip::ZipDirectoryEntry& entry : archive.mDirectory)
            if (!archive.mData.contains(entry.mName))
                __builtin_trap();

        std::ostringstream output;
        archive.Write(output);
        std::istringstream written(output.str());
        const zip::ZipFile reread(written);
    }
    catch (const Orvanta::CException&)
    {
    }
    return 0;
}
