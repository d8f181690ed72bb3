#pragma once
// Stands in for SetThreadDescription: names the calling thread with
// pthread_setname_np, which keeps at most 15 bytes.

#include <string>

namespace Orvanta::Platform
{

// Gives the calling thread the name, cut to 15 bytes without splitting a
// UTF-8 character. Errors are ignored.
void SetCurrentThreadDescription(const std::string& name);

} // namespace Orvanta::Platform
