/* Drives libsfzscan.so the way a C caller does: dlopen, dlsym of the eleven
   exports, listeners as plain tables of function pointers. */
#define _GNU_SOURCE
#include <sfzscan/sfzscan.h>

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int gPassed = 0;
static int gFailed = 0;

static void check(int condition, const char* what, ...)
{
    if (condition)
    {
        ++gPassed;
        return;
    }
    ++gFailed;
    va_list args;
    va_start(args, what);
    fprintf(stderr, "FAILED: ");
    vfprintf(stderr, what, args);
    fprintf(stderr, "\n");
    va_end(args);
}

/* ---- the library ---- */

static struct
{
    SfzScanCreateFn create;
    SfzScanDestroyFn destroy;
    SfzScanParseFileFn parseFile;
    SfzScanListenerFn addListener;
    SfzScanListenerFn removeListener;
    SfzScanClearFn clear;
    SfzScanBufferFn getDefines;
    SfzScanBufferFn getIncludeFiles;
    SfzScanBufferFn getOriginalDirectory;
    SfzScanCountFn getErrorCount;
    SfzScanCountFn getWarningCount;
} api;

static void* resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    check(symbol != NULL, "export %s resolves", name);
    return symbol;
}

static int loadLibrary(void** library)
{
    *library = dlopen(SFZSCAN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    check(*library != NULL, "dlopen %s: %s", SFZSCAN_LIBRARY_PATH, *library ? "" : dlerror());
    if (!*library)
        return 0;
    *(void**)&api.create = resolve(*library, "create");
    *(void**)&api.destroy = resolve(*library, "destroy");
    *(void**)&api.parseFile = resolve(*library, "parseFile");
    *(void**)&api.addListener = resolve(*library, "addListener");
    *(void**)&api.removeListener = resolve(*library, "removeListener");
    *(void**)&api.clear = resolve(*library, "clear");
    *(void**)&api.getDefines = resolve(*library, "getDefines");
    *(void**)&api.getIncludeFiles = resolve(*library, "getIncludeFiles");
    *(void**)&api.getOriginalDirectory = resolve(*library, "getOriginalDirectory");
    *(void**)&api.getErrorCount = resolve(*library, "getErrorCount");
    *(void**)&api.getWarningCount = resolve(*library, "getWarningCount");
    return api.create && api.destroy && api.parseFile && api.addListener && api.removeListener && api.clear
        && api.getDefines && api.getIncludeFiles && api.getOriginalDirectory && api.getErrorCount
        && api.getWarningCount;
}

/* ---- a listener that records every event as one line ---- */

typedef struct
{
    ParseEventListener base; /* first, so the table pointer is the first word */
    char** events;
    size_t count;
    size_t capacity;
} RecordingListener;

static void record(ParseEventListener* self, const char* kind, const char* text, uint64_t length,
                   const char* value, uint64_t valueLength)
{
    RecordingListener* listener = (RecordingListener*)self;
    check(text == NULL || text[length] == 0, "text of a %s event is NUL-terminated", kind);
    check(value == NULL || value[valueLength] == 0, "value of a %s event is NUL-terminated", kind);
    size_t size = strlen(kind) + (text ? length : 0) + (value ? valueLength + 1 : 0) + 1;
    char* line = malloc(size);
    char* at = line;
    memcpy(at, kind, strlen(kind));
    at += strlen(kind);
    if (text)
    {
        memcpy(at, text, length);
        at += length;
    }
    if (value)
    {
        *at++ = '=';
        memcpy(at, value, valueLength);
        at += valueLength;
    }
    *at = 0;
    if (listener->count == listener->capacity)
    {
        listener->capacity = listener->capacity ? 2 * listener->capacity : 64;
        listener->events = realloc(listener->events, listener->capacity * sizeof(char*));
    }
    listener->events[listener->count++] = line;
}

static void onBegin(ParseEventListener* self) { record(self, "begin", NULL, 0, NULL, 0); }
static void onEnd(ParseEventListener* self) { record(self, "end", NULL, 0, NULL, 0); }
static void onHeader(ParseEventListener* self, const char* header, uint64_t length)
{
    record(self, "header ", header, length, NULL, 0);
}
static void onError(ParseEventListener* self, const char* message, uint64_t length)
{
    record(self, "error ", message, length, NULL, 0);
}
static void onWarning(ParseEventListener* self, const char* message, uint64_t length)
{
    record(self, "warning ", message, length, NULL, 0);
}
static void onOpcode(ParseEventListener* self, const char* name, uint64_t nameLength, const char* value,
                     uint64_t valueLength)
{
    record(self, "opcode ", name, nameLength, value, valueLength);
}
static void onReserved(ParseEventListener* self)
{
    (void)self;
    check(0, "the reserved slot is never called");
}

static const ParseEventListenerTable kRecordingTable = {
    onReserved, onBegin, onEnd, onHeader, onError, onWarning, onOpcode,
};

static void resetListener(RecordingListener* listener)
{
    for (size_t i = 0; i < listener->count; ++i)
        free(listener->events[i]);
    listener->count = 0;
}

static void freeListener(RecordingListener* listener)
{
    resetListener(listener);
    free(listener->events);
    listener->events = NULL;
    listener->capacity = 0;
}

/* Expected lines may hold '@', which stands for the fixture tree's folder. */
static char* withTree(const char* pattern)
{
    const char* tree = SFZSCAN_TEST_DATA "/tree";
    char* out = malloc(strlen(pattern) * (strlen(tree) + 1) + 1);
    char* at = out;
    for (const char* p = pattern; *p; ++p)
    {
        if (*p == '@')
        {
            strcpy(at, tree);
            at += strlen(tree);
        }
        else
        {
            *at++ = *p;
        }
    }
    *at = 0;
    return out;
}

static void checkEvents(const RecordingListener* listener, const char* const* expected, size_t expectedCount,
                        const char* what)
{
    check(listener->count == expectedCount, "%s: %zu events, expected %zu", what, listener->count, expectedCount);
    for (size_t i = 0; i < listener->count && i < expectedCount; ++i)
    {
        char* line = withTree(expected[i]);
        check(strcmp(listener->events[i], line) == 0, "%s: event %zu is '%s', expected '%s'", what, i,
              listener->events[i], line);
        free(line);
    }
}

/* ---- result buffers ---- */

static uint64_t readCount(const unsigned char* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i]; /* little-endian, whatever the host */
    return value;
}

static const unsigned char kFill = 0xAA;

/* The field holds `text` cut to 255 bytes, a NUL, and the fill byte after it. */
static int fieldHolds(const unsigned char* field, const char* text)
{
    size_t length = strlen(text);
    if (length > 255)
        length = 255;
    if (memcmp(field, text, length) != 0 || field[length] != 0)
        return 0;
    for (size_t i = length + 1; i < SFZSCAN_TEXT_FIELD_SIZE; ++i)
        if (field[i] != kFill)
            return 0;
    return 1;
}

static int allFill(const unsigned char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != kFill)
            return 0;
    return 1;
}

/* Index of the include entry equal to `path`, or -1. */
static int findInclude(const unsigned char* buffer, uint64_t count, const char* path)
{
    for (uint64_t i = 0; i < count; ++i)
        if (fieldHolds(buffer + SFZSCAN_INCLUDE_ENTRY_SIZE * i, path))
            return (int)i;
    return -1;
}

static int findDefine(const unsigned char* buffer, uint64_t count, const char* name, const char* value)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        const unsigned char* entry = buffer + SFZSCAN_DEFINE_ENTRY_SIZE * i;
        if (fieldHolds(entry, name))
            return fieldHolds(entry + SFZSCAN_DEFINE_VALUE_OFFSET, value) ? (int)i : -2;
    }
    return -1;
}

/* ---- the fixture tree ---- */

static const char* const kTreeEvents[] = {
    "begin",
    "warning The opcode is not under any header.",
    "opcode lokey=1",
    "header control",
    "opcode default_path=samples/",
    "header global",
    "opcode ampeg_release=0.5",
    "opcode inner=1",
    "error Unterminated block comment.",
    "opcode hivel=100",
    "header group",
    "opcode volume=-6",
    "header region",
    "opcode sample=my file.wav",
    "opcode lokey=60",
    "opcode hikey=60",
    "header region",
    "opcode sample=a b.wav",
    "opcode key=62",
    "header region",
    "opcode a=b=c",
    "error Expected $identifier after #define.",
    "error Expected \"file.sfz\" after #include.",
    "error Unrecognized directive `pragma`",
    "error Expected `>` at end of header.",
    "error The header name `bad name` is not a valid identifier.",
    "error The header name `` is not a valid identifier.",
    "error Expected opcode name.",
    "error Expected `=` after opcode name.",
    "warning The variable `UNDEFINED` is not defined.",
    "error The opcode name `` is not a valid identifier.",
    "warning Expected variable name after $.",
    "opcode pan=",
    "warning The variable `MISSING` is not defined.",
    "opcode tune=",
    "warning Exceeded maximum variable expansion passes (64)",
    "opcode loop=$LOOP",
    "error Cannot open file for reading: @/missing.sfz",
    "error Exceeded maximum include depth (32)",
    "header region",
    "opcode sample=crlf.wav",
    "opcode lokey=1",
    "opcode end=1",
    "end",
};

static char gLongValue[301];

static void checkTreeResults(SfzScanHandle handle)
{
    check(api.getErrorCount(handle) == 12, "error count %llu", (unsigned long long)api.getErrorCount(handle));
    check(api.getWarningCount(handle) == 5, "warning count %llu", (unsigned long long)api.getWarningCount(handle));

    unsigned char* defines = malloc(SFZSCAN_DEFINES_BUFFER_SIZE);
    memset(defines, kFill, SFZSCAN_DEFINES_BUFFER_SIZE);
    api.getDefines(handle, defines);
    const uint64_t defineCount = readCount(defines + SFZSCAN_DEFINES_COUNT_OFFSET);
    check(defineCount == 5, "5 definitions, got %llu", (unsigned long long)defineCount);
    check(findDefine(defines, defineCount, "KEY", "60") >= 0, "KEY=60 in the defines buffer");
    check(findDefine(defines, defineCount, "HI", "$KEY") >= 0, "HI is stored as written");
    check(findDefine(defines, defineCount, "LOOP", "$LOOP") >= 0, "LOOP in the defines buffer");
    check(findDefine(defines, defineCount, "VOL", "-6") >= 0, "VOL from the included file");
    check(findDefine(defines, defineCount, "LONG", gLongValue) >= 0, "a long value is cut to 255 bytes");
    check(allFill(defines + SFZSCAN_DEFINE_ENTRY_SIZE * defineCount,
                  SFZSCAN_DEFINES_COUNT_OFFSET - SFZSCAN_DEFINE_ENTRY_SIZE * defineCount),
          "entries past the count are untouched");
    free(defines);

    unsigned char* includes = malloc(SFZSCAN_INCLUDE_FILES_BUFFER_SIZE);
    memset(includes, kFill, SFZSCAN_INCLUDE_FILES_BUFFER_SIZE);
    api.getIncludeFiles(handle, includes);
    const uint64_t includeCount = readCount(includes + SFZSCAN_INCLUDE_FILES_COUNT_OFFSET);
    check(includeCount == 5, "5 included files, got %llu", (unsigned long long)includeCount);
    const char* files[] = { "@/main.sfz", "@/common/defs.sfz", "@/common/inner.sfz", "@/self.sfz", "@/crlf.sfz" };
    for (size_t i = 0; i < 5; ++i)
    {
        char* path = withTree(files[i]);
        check(findInclude(includes, includeCount, path) >= 0, "%s among the included files", path);
        free(path);
    }
    check(allFill(includes + SFZSCAN_INCLUDE_ENTRY_SIZE * includeCount,
                  SFZSCAN_INCLUDE_FILES_COUNT_OFFSET - SFZSCAN_INCLUDE_ENTRY_SIZE * includeCount),
          "include entries past the count are untouched");
    free(includes);

    unsigned char directory[SFZSCAN_ORIGINAL_DIRECTORY_BUFFER_SIZE];
    memset(directory, kFill, sizeof directory);
    api.getOriginalDirectory(handle, directory);
    char* tree = withTree("@");
    check(fieldHolds(directory, tree), "original directory is the tree's folder: %s", (const char*)directory);
    free(tree);
}

static void testFixtureTree(void)
{
    for (int i = 0; i < 255; ++i)
        gLongValue[i] = (char)('a' + i % 26);

    SfzScanHandle handle = api.create();
    check(handle != NULL, "create returns a handle");

    RecordingListener twice = { { &kRecordingTable }, NULL, 0, 0 };
    RecordingListener once = { { &kRecordingTable }, NULL, 0, 0 };
    api.addListener(handle, &twice.base);
    api.addListener(handle, &twice.base);
    api.addListener(handle, &once.base);

    char* main = withTree("@/main.sfz");
    api.parseFile(handle, main);
    const size_t expectedCount = sizeof kTreeEvents / sizeof kTreeEvents[0];
    checkEvents(&twice, kTreeEvents, expectedCount, "listener added twice");
    checkEvents(&once, kTreeEvents, expectedCount, "second listener");
    checkTreeResults(handle);

    /* The same tree through a path written with backslashes. */
    char* backslashed = withTree("@/main.sfz");
    for (char* p = backslashed; *p; ++p)
        if (*p == '/')
            *p = '\\';
    resetListener(&twice);
    resetListener(&once);
    api.removeListener(handle, &twice.base);
    api.parseFile(handle, backslashed);
    check(twice.count == 0, "a removed listener gets no events");
    checkEvents(&once, kTreeEvents, expectedCount, "backslash path");
    checkTreeResults(handle);

    /* A relative top-level path resolves against the last file's folder. */
    resetListener(&once);
    api.parseFile(handle, "crlf.sfz");
    const char* const crlfEvents[] = { "begin", "header region", "opcode sample=crlf.wav", "opcode lokey=1", "end" };
    checkEvents(&once, crlfEvents, 5, "relative path");

    /* A missing top-level file. */
    resetListener(&once);
    char* missing = withTree("@/nothing.sfz");
    api.parseFile(handle, missing);
    const char* const missingEvents[] = { "begin", "error Cannot open file for reading: @/nothing.sfz", "end" };
    checkEvents(&once, missingEvents, 3, "missing file");
    check(api.getErrorCount(handle) == 1 && api.getWarningCount(handle) == 0, "one error for a missing file");
    unsigned char includes[SFZSCAN_INCLUDE_FILES_BUFFER_SIZE];
    memset(includes, kFill, sizeof includes);
    api.getIncludeFiles(handle, includes);
    check(readCount(includes + SFZSCAN_INCLUDE_FILES_COUNT_OFFSET) == 0, "a missing file is not listed");
    check(allFill(includes, SFZSCAN_INCLUDE_FILES_COUNT_OFFSET), "no include entry written");

    /* clear empties the results and keeps the folder. */
    api.parseFile(handle, main);
    api.clear(handle);
    api.clear(handle);
    unsigned char defines[SFZSCAN_DEFINES_BUFFER_SIZE];
    memset(defines, kFill, sizeof defines);
    api.getDefines(handle, defines);
    api.getIncludeFiles(handle, includes);
    check(readCount(defines + SFZSCAN_DEFINES_COUNT_OFFSET) == 0, "no definitions after clear");
    check(allFill(defines, SFZSCAN_DEFINES_COUNT_OFFSET), "only the count is written for no definitions");
    check(readCount(includes + SFZSCAN_INCLUDE_FILES_COUNT_OFFSET) == 0, "no includes after clear");
    check(api.getErrorCount(handle) == 0 && api.getWarningCount(handle) == 0, "counts are 0 after clear");
    unsigned char directory[SFZSCAN_ORIGINAL_DIRECTORY_BUFFER_SIZE];
    api.getOriginalDirectory(handle, directory);
    char* tree = withTree("@");
    check(strcmp((const char*)directory, tree) == 0, "clear keeps the original directory");

    api.removeListener(handle, &once.base);
    api.removeListener(handle, &once.base);
    api.destroy(handle);

    free(tree);
    free(missing);
    free(backslashed);
    free(main);
    freeListener(&twice);
    freeListener(&once);
}

/* ---- the instance and its handle ---- */

static void testHandles(void)
{
    unsigned char directory[SFZSCAN_ORIGINAL_DIRECTORY_BUFFER_SIZE];
    RecordingListener listener = { { &kRecordingTable }, NULL, 0, 0 };
    char* main = withTree("@/main.sfz");

    /* No instance: everything is a no-op. */
    memset(directory, kFill, sizeof directory);
    api.getOriginalDirectory(NULL, directory);
    api.addListener(NULL, &listener.base);
    api.parseFile(NULL, main);
    api.clear(NULL);
    api.destroy(NULL);
    check(allFill(directory, sizeof directory), "no buffer byte written without an instance");
    check(api.getErrorCount(NULL) == 0 && api.getWarningCount(NULL) == 0, "counts are 0 without an instance");
    check(listener.count == 0, "no events without an instance");

    /* A fresh instance: empty results and the current folder. */
    SfzScanHandle first = api.create();
    unsigned char defines[SFZSCAN_DEFINES_BUFFER_SIZE];
    memset(defines, kFill, sizeof defines);
    api.getDefines(first, defines);
    check(readCount(defines + SFZSCAN_DEFINES_COUNT_OFFSET) == 0, "no definitions before a parse");
    char cwd[4096];
    check(getcwd(cwd, sizeof cwd) != NULL, "getcwd");
    api.getOriginalDirectory(first, directory);
    check(strcmp((const char*)directory, cwd) == 0, "original directory is the current folder before a parse");

    /* Null pointers are ignored. */
    api.addListener(first, NULL);
    api.removeListener(first, NULL);
    api.parseFile(first, NULL);
    api.getDefines(first, NULL);
    api.getIncludeFiles(first, NULL);
    api.getOriginalDirectory(first, NULL);
    check(api.getErrorCount(first) == 0, "nothing parsed through null pointers");

    /* A parse without listeners works all the same. */
    api.parseFile(first, main);
    check(api.getErrorCount(first) == 12 && api.getWarningCount(first) == 5, "counts without a listener");

    /* A second create leaves the first handle powerless. */
    SfzScanHandle second = api.create();
    check(second != first, "a second create gives a new handle");
    api.addListener(first, &listener.base);
    api.parseFile(first, main);
    check(listener.count == 0, "the first handle parses nothing after a second create");
    check(api.getErrorCount(first) == 0, "the first handle's counts read 0");
    memset(directory, kFill, sizeof directory);
    api.getOriginalDirectory(first, directory);
    check(allFill(directory, sizeof directory), "the first handle writes no buffer");
    api.destroy(first);

    api.addListener(second, &listener.base);
    api.parseFile(second, main);
    check(listener.count == sizeof kTreeEvents / sizeof kTreeEvents[0], "the second handle works");
    check(api.getErrorCount(second) == 12, "the second handle's counts");

    /* After destroy every call does nothing. */
    api.destroy(second);
    resetListener(&listener);
    api.parseFile(second, main);
    api.destroy(second);
    check(listener.count == 0 && api.getErrorCount(second) == 0, "calls after destroy do nothing");

    freeListener(&listener);
    free(main);
}

/* ---- more entries than the buffers hold ---- */

static char* makeFolder(void)
{
    const char* base = getenv("TMPDIR");
    char* folder = malloc(4096);
    snprintf(folder, 4096, "%s/sfzscan-c-test-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(folder))
    {
        free(folder);
        return NULL;
    }
    return folder;
}

static void writeFile(const char* path, const char* text)
{
    FILE* file = fopen(path, "wb");
    if (!file)
        return;
    fputs(text, file);
    fclose(file);
}

static void testFullBuffers(void)
{
    char* folder = makeFolder();
    check(folder != NULL, "scratch folder");
    if (!folder)
        return;
    char path[4352];
    char line[512];

    /* 300 definitions and 130 included files. */
    snprintf(path, sizeof path, "%s/many.sfz", folder);
    FILE* file = fopen(path, "wb");
    for (int i = 0; i < 300; ++i)
        fprintf(file, "#define $V%d value%d\n", i, i);
    for (int i = 0; i < 130; ++i)
    {
        fprintf(file, "#include \"extra%d.sfz\"\n", i);
        snprintf(line, sizeof line, "%s/extra%d.sfz", folder, i);
        writeFile(line, "");
    }
    fclose(file);

    SfzScanHandle handle = api.create();
    api.parseFile(handle, path);
    check(api.getErrorCount(handle) == 0, "the large file parses cleanly");

    unsigned char* defines = malloc(SFZSCAN_DEFINES_BUFFER_SIZE);
    memset(defines, kFill, SFZSCAN_DEFINES_BUFFER_SIZE);
    api.getDefines(handle, defines);
    check(readCount(defines + SFZSCAN_DEFINES_COUNT_OFFSET) == 256, "256 definitions written");
    int seen[300] = { 0 };
    int valid = 1;
    for (int i = 0; i < 256; ++i)
    {
        const char* name = (const char*)defines + SFZSCAN_DEFINE_ENTRY_SIZE * i;
        const char* value = name + SFZSCAN_DEFINE_VALUE_OFFSET;
        int index = -1;
        if (sscanf(name, "V%d", &index) != 1 || index < 0 || index >= 300 || seen[index])
        {
            valid = 0;
            continue;
        }
        seen[index] = 1;
        snprintf(line, sizeof line, "value%d", index);
        valid = valid && strcmp(value, line) == 0;
    }
    check(valid, "256 distinct definitions with their values");
    free(defines);

    unsigned char* includes = malloc(SFZSCAN_INCLUDE_FILES_BUFFER_SIZE);
    memset(includes, kFill, SFZSCAN_INCLUDE_FILES_BUFFER_SIZE);
    api.getIncludeFiles(handle, includes);
    check(readCount(includes + SFZSCAN_INCLUDE_FILES_COUNT_OFFSET) == 128, "128 included files written");
    valid = 1;
    for (int i = 0; i < 128; ++i)
    {
        const char* entry = (const char*)includes + SFZSCAN_INCLUDE_ENTRY_SIZE * i;
        valid = valid && strncmp(entry, folder, strlen(folder)) == 0 && findInclude(includes, i, entry) < 0;
    }
    check(valid, "128 distinct include paths");
    free(includes);
    api.destroy(handle);

    for (int i = 0; i < 130; ++i)
    {
        snprintf(line, sizeof line, "%s/extra%d.sfz", folder, i);
        remove(line);
    }
    remove(path);
    rmdir(folder);
    free(folder);
}

int main(void)
{
    void* library = NULL;
    if (loadLibrary(&library))
    {
        testHandles();
        testFixtureTree();
        testFullBuffers();
    }
    if (library)
        dlclose(library);
    printf("%d passed, %d failed\n", gPassed, gFailed);
    return gFailed == 0 ? 0 : 1;
}
