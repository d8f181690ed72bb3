#pragma once
// The two-pole state-variable section of the engine filters: one set of
// coefficients, states for two channels. Owners write g, g + k, the normaliser
// and pi / rate themselves; the block operations filter one channel.

#include <cstdint>

namespace Orvanta::Processor
{

struct StereoSvfStage
{
    float mG = 0.0f;
    // 1 / ((g + k) g + 1)
    float mNorm = 0.0f;
    float mGPlusK = 0.0f;
    // Applied by owners to the tangent when they compute g.
    float mCutoffScale = 1.0f;
    float mState1[2] = {};
    float mState2[2] = {};
    float mPiOverRate = 0.0f;

    void ClearState()
    {
        mState1[0] = mState1[1] = 0.0f;
        mState2[0] = mState2[1] = 0.0f;
    }
};

// Trapezoidal low-pass over count samples of one channel; input may be output.
void LowPassBlock(StereoSvfStage& stage, uint32_t count, const float* input, float* output, uint32_t channel);
// The high-pass output of the same section.
void HighPassBlock(StereoSvfStage& stage, uint32_t count, const float* input, float* output, uint32_t channel);
// Both channels through lowPass's low-pass and then highPass's high-pass, the
// two channels side by side; each output may be its own channel's input.
void LowPassHighPassStereoBlock(StereoSvfStage& lowPass, StereoSvfStage& highPass, uint32_t count,
                                const float* const* inputs, float* const* outputs);

} // namespace Orvanta::Processor
