#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{

thread_local bool gCounting = false;
thread_local size_t gAllocations = 0;

void* Allocate(std::size_t size)
{
    if (gCounting)
        ++gAllocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (gCounting)
        ++gAllocations;
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* memory = std::aligned_alloc(align, rounded ? rounded : align))
        return memory;
    throw std::bad_alloc();
}

} // namespace

namespace ProcessorTest
{

AllocationCounter::AllocationCounter()
{
    gAllocations = 0;
    gCounting = true;
}

AllocationCounter::~AllocationCounter()
{
    gCounting = false;
}

size_t AllocationCounter::Count() const
{
    return gAllocations;
}

} // namespace ProcessorTest

// Every form goes to malloc and free, so sanitizers see matching pairs.
void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
