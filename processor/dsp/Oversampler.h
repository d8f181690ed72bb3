#pragma once
// Integer-factor resampling of one channel through a cascade of second-order
// low-pass sections: Upsample zero-stuffs and filters, Downsample filters and
// keeps the first sample of each group. The design comes from the factor's
// entry of the distortion table or from the caller; a factor without a design
// gets the silent fallback.

#include "tables/OversamplingDesigns.h"

#include <array>
#include <cstdint>

namespace Orvanta::dsp
{

class Oversampler
{
public:
    // factor is clamped to kMaxOversamplingFactor.
    explicit Oversampler(uint32_t factor);
    Oversampler(uint32_t factor, const OversamplingFilterDesign& design);

    // n input samples to n * factor output samples.
    void Upsample(const float* in, float* out, uint32_t n);
    // n * factor input samples to n output samples; out may be in.
    void Downsample(const float* in, float* out, uint32_t n);
    // Clears the filter states of both directions.
    void Reset();

    uint32_t GetFactor() const { return mFactor; }

private:
    using States = std::array<float, 2 * OversamplingFilterDesign::kMaxSections>;

    void Initialise(const OversamplingFilterDesign& design);
    float Filter(float x, States& states) const;

    uint32_t mFactor = 1;
    uint32_t mSections = 0;
    float mDownGain = 0.0f;
    float mUpGain = 0.0f;
    std::array<float, OversamplingFilterDesign::kMaxSections> mB1{};
    std::array<float, 2 * OversamplingFilterDesign::kMaxSections> mPoles{};
    States mUpState{};
    States mDownState{};
};

} // namespace Orvanta::dsp
