#include "dsp/XorShift32.h"

#include <atomic>
#include <chrono>

namespace Orvanta::dsp
{

namespace
{

std::atomic<uint32_t> gInstanceCounter{0};

// A 32-bit finalizer: every input bit reaches every output bit.
uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

} // namespace

uint32_t XorShift32::MakeSeed()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const uint32_t instance = gInstanceCounter.fetch_add(1, std::memory_order_relaxed);
    const uint32_t seed = Mix(static_cast<uint32_t>(micros) ^ Mix(instance + 0x632BE5ABu));
    return seed != 0 ? seed : kZeroSeedReplacement;
}

XorShift32::XorShift32()
    : mState(MakeSeed())
{
}

} // namespace Orvanta::dsp
