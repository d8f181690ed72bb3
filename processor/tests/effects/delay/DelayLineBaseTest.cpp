#include "effects/delay/DelayLineBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::dsp::DelayLine;
using Orvanta::dsp::DelayLine4;
using Orvanta::simd::float4;

namespace
{

// A line of size slots holding count writes of 1, 2, 3, ...
DelayLine Ramp(int32_t size, int count)
{
    DelayLine line;
    line.SetSize(size);
    for (int i = 1; i <= count; ++i)
        line.Write(static_cast<float>(i));
    return line;
}

enum class Read
{
    kTap,
    kLinear,
    kSpline5,
};

struct ReadCase
{
    Read mRead;
    int32_t mDelay;
    float mFrac;
    float mExpected;
};

float DoRead(DelayLine& line, const ReadCase& c)
{
    switch (c.mRead)
    {
    case Read::kTap: return line.Tap(c.mDelay);
    case Read::kLinear: return line.ReadLinear(c.mDelay, c.mFrac);
    case Read::kSpline5: return line.ReadSpline5(c.mDelay, c.mFrac);
    }
    return 0.0f;
}

} // namespace

TEST(DelayLineBase, ReadsAfterWritesFollowTheDelay)
{
    // Ten writes of 1..10 into 16 slots: a delay of n (read before the next
    // write) gives 11 - n; slots never written read 0.
    const ReadCase cases[] = {
        {Read::kTap, 1, 0.0f, 10.0f},       {Read::kTap, 10, 0.0f, 1.0f},
        {Read::kTap, 0, 0.0f, 0.0f},        {Read::kTap, 11, 0.0f, 0.0f},
        {Read::kTap, 1 + 16, 0.0f, 10.0f},  {Read::kTap, 4 - 32, 0.0f, 7.0f},
        {Read::kLinear, 1, 0.0f, 10.0f},    {Read::kLinear, 2, 0.25f, 8.75f},
        {Read::kLinear, 9, 0.5f, 1.5f},     {Read::kLinear, 10, 0.5f, 0.5f},
        {Read::kLinear, 0, 0.0f, 0.0f},     {Read::kSpline5, 3, 0.5f, 7.5f},
        {Read::kSpline5, 2, 0.0f, 9.0f},    {Read::kSpline5, 2, 1.0f, 8.0f},
        {Read::kSpline5, 5, 0.125f, 5.875f},
    };
    for (const ReadCase& c : cases)
    {
        DelayLine line = Ramp(16, 10);
        EXPECT_FLOAT_EQ(c.mExpected, DoRead(line, c))
            << "read " << static_cast<int>(c.mRead) << " at " << c.mDelay << " + " << c.mFrac;
    }
}

TEST(DelayLineBase, InterpolatedReadsFollowADelayedSine)
{
    // A slow sine written sample by sample, read at fractional delays before
    // each write: each interpolator tracks the delayed sine, the spline closest.
    const double omega = 2.0 * std::numbers::pi * 0.01;
    struct Case
    {
        int mMethod;
        double mTolerance;
    } cases[] = {{0, 2e-3}, {1, 2e-5}, {2, 5e-5}};
    for (const Case& c : cases)
    {
        DelayLine line;
        line.SetSize(64);
        DelayLine4 lanes;
        lanes.SetSize(64);
        double worst = 0.0;
        for (int i = 0; i < 400; ++i)
        {
            if (i > 40)
            {
                const int32_t n = 7 + i % 13;
                const float frac = static_cast<float>((i * 37 % 100) / 100.0);
                const double expected = std::sin(omega * (i - n - frac));
                double got = 0.0;
                if (c.mMethod == 0)
                    got = line.ReadLinear(n, frac);
                else if (c.mMethod == 1)
                    got = line.ReadSpline5(n, frac);
                else
                    got = lanes.ReadCubic(n, frac)[2];
                worst = std::max(worst, std::fabs(got - expected));
            }
            const float x = static_cast<float>(std::sin(omega * i));
            line.Write(x);
            float4 v;
            v[2] = x;
            lanes.Write(v);
        }
        EXPECT_LT(worst, c.mTolerance) << "method " << c.mMethod;
    }
}

TEST(DelayLineBase, ResetReadsZeroUntilSlotsAreWrittenAgain)
{
    DelayLine line = Ramp(8, 6);
    line.Reset();
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(0.0f, line.Tap(k)) << k;
    EXPECT_EQ(0.0f, line.ReadSpline5(2, 0.5f));

    line.Write(100.0f);
    line.Write(200.0f);
    EXPECT_EQ(200.0f, line.Tap(1));
    EXPECT_EQ(100.0f, line.Tap(2));
    EXPECT_EQ(0.0f, line.Tap(3)) << "stale 2 must not show";
    EXPECT_FLOAT_EQ(150.0f, line.ReadLinear(1, 0.5f));
    EXPECT_FLOAT_EQ(50.0f, line.ReadLinear(2, 0.5f));
}

TEST(DelayLineBase, AFullCycleOfWritesAfterResetReadsTheBuffer)
{
    DelayLine line = Ramp(8, 20);
    line.Reset();
    for (int i = 0; i < 8; ++i)
    {
        // Before the write, delay 0 is the slot about to be overwritten: still unwritten.
        EXPECT_EQ(0.0f, line.ReadLinear(0, 0.0f));
        line.Write(static_cast<float>(i + 1));
    }
    // Every slot written: delay 0 is now the oldest sample, delay k + size is delay k.
    EXPECT_EQ(1.0f, line.ReadLinear(0, 0.0f));
    for (int32_t k = 0; k < 8; ++k)
    {
        EXPECT_NE(0.0f, line.Tap(k)) << k;
        EXPECT_EQ(line.Tap(k), line.Tap(k + 8));
    }
}

TEST(DelayLineBase, AllpassReadKeepsItsStateUntilReset)
{
    DelayLine line = Ramp(16, 5); // x0 = Tap(n), x1 = Tap(n + 1)
    // frac 0: x0 + x1 - previous output.
    EXPECT_FLOAT_EQ(5.0f + 4.0f, line.ReadAllpass(1, 0.0f));
    EXPECT_FLOAT_EQ(5.0f + 4.0f - 9.0f, line.ReadAllpass(1, 0.0f));
    // frac near 1: about x1, whatever the state.
    EXPECT_NEAR(4.0f, line.ReadAllpass(1, 0.9999f), 1e-3f);
    line.Reset();
    line.Write(2.0f);
    line.Write(3.0f);
    EXPECT_FLOAT_EQ(5.0f, line.ReadAllpass(1, 0.0f)) << "state cleared by Reset";
}

TEST(DelayLineBase, VectorLinesCarryFourIndependentLanes)
{
    DelayLine4 line;
    line.SetSize(16);
    for (int i = 0; i < 10; ++i)
    {
        float4 v;
        for (int lane = 0; lane < 4; ++lane)
            v[lane] = static_cast<float>((lane + 1) * i * i);
        line.Write(v);
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        const float scale = static_cast<float>(lane + 1);
        EXPECT_EQ(scale * 81.0f, line.Tap(1)[lane]);
        EXPECT_EQ(scale * 64.0f, line.ReadCubic(2, 0.0f)[lane]) << "passes through x0";
        // A quadratic history: the cubic lands between its neighbours.
        const float between = line.ReadCubic(2, 0.5f)[lane];
        EXPECT_GT(between, scale * 49.0f);
        EXPECT_LT(between, scale * 64.0f);
    }
    line.Reset();
    EXPECT_EQ(float4(), line.ReadCubic(3, 0.3f));
}

TEST(DelayLineBase, CopiesOwnTheirHistory)
{
    DelayLine original = Ramp(8, 3);
    DelayLine copy = original;
    copy.Write(42.0f);
    EXPECT_EQ(3.0f, original.Tap(1));
    EXPECT_EQ(42.0f, copy.Tap(1));
}

TEST(DelayLineBase, AnUnsizedLineReadsZeroAndIgnoresWrites)
{
    DelayLine line;
    line.Write(1.0f);
    EXPECT_EQ(0.0f, line.ReadLinear(3, 0.5f));
    EXPECT_EQ(0.0f, line.ReadSpline5(1, 0.5f));
}

// Block reads and writes against the same steps one sample at a time, over
// wraps, reads reaching ahead or beyond the size, and a reset with stale slots.
TEST(DelayLineBase, BlockReadsAndWritesMatchSampleSteps)
{
    struct BlockCase
    {
        int32_t mSize;
        int32_t mWrittenBefore; // writes of 1, 2, ... before a reset
        int32_t mWrittenAfter;  // writes of -1, -2, ... after it
        int32_t mDistance;
        int32_t mCount;
    };
    const BlockCase cases[] = {
        {16, 0, 5, 3, 3},    // fresh line, part written
        {16, 20, 3, 6, 6},   // stale slots after a reset read as zero
        {16, 20, 14, 4, 4},  // the run crosses the end of the storage
        {16, 20, 14, 1, 12}, // reads ahead of the write position
        {16, 40, 0, 20, 7},  // distance beyond the size wraps
        {16, 40, 30, 16, 9}, // distance of exactly the size
        {1, 3, 2, 1, 1},
    };
    for (const BlockCase& c : cases)
    {
        DelayLine line;
        line.SetSize(c.mSize);
        for (int i = 1; i <= c.mWrittenBefore; ++i)
            line.Write(static_cast<float>(i));
        line.Reset();
        for (int i = 1; i <= c.mWrittenAfter; ++i)
            line.Write(-static_cast<float>(i));

        std::vector<float> block(static_cast<size_t>(c.mCount));
        line.ReadBlock(c.mDistance, c.mCount, block.data());
        for (int32_t i = 0; i < c.mCount; ++i)
            EXPECT_EQ(line.Tap(c.mDistance - i), block[static_cast<size_t>(i)])
                << "size " << c.mSize << " distance " << c.mDistance << " i " << i;

        // A block of writes leaves the line as the same writes one by one.
        DelayLine stepped = line;
        std::vector<float> values(static_cast<size_t>(c.mCount));
        for (int32_t i = 0; i < c.mCount; ++i)
            values[static_cast<size_t>(i)] = 100.0f + static_cast<float>(i);
        line.WriteBlock(values.data(), c.mCount);
        for (float value : values)
            stepped.Write(value);
        EXPECT_EQ(stepped.GetWriteIndex(), line.GetWriteIndex());
        EXPECT_EQ(stepped.IsFullyWritten(), line.IsFullyWritten());
        for (int32_t k = 0; k <= c.mSize; ++k)
            EXPECT_EQ(stepped.Tap(k), line.Tap(k)) << "size " << c.mSize << " tap " << k;
    }

    DelayLine unsized;
    float value = 1.0f;
    unsized.ReadBlock(2, 1, &value);
    EXPECT_EQ(0.0f, value);
    unsized.WriteBlock(&value, 1);
    EXPECT_EQ(0, unsized.GetWriteIndex());
}
