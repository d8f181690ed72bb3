#pragma once
// A named thread that sleeps until woken and then runs the tasks of its queue.
// The producer wakes it without taking the mutex; the wait is bounded, so a
// wake-up sent between the worker's check and its wait delays the work by at
// most one wait period instead of stalling it.

#include "basictools/ThreadName.h"
#include "effects/convolution/SpscTaskQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace Orvanta
{

template <typename T>
class WorkerThread
{
public:
    using Tasks = SpscTaskQueue<64, 10>;
    using StartHook = std::function<void(uint64_t)>;

    static constexpr std::chrono::milliseconds kWaitPeriod{1};

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    virtual ~WorkerThread() { Stop(); }

    void Start(const std::string& name)
    {
        Stop();
        mStop.exchange(false);
        try
        {
            mThread = std::thread([this, name] { ThreadProcedure(name); });
        }
        catch (const std::system_error&)
        {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    }

    // Never blocks: the audio thread calls it.
    void Wake()
    {
        mWake.exchange(true);
        mWakeCondition.notify_one();
    }

    // The wake-up of a reset, which may take the mutex.
    void WakeLocked()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWake.exchange(true);
        mWakeCondition.notify_one();
    }

    // The loop drains the queue once more before the thread ends.
    void Stop()
    {
        if (!mThread.joinable())
            return;
        mStop.exchange(true);
        WakeLocked();
        if (std::this_thread::get_id() == mThread.get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        mThread.join();
    }

    bool IsRunning() const { return mThread.joinable(); }

    StartHook mWorkerStartHook;
    Tasks mTasks;
    std::atomic<int32_t> mFlushCount{0};
    uint64_t mIndex = 0;

private:
    void ThreadProcedure(const std::string& name)
    {
        SetCurrentThreadName(name);
        Loop();
    }

    void Loop()
    {
        if (mWorkerStartHook)
            mWorkerStartHook(mIndex);
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mStop.load())
        {
            mWakeCondition.wait_for(lock, kWaitPeriod, [this] { return mWake.load(); });
            mWake.exchange(false);
            lock.unlock();
            while (mFlushCount.load() > 0)
            {
                if (!mTasks.RunOne())
                    mFlushCount.exchange(0);
            }
            mTasks.RunAll();
            lock.lock();
        }
    }

    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::condition_variable mWakeCondition;
    std::atomic<bool> mWake{false};
};

} // namespace Orvanta
