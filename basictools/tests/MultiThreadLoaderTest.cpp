#include "basictools/MultiThreadLoader.h"

#include "basictools/CException.h"
#include "basictools/Resources.h"
#include "ResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Orvanta;
using namespace ResourcesTest;

namespace
{

// A loader whose job is given by the test; counts its runs.
class ScriptedLoader : public MultiThreadLoader
{
public:
    explicit ScriptedLoader(std::function<int()> job) : mJob(std::move(job)) {}

    int ReadContent(void* argument) override
    {
        ++mRuns;
        mPathSeen = mPath;
        mArgument = argument;
        return mJob();
    }

    std::atomic<int> mRuns{0};
    std::string mPathSeen;
    void* mArgument = nullptr;

private:
    std::function<int()> mJob;
};

// The registry lives as long as the process: every test takes its own paths.
std::string UniquePath(const std::string& name)
{
    static std::atomic<int> counter{0};
    return "/loader-test/" + name + "-" + std::to_string(counter++) + ".xml";
}

} // namespace

TEST(MultiThreadLoaderTest, TwoLoadersOfOnePathRunTheJobOnce)
{
    const std::string path = UniquePath("same");
    std::promise<void> running;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    auto job = [&] {
        ++runs;
        running.set_value();
        released.wait();
        return 1;
    };
    ScriptedLoader first(job);
    ScriptedLoader second(job);

    int argument = 7;
    std::future<int> firstStatus = std::async(std::launch::async, [&] { return first.Load(path, &argument); });
    running.get_future().wait();
    std::future<int> secondStatus = std::async(std::launch::async, [&] { return second.Load(path, &argument); });
    // The second caller waits on the path while the first job runs.
    EXPECT_EQ(std::future_status::timeout, secondStatus.wait_for(std::chrono::milliseconds(50)));
    release.set_value();

    EXPECT_EQ(1, firstStatus.get());
    EXPECT_EQ(1, secondStatus.get());
    EXPECT_EQ(1, runs.load());
    EXPECT_EQ(path, first.mPathSeen);
    EXPECT_EQ(&argument, first.mArgument);
    EXPECT_EQ(0, second.mRuns.load());
}

TEST(MultiThreadLoaderTest, OtherPathsDoNotWaitForARunningJob)
{
    const std::string slowPath = UniquePath("slow");
    std::promise<void> running;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ScriptedLoader slow([&] {
        running.set_value();
        released.wait();
        return 1;
    });
    std::future<int> slowStatus = std::async(std::launch::async, [&] { return slow.Load(slowPath, nullptr); });
    running.get_future().wait();

    ScriptedLoader quick([] { return 1; });
    std::future<int> quickStatus =
        std::async(std::launch::async, [&] { return quick.Load(UniquePath("quick"), nullptr); });
    const bool quickFinished = quickStatus.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(quickFinished);
    EXPECT_EQ(1, slowStatus.get());
}

TEST(MultiThreadLoaderTest, StatusIsKeptForThePathExceptZero)
{
    struct Case
    {
        int mStatus;
        int mRunsAfterTwoLoads;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{0, 2}, Case{5, 1}})
    {
        const std::string path = UniquePath("status");
        std::atomic<int> runs{0};
        auto job = [&] {
            ++runs;
            return c.mStatus;
        };
        ScriptedLoader first(job);
        ScriptedLoader second(job);
        EXPECT_EQ(c.mStatus, first.Load(path, nullptr));
        EXPECT_EQ(c.mStatus, second.Load(path, nullptr));
        EXPECT_EQ(c.mRunsAfterTwoLoads, runs.load()) << "status " << c.mStatus;
    }
}

TEST(MultiThreadLoaderTest, ThrowingJobIsLoggedAndFailsForGood)
{
    ScopedHome home;
    LogCapture log(home.Root());

    const std::string standardPath = UniquePath("standard");
    ScriptedLoader standard([]() -> int { throw std::runtime_error("bad element"); });
    EXPECT_EQ(2, standard.Load(standardPath, nullptr));
    EXPECT_EQ(1, log.Count("error", "[XML] Error on parse file " + standardPath + " : bad element"));

    const std::string ownPath = UniquePath("own");
    ScriptedLoader own([]() -> int { ORV_THROW("missing attribute"); });
    EXPECT_EQ(2, own.Load(ownPath, nullptr));
    EXPECT_EQ(1, log.CountStartingWith("[XML] Error on parse file " + ownPath + " : missing attribute"));

    const std::string otherPath = UniquePath("other");
    ScriptedLoader other([]() -> int { throw 42; });
    EXPECT_EQ(2, other.Load(otherPath, nullptr));
    EXPECT_EQ(1, log.Count("error", "[XML] Error on parse file " + otherPath));

    // A failed path is not read again.
    EXPECT_EQ(2, standard.Load(standardPath, nullptr));
    EXPECT_EQ(1, standard.mRuns.load());
}

TEST(MultiThreadLoaderTest, OnlyTheFirstInstanceReadsLogConf)
{
    ScopedHome home;
    Resources::DestroyInstance();
    CLog::DestroyInstance();
    const fs::path folder = home.Root() / "res";
    WriteFile(folder / "log.conf", "LogInRelease 1\nLogOutputColors 0\ndescription debug\n");
    Resources::GetInstance()->AddNewResourcesPath(folder.string());
    std::ostringstream console;
    std::streambuf* savedCout = std::cout.rdbuf(console.rdbuf());

    InitLogForFirstInstance();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("description", CLog::kDebug));

    // A second instance must not read the file again (which would undo this).
    CLog::GetInstance()->SetCategoryLevel("description", CLog::kError);
    InitLogForFirstInstance();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("description", CLog::kDebug));

    // The logger ends with the last instance, not before.
    ReleaseLogForLastInstance();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("description", CLog::kError));
    ReleaseLogForLastInstance();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("description", CLog::kAssert));

    // A new first instance reads it again.
    InitLogForFirstInstance();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("description", CLog::kDebug));
    ReleaseLogForLastInstance();

    std::cout.rdbuf(savedCout);
    Resources::DestroyInstance();
}

TEST(MultiThreadLoaderTest, MissingLogConfLeavesLoggingOff)
{
    ScopedHome home;
    Resources::DestroyInstance();
    CLog::DestroyInstance();
    Resources::GetInstance()->AddNewResourcesPath((home.Root() / "empty").string());

    InitLogForFirstInstance();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("description", CLog::kAssert));
    ReleaseLogForLastInstance();
    // One release too many changes nothing.
    ReleaseLogForLastInstance();
    Resources::DestroyInstance();
}
