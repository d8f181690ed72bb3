#include "dsp/DigitalPPMN.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

std::vector<std::string> LevelNames(uint32_t count)
{
    std::vector<std::string> names;
    for (uint32_t c = 1; c <= count; ++c)
        names.push_back("Level" + std::to_string(c));
    return names;
}

} // namespace

template <uint32_t ChannelCount>
DigitalPPMN<ChannelCount>::DigitalPPMN(std::string name)
    : UnitModule(std::move(name), ChannelCount, 0, LevelNames(ChannelCount))
{
}

template <uint32_t ChannelCount>
void DigitalPPMN<ChannelCount>::SetSampleRate(float sampleRate, uint32_t)
{
    mCoeff = kFallRate / sampleRate;
    mDecay = std::exp(std::clamp(-kFallRate / sampleRate, -88.37626f, 88.37626f));
}

template <uint32_t ChannelCount>
void DigitalPPMN<ChannelCount>::ResetState(bool)
{
    mPeak.fill(0.0f);
}

template <uint32_t ChannelCount>
bool DigitalPPMN<ChannelCount>::UpdateParameters(ProcessContext&)
{
    return true;
}

template <uint32_t ChannelCount>
bool DigitalPPMN<ChannelCount>::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    for (uint32_t c = 0; c < ChannelCount; ++c)
    {
        // A missing input reads as silence.
        const float* input = GetInputBuffer(context, c);
        float peak = mPeak[c];
        for (uint32_t i = 0; i < n; ++i)
        {
            const float level = input != nullptr ? std::fabs(input[i]) : 0.0f;
            peak = level > peak ? level : level * mCoeff + peak * mDecay;
        }
        mPeak[c] = peak;
        mParameters[c].StoreNormalized(std::clamp(peak, 0.0f, 1.0f));
    }
    return true;
}

template class DigitalPPMN<2>;

} // namespace Orvanta::dsp
