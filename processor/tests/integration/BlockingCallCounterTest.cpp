#include "integration/BlockingCallCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

using ProcessorTest::BlockingCallCounter;

// The counter the render tests rely on sees locks, sleeps and file access
// of its own thread only, and only while it lives.
TEST(BlockingCallCounter, SeesLocksSleepsAndFilesOfItsThread)
{
    std::mutex mutex;
    const std::string path = (std::filesystem::temp_directory_path() / "dustline-blocking-counter.txt").string();
    {
        BlockingCallCounter counter;
        EXPECT_EQ(0u, counter.Count());
        EXPECT_EQ(nullptr, counter.First());
        mutex.lock();
        mutex.unlock();
        EXPECT_EQ(1u, counter.Count());
        EXPECT_STREQ("pthread_mutex_lock", counter.First());
        std::this_thread::sleep_for(std::chrono::microseconds(1));
        EXPECT_EQ(2u, counter.Count());
        std::ofstream(path) << "x";
        EXPECT_GE(counter.Count(), 3u);
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, file);
        std::fclose(file);
        EXPECT_GE(counter.Count(), 4u);
    }
    {
        BlockingCallCounter counter;
        std::thread other([&] {
            std::lock_guard<std::mutex> lock(mutex);
        });
        const size_t afterStart = counter.Count();
        other.join();
        EXPECT_EQ(afterStart, counter.Count()) << "another thread's lock is not counted";
    }
    std::lock_guard<std::mutex> lock(mutex);
    BlockingCallCounter counter;
    EXPECT_EQ(0u, counter.Count());
    std::filesystem::remove(path);
}
