#include "basictools/Resources.h"

#include "basictools/LogStatements.h"
#include "basictools/PathTools.h"
#include "platform/win32/LibraryLoader.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Orvanta
{

namespace
{

constexpr const char* kCategory = "description";

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A folder in the list's form: slashes, ending with one.
std::string AsFolder(const std::string& path)
{
    std::string folder = WithSlashes(path);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(WithSlashes(path), error);
}

std::string ModuleName()
{
    return RemoveExtension(GetFileName(GetModuleFullPath()));
}

// Two folders above the module's folder.
std::string WorkingCopyRoot()
{
    return GetParentFolder(GetParentFolder(GetParentFolder(GetModuleFullPath())));
}

} // namespace

Resources::Resources()
{
    const bool found = GetKnownFolderPath(Platform::KnownFolder::ProgramData, mProgramDataFolder);
    ORV_LOG(kCategory, CLog::kInfo, "[CONF] ProgramData Path : ", mProgramDataFolder);
    if (!found)
        ORV_LOG(kCategory, CLog::kError, "[CONF] ProgramData not found - Path : ", mProgramDataFolder);
    while (!mProgramDataFolder.empty() && IsSeparator(mProgramDataFolder.back()))
        mProgramDataFolder.pop_back();

    const std::string modulePath = GetModuleFullPath();
    ORV_LOG(kCategory, CLog::kNotice, "[CONF] GetDyLibFullPath filename:", modulePath);
    if (!modulePath.empty())
    {
        mProductName = RemoveExtension(GetFileName(modulePath));
        if (mProductName == "Quillstage 3")
            mProductName = "Quillstage 4";
        ORV_LOG(kCategory, CLog::kNotice, "[CONF] productname:", mProductName);
    }
    else
    {
        ORV_LOG(kCategory, CLog::kNotice, "[CONF] DyLibFullPath not found - Path : ", modulePath);
    }
}

Resources::~Resources() = default;

void Resources::EnsureInitialised()
{
    if (mBuilt.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mLock);
    if (mBuilt.load(std::memory_order_relaxed))
        return;
    BuildResourceFolders();
    mBuilt.store(true, std::memory_order_release);
}

void Resources::BuildResourceFolders()
{
    const std::string modulePath = GetModuleFullPath();
    const std::string moduleFolder = GetParentFolder(modulePath) + "/";
    const std::string parentFolder = GetParentFolder(moduleFolder);
    const std::string workingCopyRoot = GetParentFolder(GetParentFolder(GetParentFolder(modulePath)));

    ORV_LOG(kCategory, CLog::kNotice, "[CONF] Get Current Binary Folder absolute path:", moduleFolder);
    mResourceFolders.push_back(moduleFolder);
    mResourceFolders.push_back(moduleFolder + "resources/");
    mResourceFolders.push_back(parentFolder + "/resources/");
    mResourceFolders.push_back(parentFolder + "/");
    mResourceFolders.emplace_back();

    const std::string workingCopyResources = workingCopyRoot + "/data/resources/";
    ORV_LOG(kCategory, CLog::kNotice, "[CONF] Get Working copy resources folder:", workingCopyResources);
    mResourceFolders.push_back(workingCopyResources);

    const std::string productFolder = mProgramDataFolder + "/Orvanta/" + mProductName + "/";
    ORV_LOG(kCategory, CLog::kNotice, "[CONF] Get Program Data Product Absolute path:", productFolder);
    mResourceFolders.push_back(productFolder);
    mResourceFolders.push_back(productFolder + "resources/");
}

bool Resources::FindFile(const std::string& name, std::string& outFolder, bool warnIfMissing,
                         const std::string& firstFolder, const std::vector<std::string>& folders)
{
    const int32_t missingLevel = warnIfMissing ? CLog::kWarning : CLog::kInfo;

    if (!name.empty() && IsSeparator(name.front()))
    {
        outFolder.clear();
        if (Exists(name))
            return true;
        ORV_LOG(kCategory, missingLevel, "[CONF] File not found: ", name);
        return false;
    }

    if (const std::string candidate = firstFolder + name; Exists(candidate))
    {
        outFolder = firstFolder;
        ORV_LOG(kCategory, CLog::kInfo, "[CONF] File found on ", candidate);
        return true;
    }

    std::string triedPaths;
    for (const std::string& folder : folders)
    {
        const std::string candidate = folder + name;
        if (Exists(candidate))
        {
            outFolder = folder;
            ORV_LOG(kCategory, CLog::kInfo, "[CONF] File found on ", candidate);
            return true;
        }
        triedPaths += candidate;
        triedPaths += '\n';
    }

    ORV_LOG(kCategory, missingLevel, "[CONF] File not found on ", triedPaths);
    return false;
}

void Resources::Snapshot(std::string& resourcesFolder, std::vector<std::string>& folders)
{
    EnsureInitialised();
    std::lock_guard<std::mutex> lock(mLock);
    resourcesFolder = mResourcesFolder;
    folders = mResourceFolders;
}

bool Resources::FindFullPath(const std::string& name, std::string& outPath, bool warnIfMissing)
{
    std::string resourcesFolder;
    std::vector<std::string> folders;
    Snapshot(resourcesFolder, folders);

    std::string folder;
    if (!FindFile(name, folder, warnIfMissing, resourcesFolder, folders))
        return false;
    outPath = WithSlashes(folder + name);
    return true;
}

std::vector<std::string> Resources::GetResourceFolders()
{
    std::string resourcesFolder;
    std::vector<std::string> folders;
    Snapshot(resourcesFolder, folders);
    return folders;
}

void Resources::AddNewResourcesPath(const std::string& path)
{
    ORV_LOG(kCategory, CLog::kInfo, "AddNewResourcesPath : ", path);
    EnsureInitialised();
    if (path.empty())
        return;

    const std::string folder = AsFolder(path);
    std::lock_guard<std::mutex> lock(mLock);
    if (auto existing = std::find(mResourceFolders.begin(), mResourceFolders.end(), folder);
        existing != mResourceFolders.end())
        mResourceFolders.erase(existing);
    mResourceFolders.insert(mResourceFolders.begin(), folder);
    mResourcesFolder = folder;
}

void Resources::SetResourcesFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mLock);
    mResourcesFolder = AsFolder(path);
}

std::string Resources::GetResourcesFolder()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(mLock);
        folder = mResourcesFolder;
    }
    if (folder.empty())
        ORV_LOG(kCategory, CLog::kError, "Resources Folder not yet defined");
    return folder;
}

std::string Resources::GetSharedFolder()
{
    const std::string workingCopyShared = WorkingCopyRoot() + "/data/Shared/";
    const std::string programDataShared = GetInstance()->mProgramDataFolder + "/Orvanta/Shared/";
    if (Exists(workingCopyShared))
        return workingCopyShared;
    if (Exists(programDataShared))
        return programDataShared;
    throw std::runtime_error("ERROR : unable to find Shared folder");
}

std::string Resources::GetSharedLibraryFolder(const std::string& name)
{
    Resources* resources = GetInstance();
    const std::string workingCopyRoot = WorkingCopyRoot();
    const std::string& programData = resources->mProgramDataFolder;
    const std::string library = "x64/" + name + ".dll";

    // The current folder ("./" + name + ".dll") is never searched for a library.
    const std::string firstResources = resources->GetResourcesFolder();
    const std::string candidates[] = {
        !firstResources.empty() ? firstResources + "../Shared/" + library
                                : workingCopyRoot + "/data/Shared/" + library,
        workingCopyRoot + "/Shared/" + library,
        workingCopyRoot + "/../../Shared/" + library,
        resources->GetResourcesFolder() + "../../Shared/" + library,
        programData + "/Orvanta/Shared/" + library,
    };
    for (const std::string& candidate : candidates)
        if (Platform::LibraryExists(candidate))
            return GetParentFolder(candidate);
    throw std::runtime_error("ERROR : unable to find " + name + " folder");
}

std::string Resources::GetSharedLibraryPath(const std::string& name)
{
    return GetSharedLibraryFolder(name) + "/" + name + ".dll";
}

std::string Resources::GetImagePacksFolder()
{
    return GetSharedFolder() + "/images/kolm8_images/packs";
}

bool Resources::IsTestBinary()
{
    const std::string name = ModuleName();
    return name == "wrapperlibtests" || name == "libwrapperlibtests";
}

bool Resources::IsUiLibraryTestBinary()
{
    const std::string name = ModuleName();
    return name == "juceorvantalibtests" || name == "libjuceorvantalibtests";
}

} // namespace Orvanta
