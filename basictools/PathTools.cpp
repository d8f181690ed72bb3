#include "basictools/PathTools.h"

namespace Orvanta
{

bool GetKnownFolderPath(Platform::KnownFolder folder, std::string& out)
{
    auto path = Platform::GetKnownFolder(folder);
    if (!path || path->empty())
        return false;
    out = *path;
    return true;
}

} // namespace Orvanta
