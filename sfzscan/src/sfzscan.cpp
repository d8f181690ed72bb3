// The eleven C exports. They only call into the instance, never each other,
// so nothing inside the library goes through an exported name.

#include "NarrowPath.h"
#include "ParserImpl.h"

#include <sfzscan/sfzscan.h>

#include <absl/base/internal/raw_logging.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using SFZParser::ParserImpl;

// Instances replaced by a second create stay allocated (a stale handle must
// never match a new instance) until the library is unloaded.
struct Instances
{
    ParserImpl* current = nullptr;
    std::vector<std::unique_ptr<ParserImpl>> abandoned;

    ~Instances() { delete current; }
};

Instances gInstances;

ParserImpl* instanceFor(SfzScanHandle handle, const char* function)
{
    if (handle == nullptr || handle != gInstances.current)
    {
        ABSL_RAW_LOG(WARNING, "sfzscan: %s ignored: the handle is not the current instance", function);
        return nullptr;
    }
    return gInstances.current;
}

bool isMissing(const void* pointer, const char* function, const char* argument)
{
    if (pointer)
        return false;
    ABSL_RAW_LOG(WARNING, "sfzscan: %s ignored: null %s", function, argument);
    return true;
}

// A NUL-terminated text of at most 255 bytes; the rest of the field is left as it was.
void writeTextField(unsigned char* field, const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), SFZSCAN_TEXT_FIELD_SIZE - 1);
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

void writeCount(unsigned char* at, uint64_t count)
{
    std::memcpy(at, &count, sizeof(count));
}

} // namespace

extern "C" {

SFZSCAN_API SfzScanHandle create(void)
{
    if (gInstances.current)
        gInstances.abandoned.emplace_back(gInstances.current);
    gInstances.current = new ParserImpl;
    return gInstances.current;
}

SFZSCAN_API void destroy(SfzScanHandle handle)
{
    if (ParserImpl* instance = instanceFor(handle, "destroy"))
    {
        delete instance;
        gInstances.current = nullptr;
    }
}

SFZSCAN_API void parseFile(SfzScanHandle handle, const char* path)
{
    ParserImpl* instance = instanceFor(handle, "parseFile");
    if (!instance || isMissing(path, "parseFile", "path"))
        return;
    instance->parser().parseFile(sfz::pathFromNarrow(path));
}

SFZSCAN_API void addListener(SfzScanHandle handle, ParseEventListener* listener)
{
    ParserImpl* instance = instanceFor(handle, "addListener");
    if (!instance || isMissing(listener, "addListener", "listener"))
        return;
    instance->addListener(listener);
}

SFZSCAN_API void removeListener(SfzScanHandle handle, ParseEventListener* listener)
{
    ParserImpl* instance = instanceFor(handle, "removeListener");
    if (!instance || isMissing(listener, "removeListener", "listener"))
        return;
    instance->removeListener(listener);
}

SFZSCAN_API void clear(SfzScanHandle handle)
{
    if (ParserImpl* instance = instanceFor(handle, "clear"))
        instance->parser().clear();
}

SFZSCAN_API void getDefines(SfzScanHandle handle, void* buffer)
{
    ParserImpl* instance = instanceFor(handle, "getDefines");
    if (!instance || isMissing(buffer, "getDefines", "buffer"))
        return;
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t count = 0;
    for (const auto& [name, value] : instance->parser().definitions())
    {
        if (count == SFZSCAN_MAX_DEFINES)
            break;
        unsigned char* entry = out + SFZSCAN_DEFINE_ENTRY_SIZE * count;
        writeTextField(entry, name);
        writeTextField(entry + SFZSCAN_DEFINE_VALUE_OFFSET, value);
        ++count;
    }
    writeCount(out + SFZSCAN_DEFINES_COUNT_OFFSET, count);
}

SFZSCAN_API void getIncludeFiles(SfzScanHandle handle, void* buffer)
{
    ParserImpl* instance = instanceFor(handle, "getIncludeFiles");
    if (!instance || isMissing(buffer, "getIncludeFiles", "buffer"))
        return;
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t count = 0;
    for (const std::string& path : instance->parser().includedFiles())
    {
        if (count == SFZSCAN_MAX_INCLUDE_FILES)
            break;
        writeTextField(out + SFZSCAN_INCLUDE_ENTRY_SIZE * count, path);
        ++count;
    }
    writeCount(out + SFZSCAN_INCLUDE_FILES_COUNT_OFFSET, count);
}

SFZSCAN_API void getOriginalDirectory(SfzScanHandle handle, void* buffer)
{
    ParserImpl* instance = instanceFor(handle, "getOriginalDirectory");
    if (!instance || isMissing(buffer, "getOriginalDirectory", "buffer"))
        return;
    std::string directory = sfz::narrowFromPath(instance->parser().originalDirectory());
    std::replace(directory.begin(), directory.end(), '\\', '/');
    writeTextField(static_cast<unsigned char*>(buffer), directory);
}

SFZSCAN_API uint64_t getErrorCount(SfzScanHandle handle)
{
    ParserImpl* instance = instanceFor(handle, "getErrorCount");
    return instance ? instance->parser().errorCount() : 0;
}

SFZSCAN_API uint64_t getWarningCount(SfzScanHandle handle)
{
    ParserImpl* instance = instanceFor(handle, "getWarningCount");
    return instance ? instance->parser().warningCount() : 0;
}

} // extern "C"
