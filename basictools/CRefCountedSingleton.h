#pragma once
// Counted handles on a CSingleton<T> instance: the first handle creates the
// instance, the last one deletes it.

#include "CSingleton.h"

#include <cstdint>
#include <mutex>

template <typename T>
class CRefCountedSingleton
{
public:
    class Ref
    {
    public:
        Ref()
        {
            std::lock_guard<std::mutex> lock(mRefLock);
            ++mRefCount;
            mInstance = CSingleton<T>::Instance();
        }

        virtual ~Ref()
        {
            std::lock_guard<std::mutex> lock(mRefLock);
            if (mRefCount-- == 1)
                CSingleton<T>::DestroyInstance();
        }

        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;

        T* Get() const { return mInstance; }
        T* operator->() const { return mInstance; }
        T& operator*() const { return *mInstance; }

    private:
        T* mInstance = nullptr;
    };

protected:
    CRefCountedSingleton() = default;
    ~CRefCountedSingleton() = default;

private:
    static inline int64_t mRefCount = 0;
    static inline std::mutex mRefLock;
};
