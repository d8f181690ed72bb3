#pragma once
// Decodes and frees resources away from the audio thread: a "Resource worker"
// thread, the list of resources it owns, and two lock-free single-producer
// single-consumer rings of inline closures (one run by the worker, one by the
// audio side). Memory of a resource is released only by the worker.
#include "basictools/LogStatements.h"
#include "basictools/ThreadName.h"
#include "stlutils/stack_function.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Orvanta::dsp
{

class ResourceBase
{
public:
    virtual ~ResourceBase() = default;
    // References to the resource, the list's own included.
    virtual long UseCount() const = 0;
};

template <typename T>
class Resource final : public ResourceBase
{
public:
    explicit Resource(std::shared_ptr<T> resource)
        : mResource(std::move(resource))
    {
    }
    long UseCount() const override { return mResource ? mResource.use_count() : 0; }

private:
    std::shared_ptr<T> mResource;
};

// A ring of Capacity usable entries; one producer thread, one consumer thread.
template <typename Closure, size_t Capacity>
class ClosureRing
{
public:
    ClosureRing()
        : mEntries(Capacity + 1)
    {
    }

    bool Push(Closure&& closure)
    {
        const uint64_t write = mWrite.load(std::memory_order_relaxed);
        const uint64_t next = (write + 1) % mSlots;
        if (next == mRead.load(std::memory_order_acquire))
            return false;
        mEntries[write] = std::move(closure);
        mWrite.store(next, std::memory_order_release);
        return true;
    }

    // Moves the oldest entry out; false when the ring is empty.
    bool Pop(Closure& out)
    {
        const uint64_t read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire))
            return false;
        out = std::move(mEntries[read]);
        mEntries[read].reset();
        mRead.store((read + 1) % mSlots, std::memory_order_release);
        return true;
    }

    bool Empty() const { return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire); }

private:
    static constexpr uint64_t mSlots = Capacity + 1;
    std::atomic<uint64_t> mWrite{0};
    std::atomic<uint64_t> mRead{0};
    std::vector<Closure> mEntries;
};

template <size_t ClosureBytes, size_t QueueCapacity>
class ResourceManager
{
public:
    // The argument is the cancelled flag: a cancelled closure does nothing.
    using Closure = stlutils::stack_function<void(bool), ClosureBytes>;

    ResourceManager()
    {
        try
        {
            mThread = std::thread([this] { WorkerBody(); });
        }
        catch (const std::system_error&)
        {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    }

    ~ResourceManager()
    {
        try
        {
            Stop();
        }
        catch (const std::system_error& error)
        {
            ORV_LOG("audio_engine", CLog::kError, "Resource worker stop failed: ", error.what());
        }
        if (mThread.joinable())
            std::terminate();
        Closure discarded;
        while (mWorkerQueue.Pop(discarded))
            discarded.reset();
        while (mAudioQueue.Pop(discarded))
            discarded.reset();
        std::lock_guard<std::mutex> lock(mMutex);
        mResources.clear();
    }

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // False when the ring is full; the closure then stays with the caller.
    bool PushWorker(Closure&& closure) { return mWorkerQueue.Push(std::move(closure)); }
    bool PushAudio(Closure&& closure) { return mAudioQueue.Push(std::move(closure)); }

    // Audio side: runs every closure the worker queued for it.
    void RunAudioQueue()
    {
        Closure closure;
        while (mAudioQueue.Pop(closure))
        {
            closure(false);
            closure.reset();
        }
    }

    void Register(std::unique_ptr<ResourceBase> holder)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mResources.push_back(std::move(holder));
    }

    // Worker side: a shared T built from args, registered before it is returned.
    template <typename T, typename... Args>
    std::shared_ptr<T> Create(Args&&... args)
    {
        std::shared_ptr<T> resource = std::make_shared<T>(std::forward<Args>(args)...);
        Register(std::make_unique<Resource<T>>(resource));
        return resource;
    }

    void Stop()
    {
        mStop.exchange(true);
        if (!mThread.joinable())
            return;
        if (std::this_thread::get_id() == mThread.get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        mThread.join();
    }

    bool IsStopping() const { return mStop.load(); }
    bool IsWorkerThread() const { return std::this_thread::get_id() == mWorkerId.load(); }
    size_t GetResourceCount()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mResources.size();
    }

    static constexpr uint32_t kPeriodMs = 10;

private:
    void Collect()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        size_t kept = 0;
        for (size_t i = 0; i < mResources.size(); ++i)
        {
            if (mResources[i]->UseCount() > 1)
                mResources[kept++] = std::move(mResources[i]);
            else
                mResources[i].reset();
        }
        mResources.resize(kept);
    }

    void WorkerBody()
    {
        mWorkerId.store(std::this_thread::get_id());
        SetCurrentThreadName("Resource worker");
        while (!mStop.load())
        {
            Collect();
            Closure closure;
            while (mWorkerQueue.Pop(closure))
            {
                // A failing closure is reported; the worker keeps running.
                try
                {
                    closure(false);
                }
                catch (const std::exception& error)
                {
                    ORV_LOG("audio_engine", CLog::kError, "Resource worker: load failed: ", error.what());
                }
                catch (...)
                {
                    ORV_LOG("audio_engine", CLog::kError, "Resource worker: load failed: unknown error");
                }
                closure.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs));
        }
    }

    std::vector<std::unique_ptr<ResourceBase>> mResources;
    std::mutex mMutex;
    ClosureRing<Closure, QueueCapacity> mWorkerQueue;
    ClosureRing<Closure, QueueCapacity> mAudioQueue;
    std::atomic<bool> mStop{false};
    std::atomic<std::thread::id> mWorkerId{};
    std::thread mThread;
};

} // namespace Orvanta::dsp
