#include "platform/win32/ModulePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace Orvanta::Platform
{

bool GetExecutableFile(std::string& path, int& errorCode)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
        {
            errorCode = errno;
            return false;
        }
        if (static_cast<size_t>(length) < buffer.size())
        {
            path.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool GetModuleFileOfAddress(const void* address, std::string& path, int& errorCode)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
    {
        errorCode = 0;
        return false;
    }

    // The executable's own map has an empty name; dli_fname would be argv[0].
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return GetExecutableFile(path, errorCode);

    path = map->l_name;
    if (path.front() != '/')
    {
        // Loaded by a relative name: make it absolute.
        if (char* resolved = realpath(map->l_name, nullptr))
        {
            path = resolved;
            std::free(resolved);
        }
    }
    return true;
}

} // namespace Orvanta::Platform
