#pragma once
// Stands in for the console calls (AttachConsole, AllocConsole, FreeConsole,
// console modes, reopening the standard streams on "conin$"/"conout$").

namespace Orvanta::Platform
{

// A process here already has its terminal, if any: these report success when
// the standard output is a terminal and change nothing.
bool AttachParentConsole();
bool AllocateConsole();
bool EnableVirtualTerminalOutput();
void ReopenStandardStreamsOnConsole();
void ReleaseConsole();

} // namespace Orvanta::Platform
