#pragma once

#include <string>

namespace Orvanta
{

// Names the calling thread for debuggers (cut to what the system allows).
void SetCurrentThreadName(const std::string& name);

} // namespace Orvanta
