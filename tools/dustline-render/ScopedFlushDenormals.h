#pragma once
// Sets the thread's floating-point unit to flush denormal results and inputs
// to zero for the life of the object, then restores the previous mode.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace Orvanta::RenderHost
{

class ScopedFlushDenormals
{
public:
#if defined(__x86_64__) || defined(__i386__)
    // MXCSR bits: flush-to-zero (15) and denormals-are-zero (6).
    static constexpr uint32_t kFlushBits = (1u << 15) | (1u << 6);

    ScopedFlushDenormals()
        : mSaved(_mm_getcsr())
    {
        _mm_setcsr(mSaved | kFlushBits);
    }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }

    static bool IsFlushing() { return (_mm_getcsr() & kFlushBits) == kFlushBits; }
#elif defined(__aarch64__)
    // FPCR bit 24: flush-to-zero, for results and inputs alike.
    static constexpr uint64_t kFlushBits = 1ull << 24;

    ScopedFlushDenormals()
        : mSaved(Read())
    {
        Write(mSaved | kFlushBits);
    }
    ~ScopedFlushDenormals() { Write(mSaved); }

    static bool IsFlushing() { return (Read() & kFlushBits) != 0; }
#else
    static bool IsFlushing() { return false; }
#endif

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    uint32_t mSaved;
#elif defined(__aarch64__)
    static uint64_t Read()
    {
        uint64_t value;
        asm volatile("mrs %0, fpcr" : "=r"(value));
        return value;
    }
    static void Write(uint64_t value) { asm volatile("msr fpcr, %0" : : "r"(value)); }

    uint64_t mSaved;
#endif
};

} // namespace Orvanta::RenderHost
