#pragma once
// Allocator for float buffers aligned to 16 bytes, processed four samples at a time.

#include <cstddef>
#include <new>
#include <vector>

namespace Orvanta::dsp
{

template <typename T, size_t Alignment = 16>
class AlignedAllocator
{
public:
    using value_type = T;

    template <typename U>
    struct rebind
    {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() = default;
    template <typename U>
    AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{Alignment}));
    }
    void deallocate(T* pointer, size_t) noexcept { ::operator delete(pointer, std::align_val_t{Alignment}); }

    template <typename U>
    bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using AlignedVector = std::vector<T, AlignedAllocator<T>>;

} // namespace Orvanta::dsp
