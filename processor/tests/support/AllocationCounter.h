#pragma once
// Counts the heap allocations of the calling thread while an AllocationCounter
// lives. The test binary replaces the global operator new for this.

#include <cstddef>

namespace ProcessorTest
{

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t Count() const;
};

} // namespace ProcessorTest
