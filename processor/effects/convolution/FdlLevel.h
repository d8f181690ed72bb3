#pragma once
// One channel of one partition level of the convolution engine: a uniformly
// partitioned frequency-domain delay line (overlap-save over a ring of input
// spectra) for K partitions of N samples of an impulse response, starting at a
// given offset into it.

#include "dsp/AlignedAllocator.h"
#include "dsp/fft/FFTSetup.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvanta::dsp
{

class FdlLevel
{
public:
    // Allocates and transforms the impulse partitions; not for the audio thread.
    void Init(const float* impulse, uint64_t impulseLength, uint64_t size, uint64_t count, uint64_t offset);
    void Reset();

    // Appends count <= N samples; when a partition completes, its output (the
    // next N samples from mOutputTime on) becomes readable. False, nothing
    // done, when count > N.
    bool Feed(uint64_t count, const float* samples);
    // As Feed, but gives up (false) whenever flushCounter is positive at one of
    // its checkpoints; a reset must follow before the level is used again.
    bool FeedAbortable(uint64_t count, const float* samples, const std::atomic<int32_t>& flushCounter);

    // Samples of the last output that were not taken yet.
    uint64_t Unread() const { return mSize - mReadPos; }
    // Copies the N unread samples to destination and marks them taken; false
    // when fewer are unread.
    bool TakeOutput(float* destination);

    uint64_t GetSize() const { return mSize; }
    uint64_t GetOffset() const { return mOffset; }
    uint64_t GetOutputTime() const { return mOutputTime; }

private:
    bool FeedImpl(uint64_t count, const float* samples, const std::atomic<int32_t>* flushCounter);

    uint64_t mSize = 0;
    uint64_t mOffset = 0;
    uint64_t mFftSize = 0;
    FFTSetup mFft;
    std::vector<AlignedVector<float>> mImpulseSpectra;
    std::vector<AlignedVector<float>> mInputSpectra;
    std::vector<uint8_t> mEmpty;
    uint64_t mRingIndex = 0;
    AlignedVector<float> mTimeBuffer;
    AlignedVector<float> mAccumulator;
    uint64_t mFill = 0;
    uint64_t mReadPos = 0;
    uint64_t mFed = 0;
    uint64_t mOutputTime = 0;
};

} // namespace Orvanta::dsp
