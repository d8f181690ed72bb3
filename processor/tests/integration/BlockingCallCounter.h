#pragma once
// Counts the calls of the calling thread that can block or touch files (mutex
// and reader-writer locks, condition and semaphore waits, sleeps, file opens,
// reads and writes) while a BlockingCallCounter lives. The test binary puts
// its own forwarding definitions of those functions in front of the C
// library's for this.

#include <cstddef>

namespace ProcessorTest
{

class BlockingCallCounter
{
public:
    BlockingCallCounter();
    ~BlockingCallCounter();
    BlockingCallCounter(const BlockingCallCounter&) = delete;
    BlockingCallCounter& operator=(const BlockingCallCounter&) = delete;

    size_t Count() const;
    // The name of the first counted function, or null.
    const char* First() const;
};

} // namespace ProcessorTest
