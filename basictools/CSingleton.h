#pragma once
// One lazily created instance per type and per deliverable (all symbols are
// hidden, so each shared library that links basictools owns its own).

#include <atomic>
#include <mutex>

template <typename T>
class CSingleton
{
public:
    static T* Instance()
    {
        (void)&mReaper;
        if (!mCreated.load(std::memory_order_acquire))
        {
            std::lock_guard<std::mutex> lock(mTypeLock);
            if (!mCreated.load(std::memory_order_relaxed))
            {
                T* previous = mInstance.exchange(new T(), std::memory_order_acq_rel);
                delete previous;
                mCreated.store(true, std::memory_order_release);
            }
        }
        return mInstance.load(std::memory_order_acquire);
    }

    static void DestroyInstance()
    {
        if (mCreated.load(std::memory_order_acquire))
        {
            std::lock_guard<std::mutex> lock(mTypeLock);
            if (mCreated.load(std::memory_order_relaxed))
            {
                delete mInstance.exchange(nullptr, std::memory_order_acq_rel);
                mCreated.store(false, std::memory_order_release);
            }
        }
    }

    virtual ~CSingleton() = default;

protected:
    CSingleton() = default;

private:
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

    // Deletes the instance when the module unloads. The flag is cleared too,
    // so a late caller gets a fresh instance rather than a null pointer.
    struct Reaper
    {
        ~Reaper()
        {
            std::lock_guard<std::mutex> lock(mTypeLock);
            mCreated.store(false, std::memory_order_release);
            delete mInstance.exchange(nullptr, std::memory_order_acq_rel);
        }
    };

    static inline std::atomic<T*> mInstance{nullptr};
    static inline std::atomic<bool> mCreated{false};
    static inline std::mutex mTypeLock;
    static inline Reaper mReaper;
};
