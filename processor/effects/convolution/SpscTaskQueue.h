#pragma once
// A lock-free ring of inline tasks taking a cancelled flag, for exactly one
// producer thread and one consumer thread. Tasks are moved out of their slot
// before they run, so no slot runs in place.

#include "processorsdk/resources/ResourceManager.h"
#include "stlutils/stack_function.h"

#include <cstddef>

namespace Orvanta
{

template <size_t TaskBytes, size_t Length>
class SpscTaskQueue
{
public:
    using Task = stlutils::stack_function<void(bool), TaskBytes>;

    // Producer side. False when the ring already holds Length tasks; nothing is
    // queued then and the caller keeps its task.
    bool Push(const Task& task)
    {
        Task copy(task);
        return mRing.Push(std::move(copy));
    }
    bool Push(Task&& task) { return mRing.Push(std::move(task)); }

    // Consumer side: runs the oldest task as cancelled; false when empty.
    bool RunOne()
    {
        Task task;
        if (!mRing.Pop(task))
            return false;
        task(true);
        return true;
    }

    // Consumer side: runs every queued task normally.
    void RunAll()
    {
        Task task;
        while (mRing.Pop(task))
        {
            task(false);
            task.reset();
        }
    }

    bool Empty() const { return mRing.Empty(); }

private:
    // Pending tasks are destroyed unrun with the ring.
    dsp::ClosureRing<Task, Length> mRing;
};

} // namespace Orvanta
