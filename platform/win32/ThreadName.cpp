#include "platform/win32/ThreadName.h"

#include <pthread.h>

namespace Orvanta::Platform
{

namespace
{

constexpr size_t kMaxThreadNameBytes = 15;

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void SetCurrentThreadDescription(const std::string& name)
{
    size_t length = name.size();
    if (length > kMaxThreadNameBytes)
    {
        length = kMaxThreadNameBytes;
        // Step back to the start of the character that would be cut.
        while (length > 0 && IsUtf8Continuation(name[length]))
            --length;
    }
    pthread_setname_np(pthread_self(), name.substr(0, length).c_str());
}

} // namespace Orvanta::Platform
