#pragma once
// Stands in for GetCurrentThreadId: the system's id of the calling thread
// (the kernel thread id here).

#include <cstdint>

namespace Orvanta::Platform
{

uint32_t CurrentThreadId();

} // namespace Orvanta::Platform
