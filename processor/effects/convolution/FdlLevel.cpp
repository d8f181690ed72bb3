#include "effects/convolution/FdlLevel.h"

#include "dsp/fft/ComplexMultiplyAccumulate.h"

#include <algorithm>
#include <cstring>

namespace Orvanta::dsp
{

namespace
{

bool Aborted(const std::atomic<int32_t>* flushCounter)
{
    return flushCounter != nullptr && flushCounter->load() > 0;
}

} // namespace

void FdlLevel::Init(const float* impulse, uint64_t impulseLength, uint64_t size, uint64_t count, uint64_t offset)
{
    mSize = size;
    mOffset = offset;
    mFftSize = 2 * size;
    mFft.SetSize(mFftSize);

    const size_t spectrumFloats = static_cast<size_t>(mFftSize + 4);
    mTimeBuffer.assign(static_cast<size_t>(mFftSize), 0.0f);
    mAccumulator.assign(spectrumFloats, 0.0f);
    mInputSpectra.assign(static_cast<size_t>(count), AlignedVector<float>(spectrumFloats, 0.0f));
    mImpulseSpectra.assign(static_cast<size_t>(count), AlignedVector<float>(spectrumFloats, 0.0f));
    mEmpty.assign(static_cast<size_t>(count), 1);
    Reset();

    for (uint64_t i = 0; i < count; ++i)
    {
        float* spectrum = mImpulseSpectra[i].data();
        const uint64_t start = i * size + offset;
        if (start < impulseLength)
            std::copy_n(impulse + start, std::min(size, impulseLength - start), spectrum);
        mFft.ForwardInPlace(spectrum);
    }
}

void FdlLevel::Reset()
{
    std::fill(mEmpty.begin(), mEmpty.end(), uint8_t{1});
    const uint64_t count = mEmpty.size();
    mRingIndex = count > 0 ? count - 1 : 0;
    mFill = mSize;
    mReadPos = mSize;
    mFed = 0;
    std::fill_n(mTimeBuffer.begin(), static_cast<size_t>(mSize), 0.0f);
}

bool FdlLevel::Feed(uint64_t count, const float* samples)
{
    return FeedImpl(count, samples, nullptr);
}

bool FdlLevel::FeedAbortable(uint64_t count, const float* samples, const std::atomic<int32_t>& flushCounter)
{
    return FeedImpl(count, samples, &flushCounter);
}

bool FdlLevel::FeedImpl(uint64_t count, const float* samples, const std::atomic<int32_t>* flushCounter)
{
    const uint64_t n = mSize;
    const uint64_t partitions = mEmpty.size();
    if (count > n || partitions == 0 || Aborted(flushCounter))
        return false;

    const uint64_t before = mFill;
    if (count + before < 2 * n)
    {
        std::copy_n(samples, count, mTimeBuffer.data() + before);
        mFill += count;
        mFed += count;
        return true;
    }

    const uint64_t head = 2 * n - before;
    std::copy_n(samples, head, mTimeBuffer.data() + before);
    if (Aborted(flushCounter))
        return false;

    const uint64_t ring = mRingIndex;
    mFft.Forward(mTimeBuffer.data(), mInputSpectra[ring].data());
    mEmpty[ring] = 0;
    if (Aborted(flushCounter))
        return false;

    const size_t spectrumFloats = static_cast<size_t>(mFftSize + 4);
    std::fill(mAccumulator.begin(), mAccumulator.end(), 0.0f);
    ComplexMultiplyAccumulate(mInputSpectra[ring].data(), mImpulseSpectra[0].data(), mAccumulator.data(),
                              spectrumFloats);
    for (uint64_t i = 1; i < partitions; ++i)
    {
        if (Aborted(flushCounter))
            return false;
        const uint64_t p = (i + ring) % partitions;
        if (mEmpty[p] == 0)
            ComplexMultiplyAccumulate(mInputSpectra[p].data(), mImpulseSpectra[i].data(), mAccumulator.data(),
                                      spectrumFloats);
    }
    mRingIndex = (ring == 0 ? partitions : ring) - 1;

    mFft.InverseInPlace(mAccumulator.data());
    mOutputTime = mFed + mOffset + n - before;
    mReadPos = 0;
    if (Aborted(flushCounter))
        return false;

    std::memmove(mTimeBuffer.data(), mTimeBuffer.data() + n, static_cast<size_t>(n) * sizeof(float));
    mFill = n;
    const uint64_t rest = count + before - 2 * n;
    std::copy_n(samples + head, rest, mTimeBuffer.data() + n);
    mFill += rest;
    mFed += count;
    return true;
}

bool FdlLevel::TakeOutput(float* destination)
{
    if (Unread() < mSize || mSize == 0)
        return false;
    std::copy_n(mAccumulator.data() + mSize + mReadPos, mSize, destination);
    mReadPos += mSize;
    mOutputTime += mSize;
    return true;
}

} // namespace Orvanta::dsp
