#pragma once
// Where the shipped transformer tables lie in the source tree, and scratch
// table files for the loader tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ProcessorTest
{

// The source tree's resources folder, found upward from this file.
inline std::filesystem::path SourceResources()
{
    std::filesystem::path folder = std::filesystem::path(__FILE__).parent_path();
    while (!folder.empty() && !std::filesystem::exists(folder / "resources" / "tables"))
    {
        if (folder == folder.parent_path())
            return {};
        folder = folder.parent_path();
    }
    return folder / "resources";
}

// A scratch folder removed with the object.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/dustline-transfo-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "no scratch folder";
        mPath = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }

    // Writes values as raw little-endian floats, plus extra trailing bytes.
    std::string Write(const std::string& name, const std::vector<float>& values, size_t extraBytes = 0) const
    {
        const std::filesystem::path path = mPath / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
        for (size_t i = 0; i < extraBytes; ++i)
            file.put('\x7f');
        return path.string();
    }

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

} // namespace ProcessorTest
