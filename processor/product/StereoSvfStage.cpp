#include "product/StereoSvfStage.h"

#include "simd/Block.h"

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

void LowPassHighPassStereoBlock(StereoSvfStage& lowPass, StereoSvfStage& highPass, uint32_t count,
                                const float* const* inputs, float* const* outputs)
{
    using simd::native_float4;
    // Lanes 0 and 1 carry the left and right channels; lanes 2 and 3 only
    // carry whatever the loads leave there and are never stored.
    const auto broadcast = [](float value) { return native_float4{value, value, value, value}; };
    const native_float4 lowG = broadcast(lowPass.mG);
    const native_float4 lowGPlusK = broadcast(lowPass.mGPlusK);
    const native_float4 lowNorm = broadcast(lowPass.mNorm);
    const native_float4 highG = broadcast(highPass.mG);
    const native_float4 highTwoG = broadcast(2.0f * highPass.mG);
    const native_float4 highGPlusK = broadcast(highPass.mGPlusK);
    const native_float4 highNorm = broadcast(highPass.mNorm);
    native_float4 lowS1 = {lowPass.mState1[0], lowPass.mState1[1], 0.0f, 0.0f};
    native_float4 lowS2 = {lowPass.mState2[0], lowPass.mState2[1], 0.0f, 0.0f};
    native_float4 highS1 = {highPass.mState1[0], highPass.mState1[1], 0.0f, 0.0f};
    native_float4 highS2 = {highPass.mState2[0], highPass.mState2[1], 0.0f, 0.0f};
    const auto filter = [&](native_float4 x) {
        const native_float4 v = (x - lowGPlusK * lowS1 - lowS2) * lowNorm * lowG;
        const native_float4 band = lowS1 + v;
        lowS1 = band + v;
        const native_float4 u = lowG * band;
        const native_float4 low = lowS2 + u;
        lowS2 = low + u;

        const native_float4 high = (low - highGPlusK * highS1 - highS2) * highNorm;
        const native_float4 step = highG * high;
        const native_float4 highBand = highS1 + step;
        highS1 = highBand + step;
        highS2 = highS2 + highTwoG * highBand;
        return high;
    };
    const float* left = inputs[0];
    const float* right = inputs[1];
    float* leftOut = outputs[0];
    float* rightOut = outputs[1];
    uint32_t i = 0;
    // Four samples of both channels are read before any of them is written.
    for (; i + 4 <= count; i += 4)
    {
        const native_float4 l = simd::LoadFloat4(left + i);
        const native_float4 r = simd::LoadFloat4(right + i);
        const native_float4 pairs01 = __builtin_shufflevector(l, r, 0, 4, 1, 5);
        const native_float4 pairs23 = __builtin_shufflevector(l, r, 2, 6, 3, 7);
        const native_float4 h0 = filter(pairs01);
        const native_float4 h1 = filter(__builtin_shufflevector(pairs01, pairs01, 2, 3, 2, 3));
        const native_float4 h2 = filter(pairs23);
        const native_float4 h3 = filter(__builtin_shufflevector(pairs23, pairs23, 2, 3, 2, 3));
        const native_float4 out01 = __builtin_shufflevector(h0, h1, 0, 1, 4, 5);
        const native_float4 out23 = __builtin_shufflevector(h2, h3, 0, 1, 4, 5);
        simd::StoreFloat4(leftOut + i, __builtin_shufflevector(out01, out23, 0, 2, 4, 6));
        simd::StoreFloat4(rightOut + i, __builtin_shufflevector(out01, out23, 1, 3, 5, 7));
    }
    for (; i < count; ++i)
    {
        const native_float4 high = filter(native_float4{left[i], right[i], 0.0f, 0.0f});
        leftOut[i] = high[0];
        rightOut[i] = high[1];
    }
    for (uint32_t ch = 0; ch < 2; ++ch)
    {
        lowPass.mState1[ch] = lowS1[ch];
        lowPass.mState2[ch] = lowS2[ch];
        highPass.mState1[ch] = highS1[ch];
        highPass.mState2[ch] = highS2[ch];
    }
}

} // namespace Orvanta::Processor
