#pragma once
// Fixed IIR low-pass designs of the oversamplers, selected by the resampling
// factor. A design is a gain and a cascade of second-order sections
// (1 + b1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2) running at the high rate.

#include <array>
#include <cstdint>
#include <span>

namespace Orvanta::dsp
{

struct OversamplingFilterDesign
{
    static constexpr uint32_t kMaxSections = 8;

    float mGain = 0.0f;
    // b1 of section k at k.
    std::array<float, kMaxSections> mNumerator{};
    // a1 and a2 of section k at 2k and 2k + 1.
    std::array<float, 2 * kMaxSections> mDenominator{};
    uint32_t mSectionCount = 0;

    std::span<const float> Numerator() const { return {mNumerator.data(), mSectionCount}; }
    std::span<const float> Denominator() const { return {mDenominator.data(), 2 * mSectionCount}; }
};

// A map from a factor to a design, over constant entries in rising factor order.
class OversamplingDesignMap
{
public:
    struct Entry
    {
        int32_t mFactor;
        const OversamplingFilterDesign* mDesign;
    };

    constexpr explicit OversamplingDesignMap(std::span<const Entry> entries)
        : mEntries(entries)
    {
    }

    // Null when the factor is not a key.
    const OversamplingFilterDesign* Find(int32_t factor) const;
    // Throws std::out_of_range, with the keyed lookup's text, when the factor is not a key.
    const OversamplingFilterDesign& At(int32_t factor) const;
    std::span<const Entry> Entries() const { return mEntries; }

private:
    std::span<const Entry> mEntries;
};

// Chebyshev type I, 1 dB ripple, pass band to 20/44.1 of the low rate;
// factors 2, 4, 6 and 8, for the convolution reverb's reduced rate.
extern const OversamplingDesignMap ConvolverOversamplingDesigns;

// Chebyshev type II, order 16, 100 dB down from 5/9 of the low rate;
// factors 2, 4, 6, 8, 16 and 32, for the distortions.
extern const OversamplingDesignMap DistortionOversamplingDesigns;

// For a factor without a design: gain 0, so both paths put out silence.
inline constexpr OversamplingFilterDesign FallbackOversamplingDesign{0.0f, {0.0f}, {0.0f, 0.0f}, 1};

// The largest factor an oversampler takes; larger ones are clamped to it.
inline constexpr uint32_t kMaxOversamplingFactor = 32;

// The distortion design for a factor clamped to kMaxOversamplingFactor, or the
// fallback design when that factor has none.
const OversamplingFilterDesign& DistortionOversamplingDesignFor(uint32_t factor);

} // namespace Orvanta::dsp
