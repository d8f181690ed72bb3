#include "product/StereoSvfStage.h"

namespace Orvanta::Processor
{

void LowPassBlock(StereoSvfStage& stage, uint32_t count, const float* input, float* output, uint32_t channel)
{
    const float g = stage.mG;
    const float gPlusK = stage.mGPlusK;
    const float norm = stage.mNorm;
    float s1 = stage.mState1[channel];
    float s2 = stage.mState2[channel];
    for (uint32_t i = 0; i < count; ++i)
    {
        const float v = (input[i] - gPlusK * s1 - s2) * norm * g;
        const float band = s1 + v;
        s1 = band + v;
        const float u = g * band;
        const float low = s2 + u;
        s2 = low + u;
        output[i] = low;
    }
    stage.mState1[channel] = s1;
    stage.mState2[channel] = s2;
}

void HighPassBlock(StereoSvfStage& stage, uint32_t count, const float* input, float* output, uint32_t channel)
{
    const float g = stage.mG;
    const float gPlusK = stage.mGPlusK;
    const float norm = stage.mNorm;
    float s1 = stage.mState1[channel];
    float s2 = stage.mState2[channel];
    for (uint32_t i = 0; i < count; ++i)
    {
        const float high = (input[i] - gPlusK * s1 - s2) * norm;
        const float band = s1 + g * high;
        s1 = band + g * high;
        s2 = s2 + 2.0f * g * band;
        output[i] = high;
    }
    stage.mState1[channel] = s1;
    stage.mState2[channel] = s2;
}

} // namespace Orvanta::Processor
