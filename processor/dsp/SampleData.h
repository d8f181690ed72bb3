#pragma once
// A decoded audio sample: one or two channels of float frames, the file's rate
// and the loader's 272-byte instrument block. Built once by a loader, which
// hands over its arrays, and then shared read-only.

#include "dsp/AlignedAllocator.h"

#include <array>
#include <cstdint>

namespace Orvanta::dsp
{

class SampleData
{
public:
    using InstrumentBlock = std::array<uint8_t, 272>;

    // Mono: takes over channel0 (the loader's array is left empty).
    SampleData(AlignedVector<float>&& channel0, float sampleRate, const InstrumentBlock& instrument);
    // Stereo: takes over both arrays.
    SampleData(AlignedVector<float>&& channel0, AlignedVector<float>&& channel1, float sampleRate,
               const InstrumentBlock& instrument);

    SampleData(const SampleData&) = delete;
    SampleData& operator=(const SampleData&) = delete;

    int32_t GetChannelCount() const { return mChannels; }
    float GetSampleRate() const { return mSampleRate; }
    // The length of channel 0.
    uint64_t GetFrameCount() const { return mFrames; }
    // Channel 0 or 1; channel 1 of a mono sample is empty (null).
    const float* GetChannel(int32_t channel) const
    {
        const AlignedVector<float>& data = channel == 0 ? mChannel0 : mChannel1;
        return data.empty() ? nullptr : data.data();
    }
    const InstrumentBlock& GetInstrumentData() const { return mInstrument; }

private:
    int32_t mChannels;
    float mSampleRate;
    uint64_t mFrames;
    AlignedVector<float> mChannel0;
    AlignedVector<float> mChannel1;
    InstrumentBlock mInstrument;
};

} // namespace Orvanta::dsp
