/* C interface of the SFZ parser library: eleven exports, the listener table
   and the layout of the result buffers. Usable from C and C++. */
#ifndef SFZSCAN_SFZSCAN_H
#define SFZSCAN_SFZSCAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SFZSCAN_BUILDING_LIBRARY)
#define SFZSCAN_API __attribute__((visibility("default")))
#else
#define SFZSCAN_API
#endif

typedef struct ParseEventListener ParseEventListener;

/* The table a listener's first word points to. Every entry gets the listener
   itself first; texts are bytes with a length (a NUL follows the last byte,
   but a text may hold any byte) and are valid only during the call. A null
   entry is skipped. Plain function pointers, so the slots never move. */
typedef struct ParseEventListenerTable
{
    void (*reserved)(ParseEventListener* self);
    void (*onParseBegin)(ParseEventListener* self);
    void (*onParseEnd)(ParseEventListener* self);
    void (*onParseHeader)(ParseEventListener* self, const char* header, uint64_t length);
    void (*onParseError)(ParseEventListener* self, const char* message, uint64_t length);
    void (*onParseWarning)(ParseEventListener* self, const char* message, uint64_t length);
    void (*onParseOpcode)(ParseEventListener* self, const char* name, uint64_t nameLength,
                          const char* value, uint64_t valueLength);
} ParseEventListenerTable;

/* A caller's listener: embed this as the first member of its own struct. */
struct ParseEventListener
{
    const ParseEventListenerTable* table;
};

/* The instance handle returned by create. */
typedef void* SfzScanHandle;

/* Result buffers, allocated by the caller. Text fields hold at most 255 bytes
   and a NUL; counts are unsigned 64-bit, little-endian. */
#define SFZSCAN_TEXT_FIELD_SIZE 256
#define SFZSCAN_MAX_DEFINES 256
#define SFZSCAN_DEFINE_ENTRY_SIZE 512
#define SFZSCAN_DEFINE_VALUE_OFFSET 256
#define SFZSCAN_DEFINES_COUNT_OFFSET 131072
#define SFZSCAN_DEFINES_BUFFER_SIZE 131080
#define SFZSCAN_MAX_INCLUDE_FILES 128
#define SFZSCAN_INCLUDE_ENTRY_SIZE 256
#define SFZSCAN_INCLUDE_FILES_COUNT_OFFSET 32768
#define SFZSCAN_INCLUDE_FILES_BUFFER_SIZE 32776
#define SFZSCAN_ORIGINAL_DIRECTORY_BUFFER_SIZE 256

SFZSCAN_API SfzScanHandle create(void);
SFZSCAN_API void destroy(SfzScanHandle handle);
SFZSCAN_API void parseFile(SfzScanHandle handle, const char* path);
SFZSCAN_API void addListener(SfzScanHandle handle, ParseEventListener* listener);
SFZSCAN_API void removeListener(SfzScanHandle handle, ParseEventListener* listener);
SFZSCAN_API void clear(SfzScanHandle handle);
SFZSCAN_API void getDefines(SfzScanHandle handle, void* buffer);
SFZSCAN_API void getIncludeFiles(SfzScanHandle handle, void* buffer);
SFZSCAN_API void getOriginalDirectory(SfzScanHandle handle, void* buffer);
SFZSCAN_API uint64_t getErrorCount(SfzScanHandle handle);
SFZSCAN_API uint64_t getWarningCount(SfzScanHandle handle);

/* Signatures for callers that resolve the exports with dlsym. */
typedef SfzScanHandle (*SfzScanCreateFn)(void);
typedef void (*SfzScanDestroyFn)(SfzScanHandle handle);
typedef void (*SfzScanParseFileFn)(SfzScanHandle handle, const char* path);
typedef void (*SfzScanListenerFn)(SfzScanHandle handle, ParseEventListener* listener);
typedef void (*SfzScanClearFn)(SfzScanHandle handle);
typedef void (*SfzScanBufferFn)(SfzScanHandle handle, void* buffer);
typedef uint64_t (*SfzScanCountFn)(SfzScanHandle handle);

#ifdef __cplusplus
}
#endif

#endif
