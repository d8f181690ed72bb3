#pragma once
// Circular delay buffer of one float channel, or of four channels in the lanes
// of a float vector. Reset is constant-time: slots not written since the last
// reset read as mUnwrittenValue instead of their stale contents.
//
// Per sample an owner reads first, then writes the current input; a read at n,
// frac then returns the input delayed by n + frac samples.

#include "dsp/AlignedAllocator.h"
#include "simd/Vec.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace Orvanta::dsp
{

template <typename T>
class DelayLineBase
{
public:
    static constexpr bool kIsScalar = std::is_same_v<T, float>;

    DelayLineBase() = default;
    DelayLineBase(const DelayLineBase& other) { CopyFrom(other); }
    DelayLineBase& operator=(const DelayLineBase& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    virtual ~DelayLineBase() = default;

    // Allocates n zeroed slots; the only allocating call.
    void SetSize(int32_t n)
    {
        mBuffer.clear();
        mBuffer.resize(n > 0 ? static_cast<size_t>(n) : 0u, T{});
        mData = mBuffer.data();
        mSize = n > 0 ? n : 0;
        mWriteIndex = 0;
        mAllpassState = T{};
        mUnwrittenBegin = 0;
        mUnwrittenEnd = mSize;
    }

    void Reset()
    {
        mWriteIndex = 0;
        mAllpassState = T{};
        mUnwrittenValue = T{};
        mUnwrittenBegin = 0;
        mUnwrittenEnd = mSize;
    }

    void Write(T x)
    {
        if (mSize <= 0)
            return;
        mData[mWriteIndex] = x;
        if (mWriteIndex == mUnwrittenBegin && mWriteIndex < mUnwrittenEnd)
            mUnwrittenBegin = mWriteIndex + 1;
        mWriteIndex += 1;
        if (mWriteIndex >= mSize)
            mWriteIndex -= mSize;
    }

    // The element k positions behind the write position.
    T Tap(int32_t k) const
    {
        if (mSize <= 0)
            return mUnwrittenValue;
        int32_t i = mWriteIndex - k;
        while (i >= mSize)
            i -= mSize;
        while (i < 0)
            i += mSize;
        if (mUnwrittenBegin <= i && i < mUnwrittenEnd)
            return mUnwrittenValue;
        return mData[i];
    }

    // dst[i] = Tap(k - i) for i < count: what per-sample reads at a fixed
    // distance k would see over the next count samples, copied in runs.
    void ReadBlock(int32_t k, int32_t count, T* dst) const
    {
        if (count <= 0)
            return;
        if (mSize <= 0)
        {
            for (int32_t i = 0; i < count; ++i)
                dst[i] = mUnwrittenValue;
            return;
        }
        int32_t index = (mWriteIndex - k) % mSize;
        if (index < 0)
            index += mSize;
        int32_t done = 0;
        while (done < count)
        {
            const int32_t run = std::min(count - done, mSize - index);
            const T* from = mData + index;
            T* to = dst + done;
            std::copy(from, from + run, to);
            // Slots not written since the last reset.
            const int32_t begin = std::max(index, mUnwrittenBegin);
            const int32_t end = std::min(index + run, mUnwrittenEnd);
            for (int32_t i = begin; i < end; ++i)
                to[i - index] = mUnwrittenValue;
            done += run;
            index = 0;
        }
    }

    // Same as count calls of Write.
    void WriteBlock(const T* src, int32_t count)
    {
        if (mSize <= 0 || count <= 0)
            return;
        int32_t done = 0;
        while (done < count)
        {
            const int32_t run = std::min(count - done, mSize - mWriteIndex);
            const T* from = src + done;
            std::copy(from, from + run, mData + mWriteIndex);
            if (mWriteIndex <= mUnwrittenBegin && mUnwrittenBegin < mWriteIndex + run &&
                mUnwrittenBegin < mUnwrittenEnd)
                mUnwrittenBegin = std::min(mWriteIndex + run, mUnwrittenEnd);
            done += run;
            mWriteIndex += run;
            if (mWriteIndex >= mSize)
                mWriteIndex -= mSize;
        }
    }

    // Replaces the element k positions behind the write position, for owners
    // that rewrite recent history; a slot not written since the last reset
    // keeps reading as the fill value.
    void SetTap(int32_t k, T x)
    {
        if (mSize <= 0)
            return;
        int32_t i = mWriteIndex - k;
        while (i >= mSize)
            i -= mSize;
        while (i < 0)
            i += mSize;
        if (mUnwrittenBegin <= i && i < mUnwrittenEnd)
            return;
        mData[i] = x;
    }

    float ReadLinear(int32_t n, float frac) const
        requires kIsScalar
    {
        const float x0 = Tap(n);
        const float x1 = Tap(n + 1);
        return x0 + frac * (x1 - x0);
    }

    // First-order allpass interpolation; keeps its previous output.
    float ReadAllpass(int32_t n, float frac)
        requires kIsScalar
    {
        const float x0 = Tap(n);
        const float x1 = Tap(n + 1);
        const float eta = (1.0f - frac) / (1.0f + frac);
        const float out = eta * x0 + x1 - eta * mAllpassState;
        mAllpassState = out;
        return out;
    }

    // Four-point fifth-order polynomial through x0 (frac 0) and x1 (frac 1).
    float ReadSpline5(int32_t n, float frac) const
        requires kIsScalar
    {
        const float xm1 = Tap(n - 1);
        const float x0 = Tap(n);
        const float x1 = Tap(n + 1);
        const float x2 = Tap(n + 2);
        const float c1 = (x1 - xm1) * 0.5f;
        const float c2 = (x1 + xm1) * 0.5f - x0;
        const float c3 = (x1 - x0) * 4.5f - (x2 - xm1) * 1.5f;
        const float c4 = (x2 - xm1) * 2.5f - (x1 - x0) * 7.5f;
        const float c5 = (x1 - x0) * 3.0f + xm1 - x2;
        const float t = frac;
        return ((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + x0;
    }

    // Four-point Catmull-Rom, lane by lane.
    T ReadCubic(int32_t n, float frac) const
        requires(!kIsScalar)
    {
        const T xm1 = Tap(n - 1);
        const T x0 = Tap(n);
        const T x1 = Tap(n + 1);
        const T x2 = Tap(n + 2);
        const T c1 = (x1 - xm1) * 0.5f;
        const T c2 = x1 * 2.0f + xm1 - (x0 * 5.0f + x2) * 0.5f;
        const T c3 = ((x0 - x1) * 3.0f - xm1 + x2) * 0.5f;
        return ((c3 * frac + c2) * frac + c1) * frac + x0;
    }

    int32_t GetSize() const { return mSize; }
    int32_t GetWriteIndex() const { return mWriteIndex; }

    // Direct access for owners that run a line sample by sample in a loop of
    // their own: once every slot has been written since the last reset, a
    // write is a store and a move of the write position.
    bool IsFullyWritten() const { return mSize > 0 && mUnwrittenBegin >= mUnwrittenEnd; }
    T* GetData() { return mData; }
    void SetWriteIndex(int32_t index) { mWriteIndex = index; }
    T GetAllpassState() const { return mAllpassState; }
    void SetAllpassState(T state) { mAllpassState = state; }

private:
    void CopyFrom(const DelayLineBase& other)
    {
        mBuffer = other.mBuffer;
        mData = mBuffer.data();
        mSize = other.mSize;
        mWriteIndex = other.mWriteIndex;
        mAllpassState = other.mAllpassState;
        mUnwrittenBegin = other.mUnwrittenBegin;
        mUnwrittenEnd = other.mUnwrittenEnd;
        mUnwrittenValue = other.mUnwrittenValue;
    }

    AlignedVector<T> mBuffer;
    T* mData = nullptr;
    int32_t mSize = 0;
    int32_t mWriteIndex = 0;
    T mAllpassState{};
    int32_t mUnwrittenBegin = 0;
    int32_t mUnwrittenEnd = 0;
    T mUnwrittenValue{};
};

using DelayLine = DelayLineBase<float>;
using DelayLine4 = DelayLineBase<simd::vec<float, 4>>;

} // namespace Orvanta::dsp
