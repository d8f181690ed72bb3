#pragma once
// A modulation input made by the module itself: four header floats whose last
// one (1.23456) marks the buffer active, followed by the signal. Built with one
// value; Resize makes room for a whole block after the header.

#include "dsp/AlignedAllocator.h"

#include <cstdint>

namespace Orvanta::dsp
{

class ConstantSignalBuffer
{
public:
    static constexpr float kActiveMarker = 1.23456f;

    explicit ConstantSignalBuffer(float value = 0.0f)
        : mData{0.0f, 0.0f, 0.0f, kActiveMarker, value}
    {
    }

    // Room for count signal values; the header is kept. Not for the audio thread.
    void Resize(uint32_t count) { mData.resize(4u + (count > 0 ? count : 1u), 0.0f); }

    void SetValue(float value) { mData[4] = value; }
    float GetValue() const { return mData[4]; }
    // What a module input is pointed at: the first signal value.
    float* Signal() { return mData.data() + 4; }

private:
    AlignedVector<float> mData;
};

} // namespace Orvanta::dsp
