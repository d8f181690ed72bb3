#pragma once
// The 32-bit xorshift generator (shifts 13, 17, 5) of every random source.
// Instances seed themselves from the clock mixed with a process-wide counter,
// so two instances built in the same microsecond still differ; a seed is never
// 0, the one state the generator cannot leave.

#include <cstdint>

namespace Orvanta::dsp
{

class XorShift32
{
public:
    XorShift32();
    explicit XorShift32(uint32_t seed) { Seed(seed); }

    // A seed of 0 is replaced by a fixed non-zero state.
    void Seed(uint32_t seed) { mState = seed != 0 ? seed : kZeroSeedReplacement; }
    uint32_t GetState() const { return mState; }

    uint32_t Next()
    {
        uint32_t s = mState;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        mState = s;
        return s;
    }
    // s * 2^-32 in single precision: [0, 1] (the top 128 states round to 1).
    float NextUnit() { return static_cast<float>(Next()) * 2.3283064e-10f; }
    // NextUnit() * 2 - 1.
    float NextBipolar() { return NextUnit() * 2.0f - 1.0f; }

    // A fresh non-zero seed: the clock in microseconds mixed with a counter.
    static uint32_t MakeSeed();

    static constexpr uint32_t kZeroSeedReplacement = 0x9E3779B9u;

private:
    uint32_t mState;
};

} // namespace Orvanta::dsp
