#include "processorsdk/wavetable/WavetableFrame.h"

#include "dsp/bandlimit/BandLimitKernels.h"
#include "platform/ipp/IppMemory.h"

#include <new>
#include <utility>

namespace Orvanta::dsp
{

WavetableFrame::WavetableFrame()
{
    mScratch = ippsMalloc_32f(static_cast<int>(kScratchLength));
    if (mScratch == nullptr)
        throw std::bad_alloc();
    ippsZero_32f(mScratch, static_cast<int>(kScratchLength));
    // The kernel table exists before any filtering task needs it.
    GetBandLimitKernels();
}

WavetableFrame::~WavetableFrame()
{
    if (mScratch != nullptr)
        ippsFree(mScratch);
}

WavetableFrame::WavetableFrame(WavetableFrame&& other) noexcept
    : mScratch(std::exchange(other.mScratch, nullptr))
    , mScratchLength(other.mScratchLength)
    , mBands(other.mBands)
{
}

WavetableFrame& WavetableFrame::operator=(WavetableFrame&& other) noexcept
{
    if (this != &other)
    {
        if (mScratch != nullptr)
            ippsFree(mScratch);
        mScratch = std::exchange(other.mScratch, nullptr);
        mScratchLength = other.mScratchLength;
        mBands = other.mBands;
    }
    return *this;
}

} // namespace Orvanta::dsp
