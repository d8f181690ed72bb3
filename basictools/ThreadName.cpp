#include "basictools/ThreadName.h"

#include "platform/win32/ThreadName.h"

namespace Orvanta
{

void SetCurrentThreadName(const std::string& name)
{
    Platform::SetCurrentThreadDescription(name);
}

} // namespace Orvanta
