#pragma once
// Stands in for the debugger output (OutputDebugStringA): the text goes to
// the standard error.

namespace Orvanta::Platform
{

void OutputDebugText(const char* text);

} // namespace Orvanta::Platform
