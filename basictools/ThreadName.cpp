#include "basictools/ThreadName.h"

#include <pthread.h>

namespace Orvanta
{

void SetCurrentThreadName(const std::string& name)
{
    // Linux takes at most 15 bytes plus the terminator.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace Orvanta
