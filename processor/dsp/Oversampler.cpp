#include "dsp/Oversampler.h"

#include <algorithm>

namespace Orvanta::dsp
{

Oversampler::Oversampler(uint32_t factor)
    : mFactor(std::min(factor, kMaxOversamplingFactor))
{
    Initialise(DistortionOversamplingDesignFor(mFactor));
}

Oversampler::Oversampler(uint32_t factor, const OversamplingFilterDesign& design)
    : mFactor(std::min(factor, kMaxOversamplingFactor))
{
    Initialise(design);
}

void Oversampler::Initialise(const OversamplingFilterDesign& design)
{
    mSections = std::min(design.mSectionCount, OversamplingFilterDesign::kMaxSections);
    mDownGain = design.mGain;
    mUpGain = static_cast<float>(mFactor) * design.mGain;
    for (uint32_t s = 0; s < mSections; ++s)
    {
        mB1[s] = design.mNumerator[s];
        mPoles[2 * s] = design.mDenominator[2 * s];
        mPoles[2 * s + 1] = design.mDenominator[2 * s + 1];
    }
    Reset();
}

void Oversampler::Reset()
{
    mUpState.fill(0.0f);
    mDownState.fill(0.0f);
}

// Transposed direct form II, (1 + b1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2) per section.
inline float Oversampler::Filter(float x, States& states) const
{
    for (uint32_t s = 0; s < mSections; ++s)
    {
        float& s1 = states[2 * s];
        float& s2 = states[2 * s + 1];
        const float y = x + s1;
        s1 = mB1[s] * x - mPoles[2 * s] * y + s2;
        s2 = x - mPoles[2 * s + 1] * y;
        x = y;
    }
    return x;
}

void Oversampler::Upsample(const float* in, float* out, uint32_t n)
{
    const uint32_t count = n * mFactor;
    std::fill(out, out + count, 0.0f);
    for (uint32_t j = 0; j < n; ++j)
        out[j * mFactor] = in[j] * mUpGain;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Filter(out[i], mUpState);
}

void Oversampler::Downsample(const float* in, float* out, uint32_t n)
{
    if (mFactor == 0)
    {
        std::fill(out, out + n, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // Every input passes the filter so its state stays continuous; the
        // group's first result is kept. The group is read before out[i] is written.
        const float* group = in + static_cast<size_t>(i) * mFactor;
        const float first = Filter(group[0] * mDownGain, mDownState);
        for (uint32_t j = 1; j < mFactor; ++j)
            Filter(group[j] * mDownGain, mDownState);
        out[i] = first;
    }
}

} // namespace Orvanta::dsp
