#include "basictools/DynamicLibrary.h"

#include "platform/win32/LibraryLoader.h"
#include "ResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvanta;
using namespace ResourcesTest;

namespace
{

// The path the probe library reports for itself, or empty when unavailable.
std::string LoadedModulePath(const DynamicLibrary& library)
{
    using ModulePathFunction = const char* (*)();
    auto function = reinterpret_cast<ModulePathFunction>(library.GetSymbol("ResourcesProbe_ModulePath"));
    return function ? function() : "";
}

void CopyProbe(const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(DUSTLINE_RESOURCES_PROBE, to, fs::copy_options::overwrite_existing);
}

} // namespace

TEST(DynamicLibraryTest, LoadsByPathAndFindsSymbols)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib(DUSTLINE_RESOURCES_PROBE, false));
    EXPECT_NE(nullptr, library.GetHandle());
    EXPECT_EQ(fs::canonical(DUSTLINE_RESOURCES_PROBE).string(), fs::canonical(LoadedModulePath(library)).string());
    EXPECT_EQ(nullptr, library.GetSymbol("NoSuchSymbol"));
}

TEST(DynamicLibraryTest, MissingLibraryKeepsTheSystemText)
{
    ScopedHome home;
    const std::string path = (home.Root() / "absent/libnothing.so").string();
    DynamicLibrary library;
    EXPECT_FALSE(library.LoadLib(path));
    EXPECT_EQ(nullptr, library.GetHandle());
    EXPECT_EQ(nullptr, library.GetSymbol("ResourcesProbe_ModulePath"));
    EXPECT_NE(std::string::npos, library.GetErrorText().find(path)) << library.GetErrorText();
    EXPECT_NE(std::string::npos, library.GetErrorText().find("No such file or directory")) << library.GetErrorText();
}

TEST(DynamicLibraryTest, UnloadingOnDestructionGivesAFreshCopyNextTime)
{
    ScopedHome home;
    const fs::path path = home.Root() / "lib/libfresh.so";
    CopyProbe(path);
    using SetFunction = void (*)(const char*);
    using GetFunction = const char* (*)();
    {
        DynamicLibrary library;
        ASSERT_TRUE(library.LoadLib(path.string()));
        reinterpret_cast<SetFunction>(library.GetSymbol("ResourcesProbe_SetResourcesFolder"))("/kept");
        EXPECT_STREQ("/kept/", reinterpret_cast<GetFunction>(library.GetSymbol("ResourcesProbe_ResourcesFolder"))());
    }
    DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib(path.string()));
    EXPECT_STREQ("", reinterpret_cast<GetFunction>(library.GetSymbol("ResourcesProbe_ResourcesFolder"))());
}

TEST(DynamicLibraryTest, WindowsNamesLoadTheirLinuxFiles)
{
    ScopedHome home;
    const fs::path folder = home.Root() / "libs";
    CopyProbe(folder / "libfoo.so");
    CopyProbe(folder / "bar.so");
    CopyProbe(folder / "libbaz.so");
    CopyProbe(folder / "baz.so");

    struct Case
    {
        std::string mWindowsPath;
        fs::path mLoaded;
    };
    const std::vector<Case> cases = {
        {(folder / "foo.dll").string(), folder / "libfoo.so"},
        {(folder / "bar.dll").string(), folder / "bar.so"},
        {(folder / "baz.dll").string(), folder / "libbaz.so"},
    };
    for (const Case& c : cases)
    {
        DynamicLibrary library;
        EXPECT_TRUE(library.LoadLib(c.mWindowsPath)) << c.mWindowsPath << ": " << library.GetErrorText();
        EXPECT_EQ(c.mLoaded.string(), LoadedModulePath(library)) << c.mWindowsPath;
    }

    std::string backslashed = (folder / "foo.dll").string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    DynamicLibrary library;
    EXPECT_TRUE(library.LoadLib(backslashed)) << library.GetErrorText();
}

TEST(DynamicLibraryTest, NothingIsLoadedFromTheCurrentFolder)
{
    ScopedHome home;
    const fs::path folder = home.Root() / "cwd";
    CopyProbe(folder / "libqux.so");
    CopyProbe(folder / "qux.so");
    ScopedCurrentFolder current(folder);
    for (const char* path : {"./qux.dll", ".\\qux.dll", ".//qux.dll", "./qux.so", "qux.dll"})
    {
        DynamicLibrary library;
        EXPECT_FALSE(library.LoadLib(path)) << path;
        EXPECT_FALSE(library.GetErrorText().empty()) << path;
        EXPECT_FALSE(Platform::LibraryExists(path)) << path;
    }
}

TEST(DynamicLibraryTest, KnownLibrariesFollowTheirOwnRule)
{
    ScopedHome home;
    home.Set("MTS_ESP_LIBRARY", "/opt/tuning/libMTS.so");
    const std::string moduleFolder = fs::path(fs::canonical("/proc/self/exe")).parent_path().string();

    struct Case
    {
        std::string mWindowsPath;
        std::vector<std::string> mCandidates;
    };
    const std::vector<Case> cases = {
        {"/S/x64/libsndfile-2.dll", {"libsndfile.so.1"}},
        {"./libsndfile-2.dll", {"libsndfile.so.1"}},
        {"\\S\\x64\\sqlite.dll", {"libsqlite3.so.0"}},
        {"/usr/local/lib/MTS-ESP\\LIBMTS.dll", {"/opt/tuning/libMTS.so", "/usr/local/lib/libMTS.so", "libMTS.so"}},
        {"/S/x64/midiwisp.dll", {moduleFolder + "/libmidiwisp.so", "libmidiwisp.so"}},
        {"/S/x64/foo.dll", {"/S/x64/libfoo.so", "/S/x64/foo.so"}},
        {"foo.dll", {"libfoo.so", "foo.so"}},
        {"/S/libdustlineProcessor.so", {"/S/libdustlineProcessor.so"}},
        {"./foo.dll", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mCandidates, Platform::LinuxLibraryCandidates(c.mWindowsPath)) << c.mWindowsPath;

    home.Unset("MTS_ESP_LIBRARY");
    EXPECT_EQ((std::vector<std::string>{"/usr/local/lib/libMTS.so", "libMTS.so"}),
              Platform::LinuxLibraryCandidates("LIBMTS.dll"));
}

TEST(DynamicLibraryTest, SonameLibraryLoadsWhateverTheFolder)
{
    if (!Platform::LibraryExists("sqlite.dll"))
        GTEST_SKIP() << "libsqlite3.so.0 is not installed";
    DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib("/no/such/folder/x64/sqlite.dll")) << library.GetErrorText();
    EXPECT_NE(nullptr, library.GetSymbol("sqlite3_libversion"));
}
