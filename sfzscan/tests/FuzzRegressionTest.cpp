// Inputs that once crashed or hung the parser (and the fuzz seeds) parse to
// the end with consistent counts, under the name the fuzz target gives them.

#include "Parser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzRegression, EveryStoredInputParsesToTheEnd)
{
    const char* data = std::getenv("DUSTLINE_TEST_DATA");
    ASSERT_NE(data, nullptr);
    size_t inputs = 0;
    for (const char* folderName : { "fuzz-regressions", "fuzz-corpus" })
    {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(data) / folderName))
        {
            sfztest::TempFolder folder;
            const auto file = folder.write("fuzz.sfz", readFile(entry.path()));
            sfz::Parser parser;
            sfztest::RecordingListener listener;
            parser.setListener(&listener);
            parser.parseFile(file);
            ASSERT_GE(listener.events.size(), 2u) << entry.path();
            EXPECT_EQ(listener.events.front(), "begin") << entry.path();
            EXPECT_EQ(listener.events.back(), "end") << entry.path();
            const auto startsWith = [](const char* prefix) {
                return [prefix](const std::string& e) { return e.rfind(prefix, 0) == 0; };
            };
            EXPECT_EQ(parser.errorCount(),
                      static_cast<uint64_t>(std::count_if(listener.events.begin(), listener.events.end(), startsWith("error: "))))
                << entry.path();
            EXPECT_EQ(parser.warningCount(),
                      static_cast<uint64_t>(std::count_if(listener.events.begin(), listener.events.end(), startsWith("warning: "))))
                << entry.path();
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
