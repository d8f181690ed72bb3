#include "platform/win32/Console.h"

#include <unistd.h>

namespace Orvanta::Platform
{

namespace
{

bool StandardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

} // namespace

bool AttachParentConsole()
{
    return StandardOutputIsTerminal();
}

bool AllocateConsole()
{
    return StandardOutputIsTerminal();
}

bool EnableVirtualTerminalOutput()
{
    // Terminals interpret colour sequences without being asked.
    return StandardOutputIsTerminal();
}

void ReopenStandardStreamsOnConsole()
{
}

void ReleaseConsole()
{
}

} // namespace Orvanta::Platform
