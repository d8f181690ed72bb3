#include "basictools/Resources.h"

#include "basictools/DynamicLibrary.h"
#include "basictools/PathTools.h"
#include "ResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Orvanta;
using namespace ResourcesTest;

namespace
{

// A copy of the probe library at a chosen path, loaded with its own Resources.
class Probe
{
public:
    explicit Probe(const fs::path& path) : mPath(path)
    {
        fs::create_directories(path.parent_path());
        fs::copy_file(DUSTLINE_RESOURCES_PROBE, path, fs::copy_options::overwrite_existing);
        if (!mLibrary.LoadLib(path.string()))
            throw std::runtime_error("probe not loaded: " + mLibrary.GetErrorText());
    }

    std::string Text(const char* function) const
    {
        return Function<const char* (*)()>(function)();
    }

    std::string Text(const char* function, const std::string& argument) const
    {
        return Function<const char* (*)(const char*)>(function)(argument.c_str());
    }

    std::vector<std::string> Folders() const
    {
        // An empty entry is an empty line.
        std::vector<std::string> folders;
        const std::string text = Text("ResourcesProbe_ResourceFolders");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            folders.push_back(text.substr(start, end - start));
        return folders;
    }

    void SetResourcesFolder(const std::string& folder) const
    {
        Function<void (*)(const char*)>("ResourcesProbe_SetResourcesFolder")(folder.c_str());
    }

    int BinaryKind() const { return Function<int (*)()>("ResourcesProbe_BinaryKind")(); }

private:
    template <typename Signature>
    Signature Function(const char* name) const
    {
        void* symbol = mLibrary.GetSymbol(name);
        if (!symbol)
            throw std::runtime_error(std::string("missing ") + name);
        return reinterpret_cast<Signature>(symbol);
    }

    fs::path mPath;
    DynamicLibrary mLibrary;
};

class ResourcesFixture : public ::testing::Test
{
protected:
    void SetUp() override { Resources::DestroyInstance(); }
    void TearDown() override { Resources::DestroyInstance(); }

    ScopedHome mHome;
};

} // namespace

TEST_F(ResourcesFixture, FolderListFollowsTheModuleInItsOrder)
{
    const fs::path root = mHome.Root();
    Probe probe(root / "A/B/C/plug.so");
    const std::string data = mHome.DataHome().string();

    EXPECT_EQ((root / "A/B/C/plug.so").string(), probe.Text("ResourcesProbe_ModulePath"));
    const std::vector<std::string> expected = {
        root.string() + "/A/B/C/",
        root.string() + "/A/B/C/resources/",
        root.string() + "/A/B/resources/",
        root.string() + "/A/B/",
        "",
        root.string() + "/A/data/resources/",
        data + "/Orvanta/plug/",
        data + "/Orvanta/plug/resources/",
    };
    EXPECT_EQ(expected, probe.Folders());
}

TEST_F(ResourcesFixture, ProductNameComesFromTheModuleFileName)
{
    const std::string data = mHome.DataHome().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Quillstage 3.so", "Quillstage 4"},
        {"quillstage 3.so", "quillstage 3"},
        {"My Synth.v2.so", "My Synth.v2"},
    };
    for (const auto& [fileName, product] : cases)
    {
        Probe probe(mHome.Root() / "mod" / fileName);
        const std::vector<std::string> folders = probe.Folders();
        ASSERT_EQ(8u, folders.size()) << fileName;
        EXPECT_EQ(data + "/Orvanta/" + product + "/", folders[6]) << fileName;
    }
}

TEST_F(ResourcesFixture, TestProgramNamesAreMatchedExactly)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"wrapperlibtests.so", 1},     {"libwrapperlibtests.so", 1},    {"juceorvantalibtests.so", 2},
        {"libjuceorvantalibtests.so", 2}, {"WrapperLibTests.so", 0},   {"wrapperlibtests2.so", 0},
        {"plug.so", 0},
    };
    for (const auto& [fileName, kind] : cases)
    {
        Probe probe(mHome.Root() / "names" / fileName);
        EXPECT_EQ(kind, probe.BinaryKind()) << fileName;
    }
}

TEST_F(ResourcesFixture, ConstructionAndBuildLogTheirFolders)
{
    LogCapture log(mHome.Root());
    const std::string module = GetHostFullPath();
    const std::string moduleFolder = GetParentFolder(module) + "/";
    const std::string product = RemoveExtension(GetFileName(module));
    const std::string data = mHome.DataHome().string();

    Resources* resources = Resources::GetInstance();
    EXPECT_EQ(1, log.Count("info", "[CONF] ProgramData Path : " + data));
    EXPECT_EQ(1, log.Count("notice", "[CONF] GetDyLibFullPath filename:" + module));
    EXPECT_EQ(1, log.Count("notice", "[CONF] productname:" + product));
    EXPECT_EQ(0, log.CountStartingWith("[CONF] ProgramData not found"));

    const std::vector<std::string> folders = resources->GetResourceFolders();
    ASSERT_EQ(8u, folders.size());
    EXPECT_EQ(moduleFolder, folders[0]);
    EXPECT_EQ(1, log.Count("notice", "[CONF] Get Current Binary Folder absolute path:" + moduleFolder));
    EXPECT_EQ(1, log.Count("notice", "[CONF] Get Working copy resources folder:" + folders[5]));
    EXPECT_EQ(1, log.Count("notice", "[CONF] Get Program Data Product Absolute path:" + data + "/Orvanta/" +
                                         product + "/"));
}

TEST_F(ResourcesFixture, ListIsBuiltOnceWhenManyThreadsAsk)
{
    LogCapture log(mHome.Root());
    constexpr int kThreads = 16;
    std::atomic<bool> go{false};
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            results[i] = Resources::GetInstance()->GetResourceFolders();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    for (const auto& result : results)
    {
        EXPECT_EQ(8u, result.size());
        EXPECT_EQ(results[0], result);
    }
    EXPECT_EQ(1, log.CountStartingWith("[CONF] Get Current Binary Folder absolute path:"));
    EXPECT_EQ(1, log.CountStartingWith("[CONF] productname:"));
}

TEST_F(ResourcesFixture, FindFileSearchesFirstFolderThenTheListInOrder)
{
    LogCapture log(mHome.Root());
    const std::string first = (mHome.Root() / "first").string() + "/";
    const std::string one = (mHome.Root() / "one").string() + "/";
    const std::string two = (mHome.Root() / "two").string() + "/";
    const std::vector<std::string> list = {one, two};
    WriteFile(first + "both.xml");
    WriteFile(two + "both.xml");
    WriteFile(two + "second.xml");
    WriteFile(two + "sub/deep.xml");
    WriteFile(two + "C:name.xml");

    struct Case
    {
        std::string mName;
        std::string mFolder;
    };
    const std::vector<Case> found = {
        {"both.xml", first},
        {"second.xml", two},
        {"sub/deep.xml", two},
        {"sub\\deep.xml", two},
        {"C:name.xml", two},
    };
    for (const Case& c : found)
    {
        log.Clear();
        std::string folder = "unchanged";
        EXPECT_TRUE(Resources::FindFile(c.mName, folder, true, first, list)) << c.mName;
        EXPECT_EQ(c.mFolder, folder) << c.mName;
        EXPECT_EQ(1, log.Count("info", "[CONF] File found on " + c.mFolder + c.mName)) << c.mName;
    }
}

TEST_F(ResourcesFixture, FindFileReportsEveryTriedPathWhenMissing)
{
    LogCapture log(mHome.Root());
    const std::string first = (mHome.Root() / "first").string() + "/";
    const std::vector<std::string> list = {"/nowhere/one/", "", "/nowhere/two/"};
    const std::string tried = "/nowhere/one/missing.xml\nmissing.xml\n/nowhere/two/missing.xml\n";

    for (const bool warn : {true, false})
    {
        log.Clear();
        std::string folder = "unchanged";
        EXPECT_FALSE(Resources::FindFile("missing.xml", folder, warn, first, list));
        EXPECT_EQ("unchanged", folder);
        EXPECT_EQ(1, log.Count(warn ? "warning" : "info", "[CONF] File not found on " + tried));
    }
}

TEST_F(ResourcesFixture, AbsoluteNamesAreTestedAsTheyAre)
{
    LogCapture log(mHome.Root());
    const fs::path file = mHome.Root() / "abs/file.xml";
    WriteFile(file);
    std::string backslashed = file.string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const std::vector<std::string> list = {(mHome.Root() / "abs").string() + "/"};

    for (const std::string& name : {file.string(), backslashed})
    {
        std::string folder = "unchanged";
        EXPECT_TRUE(Resources::FindFile(name, folder, true, "", list)) << name;
        EXPECT_EQ("", folder) << name;
    }

    // An absolute name is not looked for in the folders.
    for (const bool warn : {true, false})
    {
        log.Clear();
        std::string folder = "unchanged";
        EXPECT_FALSE(Resources::FindFile("/file.xml", folder, warn, list[0], list));
        EXPECT_EQ("", folder);
        EXPECT_EQ(1, log.Count(warn ? "warning" : "info", "[CONF] File not found: /file.xml"));
    }
}

TEST_F(ResourcesFixture, EmptyFolderSearchesTheCurrentFolder)
{
    WriteFile(mHome.Root() / "here.xml");
    ScopedCurrentFolder current(mHome.Root());
    std::string folder = "unchanged";
    EXPECT_TRUE(Resources::FindFile("here.xml", folder, false, "", {"/nowhere/"}));
    EXPECT_EQ("", folder);
}

TEST_F(ResourcesFixture, FindFileSurvivesOddNames)
{
    const std::vector<std::string> list = {(mHome.Root()).string() + "/", "", "\\x\\"};
    for (const char* name : {"", "\\", "/", "\\\\", "a\\/b", "..\\..", ":", "C:", "\\/\\/.x"})
    {
        std::string folder;
        (void)Resources::FindFile(name, folder, false, "", list);
        std::string path;
        (void)Resources::GetInstance()->FindFullPath(name, path, false);
    }
}

TEST_F(ResourcesFixture, AddedFolderGoesToTheFrontOnce)
{
    LogCapture log(mHome.Root());
    Resources* resources = Resources::GetInstance();
    const std::vector<std::string> built = resources->GetResourceFolders();

    resources->AddNewResourcesPath("/X");
    resources->AddNewResourcesPath("/Y/");
    resources->AddNewResourcesPath("/X/");
    resources->AddNewResourcesPath("\\X\\");

    std::vector<std::string> expected = {"/X/", "/Y/"};
    expected.insert(expected.end(), built.begin(), built.end());
    EXPECT_EQ(expected, resources->GetResourceFolders());
    EXPECT_EQ("/X/", resources->GetResourcesFolder());
    EXPECT_EQ(1, log.Count("info", "AddNewResourcesPath : /Y/"));

    // A folder of the built list moves to the front.
    resources->AddNewResourcesPath(built[3]);
    EXPECT_EQ(built[3], resources->GetResourceFolders().front());
    EXPECT_EQ(expected.size(), resources->GetResourceFolders().size());
}

TEST_F(ResourcesFixture, AddingAnEmptyPathOnlyLogsAndBuilds)
{
    LogCapture log(mHome.Root());
    Resources* resources = Resources::GetInstance();
    resources->AddNewResourcesPath("");
    EXPECT_EQ(1, log.Count("info", "AddNewResourcesPath : "));
    EXPECT_EQ(8u, resources->GetResourceFolders().size());
    EXPECT_EQ(1, log.CountStartingWith("[CONF] Get Current Binary Folder absolute path:"));

    log.Clear();
    EXPECT_EQ("", resources->GetResourcesFolder());
    EXPECT_EQ(1, log.Count("error", "Resources Folder not yet defined"));
}

TEST_F(ResourcesFixture, ResourcesFolderEndsWithOneSeparator)
{
    Resources* resources = Resources::GetInstance();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/R", "/R/"}, {"/R/", "/R/"}, {"\\R\\", "/R/"}, {"", ""}};
    for (const auto& [given, stored] : cases)
    {
        resources->SetResourcesFolder(given);
        EXPECT_EQ(stored, resources->GetResourcesFolder()) << given;
    }
    EXPECT_EQ(8u, resources->GetResourceFolders().size());
}

TEST_F(ResourcesFixture, FindFullPathUsesTheResourcesFolderFirst)
{
    const fs::path folder = mHome.Root() / "res";
    WriteFile(folder / "log.conf");
    WriteFile(folder / "sub/item.xml");
    Resources* resources = Resources::GetInstance();

    std::string path;
    EXPECT_FALSE(resources->FindFullPath("log.conf", path, false));
    resources->AddNewResourcesPath(folder.string());
    ASSERT_TRUE(resources->FindFullPath("log.conf", path, false));
    EXPECT_EQ((folder / "log.conf").string(), path);
    ASSERT_TRUE(resources->FindFullPath("sub\\item.xml", path, false));
    EXPECT_EQ((folder / "sub/item.xml").string(), path);
}

TEST_F(ResourcesFixture, SharedFolderPrefersTheWorkingCopy)
{
    const fs::path root = mHome.Root();
    Probe probe(root / "A/B/C/plug.so");
    EXPECT_EQ("runtime_error: ERROR : unable to find Shared folder", probe.Text("ResourcesProbe_SharedFolder"));
    EXPECT_EQ("runtime_error: ERROR : unable to find Shared folder", probe.Text("ResourcesProbe_ImagePacksFolder"));

    fs::create_directories(mHome.DataHome() / "Orvanta/Shared");
    EXPECT_EQ(mHome.DataHome().string() + "/Orvanta/Shared/", probe.Text("ResourcesProbe_SharedFolder"));

    fs::create_directories(root / "A/data/Shared");
    EXPECT_EQ(root.string() + "/A/data/Shared/", probe.Text("ResourcesProbe_SharedFolder"));
    EXPECT_EQ(root.string() + "/A/data/Shared//images/kolm8_images/packs",
              probe.Text("ResourcesProbe_ImagePacksFolder"));
}

TEST_F(ResourcesFixture, SharedLibraryFolderFollowsItsCandidateOrder)
{
    const fs::path root = mHome.Root();
    const std::string data = mHome.DataHome().string();
    // Two folders above the module folder: root/A/B/C.
    Probe probe(root / "A/B/C/D/E/plug.so");
    const std::string top = root.string() + "/A/B/C";
    auto pathOf = [&] { return probe.Text("ResourcesProbe_SharedLibraryPath", "foo"); };

    EXPECT_EQ("runtime_error: ERROR : unable to find foo folder", pathOf());

    // Each step adds a candidate that comes earlier in the order.
    WriteFile(data + "/Orvanta/Shared/x64/libfoo.so");
    EXPECT_EQ(data + "/Orvanta/Shared/x64/foo.dll", pathOf());

    fs::create_directories(root / "r1/r2");
    probe.SetResourcesFolder((root / "r1/r2").string());
    WriteFile(root / "Shared/x64/libfoo.so");
    EXPECT_EQ(root.string() + "/r1/r2/../../Shared/x64/foo.dll", pathOf());

    WriteFile(root / "A/Shared/x64/foo.so");
    EXPECT_EQ(top + "/../../Shared/x64/foo.dll", pathOf());

    WriteFile(top + "/Shared/x64/libfoo.so");
    EXPECT_EQ(top + "/Shared/x64/foo.dll", pathOf());

    WriteFile(root / "r1/Shared/x64/libfoo.so");
    EXPECT_EQ(root.string() + "/r1/r2/../Shared/x64/foo.dll", pathOf());

    // Without a resources folder the first candidate is the working copy's.
    probe.SetResourcesFolder("");
    WriteFile(top + "/data/Shared/x64/libfoo.so");
    EXPECT_EQ(top + "/data/Shared/x64/foo.dll", pathOf());
}

TEST_F(ResourcesFixture, SharedLibraryIsNeverTakenFromTheCurrentFolder)
{
    const fs::path root = mHome.Root();
    Probe probe(root / "A/B/C/D/E/plug.so");
    for (const char* file : {"foo.dll", "libfoo.so", "foo.so", "x64/libfoo.so"})
        WriteFile(root / "cwd" / file);
    ScopedCurrentFolder current(root / "cwd");
    EXPECT_EQ("runtime_error: ERROR : unable to find foo folder",
              probe.Text("ResourcesProbe_SharedLibraryPath", "foo"));
}

TEST_F(ResourcesFixture, UnsetResourcesFolderIsReportedForEachCandidateThatUsesIt)
{
    LogCapture log(mHome.Root());
    EXPECT_THROW(Resources::GetSharedLibraryFolder("nothing-here"), std::runtime_error);
    EXPECT_EQ(2, log.Count("error", "Resources Folder not yet defined"));
}
