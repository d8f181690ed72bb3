#include "integration/BlockingCallCounter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>

namespace
{

thread_local bool gCounting = false;
thread_local size_t gCalls = 0;
thread_local const char* gFirst = nullptr;

void Record(const char* name)
{
    if (!gCounting)
        return;
    if (gCalls++ == 0)
        gFirst = name;
}

// The next definition of name after this binary's, looked up once.
template <typename Function>
Function Next(Function& cache, const char* name)
{
    Function function = __atomic_load_n(&cache, __ATOMIC_ACQUIRE);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        __atomic_store_n(&cache, function, __ATOMIC_RELEASE);
    }
    return function;
}

#define DUSTLINE_FORWARD(name, ...)                                                                               \
    static decltype(&::name) next = nullptr;                                                                      \
    Record(#name);                                                                                                \
    return Next(next, #name)(__VA_ARGS__)

} // namespace

namespace ProcessorTest
{

BlockingCallCounter::BlockingCallCounter()
{
    gCalls = 0;
    gFirst = nullptr;
    gCounting = true;
}

BlockingCallCounter::~BlockingCallCounter()
{
    gCounting = false;
}

size_t BlockingCallCounter::Count() const
{
    return gCalls;
}

const char* BlockingCallCounter::First() const
{
    return gFirst;
}

} // namespace ProcessorTest

#define DUSTLINE_EXPORT __attribute__((visibility("default")))

extern "C" {

DUSTLINE_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    DUSTLINE_FORWARD(pthread_mutex_lock, mutex);
}

DUSTLINE_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
{
    DUSTLINE_FORWARD(pthread_rwlock_rdlock, lock);
}

DUSTLINE_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
{
    DUSTLINE_FORWARD(pthread_rwlock_wrlock, lock);
}

DUSTLINE_EXPORT int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    DUSTLINE_FORWARD(pthread_cond_wait, condition, mutex);
}

DUSTLINE_EXPORT int sem_wait(sem_t* semaphore)
{
    DUSTLINE_FORWARD(sem_wait, semaphore);
}

DUSTLINE_EXPORT int nanosleep(const struct timespec* requested, struct timespec* remaining)
{
    DUSTLINE_FORWARD(nanosleep, requested, remaining);
}

// The mode argument exists only when the flags create a file.
#define DUSTLINE_MODE_ARGUMENT(flags, mode)                                                                       \
    mode_t mode = 0;                                                                                              \
    if ((flags) & (O_CREAT | O_TMPFILE))                                                                          \
    {                                                                                                             \
        va_list arguments;                                                                                        \
        va_start(arguments, flags);                                                                               \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                       \
        va_end(arguments);                                                                                        \
    }

DUSTLINE_EXPORT int open(const char* path, int flags, ...)
{
    DUSTLINE_MODE_ARGUMENT(flags, mode);
    DUSTLINE_FORWARD(open, path, flags, mode);
}

DUSTLINE_EXPORT int open64(const char* path, int flags, ...)
{
    DUSTLINE_MODE_ARGUMENT(flags, mode);
    DUSTLINE_FORWARD(open64, path, flags, mode);
}

DUSTLINE_EXPORT int openat(int folder, const char* path, int flags, ...)
{
    DUSTLINE_MODE_ARGUMENT(flags, mode);
    DUSTLINE_FORWARD(openat, folder, path, flags, mode);
}

DUSTLINE_EXPORT FILE* fopen(const char* path, const char* mode)
{
    DUSTLINE_FORWARD(fopen, path, mode);
}

DUSTLINE_EXPORT FILE* fopen64(const char* path, const char* mode)
{
    DUSTLINE_FORWARD(fopen64, path, mode);
}

DUSTLINE_EXPORT ssize_t read(int descriptor, void* buffer, size_t size)
{
    DUSTLINE_FORWARD(read, descriptor, buffer, size);
}

DUSTLINE_EXPORT ssize_t write(int descriptor, const void* buffer, size_t size)
{
    DUSTLINE_FORWARD(write, descriptor, buffer, size);
}

} // extern "C"
