#pragma once
// Where the product's data lies: the module folder, the ordered resource
// folders searched for data files, the program-data product folder, the
// maker's shared folder and the folders of the shared libraries.

#include "basictools/CSingleton.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Orvanta
{

class Resources : public CSingleton<Resources>
{
public:
    ~Resources() override;

    static Resources* GetInstance() { return Instance(); }

    // Builds the resource-folder list once.
    void EnsureInitialised();

    // Looks name up: absolute names as they are, relative ones in firstFolder
    // and then in folders. On success outFolder is the folder the name was
    // found in (empty for an absolute name). Missing files are logged, at
    // warning when warnIfMissing, else at info.
    static bool FindFile(const std::string& name, std::string& outFolder, bool warnIfMissing,
                         const std::string& firstFolder, const std::vector<std::string>& folders);

    // FindFile over this instance's resources folder and list; outPath is the
    // full path of the file found.
    bool FindFullPath(const std::string& name, std::string& outPath, bool warnIfMissing);

    // Puts the folder at the front of the list and makes it the resources folder.
    void AddNewResourcesPath(const std::string& path);
    void SetResourcesFolder(const std::string& path);
    std::string GetResourcesFolder();

    // A copy of the search list (built first when needed).
    std::vector<std::string> GetResourceFolders();

    static std::string GetSharedFolder();
    static std::string GetSharedLibraryFolder(const std::string& name);
    static std::string GetSharedLibraryPath(const std::string& name);
    static std::string GetImagePacksFolder();

    static bool IsTestBinary();
    static bool IsUiLibraryTestBinary();

protected:
    Resources();
    friend class CSingleton<Resources>;

private:
    void BuildResourceFolders();
    void Snapshot(std::string& resourcesFolder, std::vector<std::string>& folders);

    std::string mProgramDataFolder;
    std::string mProductName;
    std::vector<std::string> mResourceFolders;
    std::string mResourcesFolder;
    std::mutex mLock;
    std::atomic<bool> mBuilt{false};
};

} // namespace Orvanta
