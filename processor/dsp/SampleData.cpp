#include "dsp/SampleData.h"

#include <utility>

namespace Orvanta::dsp
{

namespace
{

// A moved-from vector is only guaranteed valid; the loader must find it empty.
AlignedVector<float> TakeOver(AlignedVector<float>& source)
{
    AlignedVector<float> taken = std::move(source);
    source.clear();
    return taken;
}

} // namespace

SampleData::SampleData(AlignedVector<float>&& channel0, float sampleRate, const InstrumentBlock& instrument)
    : mChannels(1)
    , mSampleRate(sampleRate)
    , mFrames(channel0.size())
    , mChannel0(TakeOver(channel0))
    , mInstrument(instrument)
{
}

SampleData::SampleData(AlignedVector<float>&& channel0, AlignedVector<float>&& channel1, float sampleRate,
                       const InstrumentBlock& instrument)
    : mChannels(2)
    , mSampleRate(sampleRate)
    , mFrames(channel0.size())
    , mChannel0(TakeOver(channel0))
    , mChannel1(TakeOver(channel1))
    , mInstrument(instrument)
{
}

} // namespace Orvanta::dsp
