#include "processorsdk/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

using Orvanta::dsp::ResourceManager;

namespace
{

using Manager = ResourceManager<64, 13>;

template <typename Predicate>
bool WaitFor(Predicate predicate, int milliseconds = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return predicate();
}

struct Tracker
{
    explicit Tracker(std::atomic<std::thread::id>* freedOn)
        : mFreedOn(freedOn)
    {
    }
    ~Tracker() { mFreedOn->store(std::this_thread::get_id()); }
    std::atomic<std::thread::id>* mFreedOn;
};

} // namespace

TEST(ResourceManager, ResourcesAreFreedOnTheWorkerAfterTheAudioSideDropsThem)
{
    Manager manager;
    std::atomic<std::thread::id> freedOn{};
    std::atomic<std::thread::id> workerId{};
    std::shared_ptr<Tracker> installed;
    ASSERT_TRUE(manager.PushWorker([&](bool) {
        workerId = std::this_thread::get_id();
        auto tracker = manager.Create<Tracker>(&freedOn);
        while (!manager.PushAudio([&installed, tracker](bool) mutable { installed = std::move(tracker); }))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    ASSERT_TRUE(WaitFor([&] {
        manager.RunAudioQueue();
        return installed != nullptr;
    }));
    installed.reset(); // the audio side drops its reference: nothing is freed here
    EXPECT_NE(freedOn.load(), std::this_thread::get_id());
    ASSERT_TRUE(WaitFor([&] { return freedOn.load() != std::thread::id{}; }));
    EXPECT_EQ(freedOn.load(), workerId.load());
    EXPECT_EQ(manager.GetResourceCount(), 0u);
}

TEST(ResourceManager, AnExceptionInAWorkerClosureIsReportedAndTheWorkerGoesOn)
{
    Manager manager;
    std::atomic<bool> ranAfter{false};
    ASSERT_TRUE(manager.PushWorker([](bool) { throw std::runtime_error("decoder exploded"); }));
    ASSERT_TRUE(manager.PushWorker([&](bool) { ranAfter = true; }));
    EXPECT_TRUE(WaitFor([&] { return ranAfter.load(); }));
}

TEST(ResourceManager, FullRingRefusesAndQueuedClosuresAreDestroyedUnrunAtDestruction)
{
    auto sentinel = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    {
        Manager manager;
        manager.Stop();
        for (int i = 0; i < 13; ++i)
            EXPECT_TRUE(manager.PushAudio([sentinel, &ran](bool) { ++ran; }));
        EXPECT_FALSE(manager.PushAudio([sentinel, &ran](bool) { ++ran; }));
        for (int i = 0; i < 13; ++i)
            EXPECT_TRUE(manager.PushWorker([sentinel, &ran](bool) { ++ran; }));
        EXPECT_EQ(sentinel.use_count(), 27);
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(sentinel.use_count(), 1);
}

TEST(ResourceManager, StoppingFromTheWorkerIsADeadlockError)
{
    Manager manager;
    std::atomic<int> code{0};
    ASSERT_TRUE(manager.PushWorker([&](bool) {
        try
        {
            manager.Stop();
        }
        catch (const std::system_error& error)
        {
            code = error.code().value();
        }
    }));
    EXPECT_TRUE(WaitFor([&] { return code.load() != 0; }));
    EXPECT_EQ(code.load(), static_cast<int>(std::errc::resource_deadlock_would_occur));
}
