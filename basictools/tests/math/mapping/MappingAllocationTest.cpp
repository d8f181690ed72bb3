#include "basictools/math/mapping/MappedRange.h"
#include "basictools/math/mapping/TablePotardMapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace
{

volatile float gSink = 0.0f;
thread_local bool gCounting = false;
thread_local unsigned gAllocations = 0;

void* CountedAllocation(std::size_t size)
{
    if (gCounting)
        ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Counts this thread's allocations while alive.
class AllocationCounter
{
public:
    AllocationCounter()
    {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationCounter() { gCounting = false; }
    unsigned Count() const { return gAllocations; }
};

} // namespace

// Weak, so that another replacement in the program takes precedence; the test
// then checks that counting works at all. New and delete go to malloc and free
// together, so sanitizers see matching pairs.
__attribute__((weak)) void* operator new(std::size_t size)
{
    return CountedAllocation(size);
}

__attribute__((weak)) void* operator new[](std::size_t size)
{
    return CountedAllocation(size);
}

__attribute__((weak)) void operator delete(void* p) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using Orvanta::MappedRange;
using namespace Orvanta::MappingTools;

bool CountingWorks()
{
    AllocationCounter counter;
    delete new volatile int(1);
    return counter.Count() == 1;
}

TEST(MappingAllocation, ConversionsAndBlocksAllocateNothing)
{
    if (!CountingWorks())
        GTEST_SKIP() << "operator new is replaced elsewhere in this build";

    std::vector<MappedRange> ranges;
    for (unsigned type = 0; type <= 16; ++type)
        ranges.emplace_back(1.0f, 8.0f, type, type == kSemiToneToFreqMapping ? 440.0f : 2.0f, 13.0f);
    const TablePotardMapping table({0.0f, 1.0f, 3.0f});
    ranges.emplace_back(PotardMappingVariant(&table), 0.0f, 3.0f);
    float block[16] = {};

    AllocationCounter counter;
    float sink = 0.0f;
    for (const MappedRange& range : ranges)
    {
        for (int i = 0; i <= 16; ++i)
        {
            const float x = static_cast<float>(i) / 16.0f;
            sink += range.ToNormalized(range.FromNormalized(x));
            sink += range.GetMapping().Unmap(range.GetMapping().Map(x));
            block[i % 16] = x;
        }
        range.GetMapping().MapBlock(block, 16);
        MappedRange copy(range);
        MappedRange moved(std::move(copy));
        sink += moved.FromNormalized(0.5f);
    }
    for (unsigned type = 0; type <= 16; ++type)
        sink += MakePotardMapping(type, 2.0f, 3.0f).Get()->Map(0.25f);
    gSink = sink;
    EXPECT_EQ(counter.Count(), 0u);
}

} // namespace
