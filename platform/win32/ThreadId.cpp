#include "platform/win32/ThreadId.h"

#include <unistd.h>

namespace Orvanta::Platform
{

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

} // namespace Orvanta::Platform
