#include "sndfile_wide_open.h"

namespace Orvanta
{

std::function<SndfileLibrary::WideOpenFunction> MakeWideOpen(std::function<SndfileLibrary::OpenFunction> narrowOpen)
{
    return [narrowOpen = std::move(narrowOpen)](const char16_t* path, int mode, SndfileInfo* info) -> SndfileHandle {
        std::string narrowPath;
        if (path == nullptr || !narrowOpen || !Utf16ToUtf8(path, narrowPath))
            return nullptr;
        return narrowOpen(narrowPath.c_str(), mode, info);
    };
}

} // namespace Orvanta
