// Parses each input as an SFZ file through the C interface and checks that
// the events and the counts agree.

#include <sfzscan/sfzscan.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct CountingListener
{
    ParseEventListener base;
    uint64_t begins = 0;
    uint64_t ends = 0;
    uint64_t errors = 0;
    uint64_t warnings = 0;
};

CountingListener* self(ParseEventListener* listener)
{
    return reinterpret_cast<CountingListener*>(listener);
}

void checkText(const char* text, uint64_t length)
{
    if (text == nullptr || text[length] != 0)
        std::abort();
}

const ParseEventListenerTable kTable = {
    nullptr,
    [](ParseEventListener* l) { ++self(l)->begins; },
    [](ParseEventListener* l) { ++self(l)->ends; },
    [](ParseEventListener*, const char* header, uint64_t length) { checkText(header, length); },
    [](ParseEventListener* l, const char* message, uint64_t length) {
        checkText(message, length);
        ++self(l)->errors;
    },
    [](ParseEventListener* l, const char* message, uint64_t length) {
        checkText(message, length);
        ++self(l)->warnings;
    },
    [](ParseEventListener*, const char* name, uint64_t nameLength, const char* value, uint64_t valueLength) {
        checkText(name, nameLength);
        checkText(value, valueLength);
    },
};

struct ScratchFolder
{
    std::filesystem::path path;
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sfzscan-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScratchFolder folder;
    // A fixed name, so that an input can include itself or a file beside it.
    const std::string file = (folder.path / "fuzz.sfz").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    CountingListener listener;
    listener.base.table = &kTable;
    SfzScanHandle handle = create();
    addListener(handle, &listener.base);
    parseFile(handle, file.c_str());

    if (listener.begins != 1 || listener.ends != 1 || listener.errors != getErrorCount(handle)
        || listener.warnings != getWarningCount(handle))
        std::abort();

    static std::vector<unsigned char> defines(SFZSCAN_DEFINES_BUFFER_SIZE);
    static std::vector<unsigned char> includes(SFZSCAN_INCLUDE_FILES_BUFFER_SIZE);
    static std::vector<unsigned char> directory(SFZSCAN_ORIGINAL_DIRECTORY_BUFFER_SIZE);
    getDefines(handle, defines.data());
    getIncludeFiles(handle, includes.data());
    getOriginalDirectory(handle, directory.data());

    removeListener(handle, &listener.base);
    destroy(handle);
    return 0;
}
