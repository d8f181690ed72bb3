#include "platform/win32/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace Orvanta::Platform
{

void OutputDebugText(const char* text)
{
    if (!text)
        return;
    // A debugger shows each text as an entry of its own: one line each here.
    std::fputs(text, stderr);
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace Orvanta::Platform
