// A shared library with its own copy of the foundation: tests copy it under
// chosen names and folders and ask it what its Resources sees.

#include "basictools/PathTools.h"
#include "basictools/Resources.h"

#include <exception>
#include <string>
#include <vector>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// Not thread_local: its destructor would keep the library from unloading.
std::string gAnswer;

const char* Answer(std::string text)
{
    gAnswer = std::move(text);
    return gAnswer.c_str();
}

template <typename Query>
const char* AnswerOrError(Query query)
{
    try
    {
        return Answer(query());
    }
    catch (const std::exception& exception)
    {
        return Answer(std::string("runtime_error: ") + exception.what());
    }
}

} // namespace

PROBE_EXPORT const char* ResourcesProbe_ModulePath()
{
    return Answer(Orvanta::GetModuleFullPath());
}

// The search list, each entry followed by a line feed.
PROBE_EXPORT const char* ResourcesProbe_ResourceFolders()
{
    std::string text;
    for (const std::string& folder : Orvanta::Resources::GetInstance()->GetResourceFolders())
        text += folder + "\n";
    return Answer(text);
}

PROBE_EXPORT void ResourcesProbe_SetResourcesFolder(const char* folder)
{
    Orvanta::Resources::GetInstance()->SetResourcesFolder(folder);
}

PROBE_EXPORT const char* ResourcesProbe_ResourcesFolder()
{
    return Answer(Orvanta::Resources::GetInstance()->GetResourcesFolder());
}

PROBE_EXPORT const char* ResourcesProbe_SharedFolder()
{
    return AnswerOrError([] { return Orvanta::Resources::GetSharedFolder(); });
}

PROBE_EXPORT const char* ResourcesProbe_ImagePacksFolder()
{
    return AnswerOrError([] { return Orvanta::Resources::GetImagePacksFolder(); });
}

PROBE_EXPORT const char* ResourcesProbe_SharedLibraryPath(const char* name)
{
    return AnswerOrError([name] { return Orvanta::Resources::GetSharedLibraryPath(name); });
}

// 1 for the library check program's names, 2 for the UI library's, else 0.
PROBE_EXPORT int ResourcesProbe_BinaryKind()
{
    if (Orvanta::Resources::IsTestBinary())
        return 1;
    if (Orvanta::Resources::IsUiLibraryTestBinary())
        return 2;
    return 0;
}
