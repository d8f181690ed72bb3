#include "effects/convolution/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Orvanta;

namespace
{

class TestWorker : public WorkerThread<TestWorker>
{
};

} // namespace

TEST(SpscTaskQueue, HoldsItsLengthAndRunsTasksInOrder)
{
    SpscTaskQueue<64, 10> queue;
    std::vector<std::pair<int, bool>> runs;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(queue.Push([&runs, i](bool cancelled) { runs.emplace_back(i, cancelled); }));
    EXPECT_FALSE(queue.Push([&runs](bool cancelled) { runs.emplace_back(99, cancelled); }));

    EXPECT_TRUE(queue.RunOne());
    EXPECT_TRUE(queue.Push([&runs](bool cancelled) { runs.emplace_back(10, cancelled); }));
    queue.RunAll();
    ASSERT_EQ(runs.size(), 11u);
    EXPECT_EQ(runs[0], std::make_pair(0, true));
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(runs[static_cast<size_t>(i)], std::make_pair(i, false));
    EXPECT_FALSE(queue.RunOne());
}

TEST(SpscTaskQueue, DestroysPendingTasksWithoutRunningThem)
{
    auto held = std::make_shared<int>(1);
    bool ran = false;
    {
        SpscTaskQueue<64, 10> queue;
        queue.Push([held, &ran](bool) { ran = true; });
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(WorkerThread, StopWithoutStartDoesNothing)
{
    TestWorker worker;
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, RunsWokenTasksAndDrainsTheQueueOnStop)
{
    std::atomic<int> normal{0};
    std::atomic<int> started{-1};
    TestWorker worker;
    worker.mIndex = 3;
    worker.mWorkerStartHook = [&started](uint64_t index) { started.store(static_cast<int>(index)); };
    worker.Start("TestWorker");
    ASSERT_TRUE(worker.mTasks.Push([&normal](bool cancelled) { normal += cancelled ? 100 : 1; }));
    worker.Wake();
    while (normal.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(started.load(), 3);

    // Queued without a wake-up: the stop's wake-up still runs them normally.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.mTasks.Push([&normal](bool cancelled) { normal += cancelled ? 100 : 1; }));
    worker.Stop();
    EXPECT_EQ(normal.load(), 6);
    EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, FlushRunsQueuedTasksCancelled)
{
    std::atomic<bool> release{false};
    std::atomic<int> normal{0};
    std::atomic<int> cancelled{0};
    TestWorker worker;
    // The start hook holds the worker while the flush is set up.
    worker.mWorkerStartHook = [&release](uint64_t) {
        while (!release.load())
            std::this_thread::yield();
    };
    worker.Start("TestWorker");
    for (int i = 0; i < 3; ++i)
        worker.mTasks.Push([&](bool c) { ++(c ? cancelled : normal); });
    worker.mFlushCount.fetch_add(1);
    TestWorker* self = &worker;
    worker.mTasks.Push([self](bool) { self->mFlushCount.fetch_sub(1); });
    worker.WakeLocked();
    release.store(true);
    while (worker.mFlushCount.load() != 0 || !worker.mTasks.Empty())
        std::this_thread::yield();
    worker.Stop();
    EXPECT_EQ(cancelled.load(), 3);
    EXPECT_EQ(normal.load(), 0);
}
