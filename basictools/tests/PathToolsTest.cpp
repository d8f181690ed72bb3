#include "basictools/PathTools.h"

#include "ResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Orvanta;
using ResourcesTest::ScopedHome;

namespace
{

struct PathCase
{
    std::string mPath;
    std::string mExpected;
};

} // namespace

TEST(PathToolsTest, ParentFolderDropsLastComponentAndWritesSlashes)
{
    const std::vector<PathCase> cases = {
        {"/A/B/c.txt", "/A/B"},
        {"/A/B/", "/A"},
        {"/A/B//", "/A"},
        {"c.txt", ""},
        {"\\A\\B\\c.txt", "/A/B"},
        {"/A\\B/c.txt", "/A/B"},
        {"C:\\A\\B\\", "C:/A"},
        {"/c.txt", ""},
        {"/", ""},
        {"", ""},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.mExpected, GetParentFolder(c.mPath)) << c.mPath;
}

TEST(PathToolsTest, FileNameIsTextAfterEitherSeparator)
{
    const std::vector<PathCase> cases = {
        {"/A/b.txt", "b.txt"},
        {"\\A\\b.txt", "b.txt"},
        {"/A\\b.txt", "b.txt"},
        {"b.txt", "b.txt"},
        {"/A/", ""},
        {"C:b.txt", "C:b.txt"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.mExpected, GetFileName(c.mPath)) << c.mPath;
}

TEST(PathToolsTest, ExtensionCountsOnlyADotInTheLastComponent)
{
    struct Case
    {
        std::string mPath;
        std::string mWithoutExtension;
        std::string mExtension;
    };
    const std::vector<Case> cases = {
        {"/x/y.wav", "/x/y", ".wav"},
        {"/a.b/c", "/a.b/c", "/a.b/c"},
        {"\\a.b\\c", "\\a.b\\c", "\\a.b\\c"},
        {"readme", "readme", "readme"},
        {"a.tar.gz", "a.tar", ".gz"},
        {"/x/.hidden", "/x/", ".hidden"},
        {"/x/name.", "/x/name", "."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mWithoutExtension, RemoveExtension(c.mPath)) << c.mPath;
        EXPECT_EQ(c.mExtension, GetExtension(c.mPath)) << c.mPath;
    }
}

TEST(PathToolsTest, DataParentFolderSkipsAFolderNamedData)
{
    struct Case
    {
        std::string mPath;
        std::string mFolder;
        bool mIsData;
    };
    const std::vector<Case> cases = {
        {"/A/data/f.xml", "/A", true},
        {"\\A\\data\\f.xml", "/A", true},
        {"data/f.xml", "", true},
        {"/A/B/f.xml", "/A/B", false},
        {"/A/database/f.xml", "/A/database", false},
        {"/A/Data/f.xml", "/A/Data", false},
    };
    for (const Case& c : cases)
    {
        std::string folder = "unchanged";
        EXPECT_EQ(c.mIsData, GetDataParentFolder(c.mPath, folder)) << c.mPath;
        EXPECT_EQ(c.mFolder, folder) << c.mPath;
    }
}

TEST(PathToolsTest, SeparatorIsSlashAndDriveLettersAreLeftAlone)
{
    EXPECT_EQ("/", GetPathSeparator());
    std::string path = "c:/x";
    UppercaseDriveLetter(path);
    EXPECT_EQ("c:/x", path);
}

// Odd mixes of separators, dots and nothing must give sane answers.
TEST(PathToolsTest, MixedSeparatorsNeverBreakTheHelpers)
{
    const std::vector<std::string> paths = {"", "/", "\\", "//", "\\\\", ".", "..", "a\\/b", "/.\\.", "\\/\\/x.y",
                                            ".\\", "/a./", "a.\\b", "x.y\\", std::string(1, '\0'), "\\\\server\\s.x"};
    for (const std::string& path : paths)
    {
        const std::string parent = GetParentFolder(path);
        EXPECT_EQ(std::string::npos, parent.find('\\')) << path;
        EXPECT_LE(parent.size(), path.size()) << path;
        if (GetExtension(path) != path)
        {
            EXPECT_EQ(path, RemoveExtension(path) + GetExtension(path)) << path;
        }
        std::string folder;
        GetDataParentFolder(path, folder);
        EXPECT_EQ(std::string::npos, GetFileName(path).find_first_of("/\\")) << path;
    }
}

TEST(PathToolsTest, ModuleAndHostPathsAreThisExecutable)
{
    const std::string executable = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(executable, GetHostFullPath());
    // The foundation is linked statically into this program.
    EXPECT_EQ(executable, GetModuleFullPath());
}

TEST(PathToolsTest, KnownFoldersFollowXdgVariablesAndHome)
{
    ScopedHome home;
    const std::string homeFolder = (home.Root() / "home").string();
    std::string folder;

    ASSERT_TRUE(GetKnownFolderPath(Platform::KnownFolder::ProgramData, folder));
    EXPECT_EQ(home.DataHome().string(), folder);

    home.Unset("XDG_DATA_HOME");
    ASSERT_TRUE(GetKnownFolderPath(Platform::KnownFolder::ProgramData, folder));
    EXPECT_EQ(homeFolder + "/.local/share", folder);

    ASSERT_TRUE(GetKnownFolderPath(Platform::KnownFolder::Desktop, folder));
    EXPECT_EQ(homeFolder + "/Desktop", folder);
}
