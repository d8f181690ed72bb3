#include "basictools/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

using namespace Orvanta;

namespace
{

std::string NameGivenTo(const std::string& name)
{
    std::string result;
    std::thread thread([&] {
        SetCurrentThreadName(name);
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        result = buffer;
    });
    thread.join();
    return result;
}

} // namespace

TEST(ThreadNameTest, NameIsCutToWhatTheSystemKeeps)
{
    struct Case
    {
        std::string mName;
        std::string mKept;
    };
    const std::vector<Case> cases = {
        {"PerfLogger", "PerfLogger"},
        {"WavetableLoader", "WavetableLoader"},
        {"Resource worker thread", "Resource worker"},
        // Eight two-byte characters: the eighth does not fit whole.
        {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
         "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mKept, NameGivenTo(c.mName)) << c.mName;
}
