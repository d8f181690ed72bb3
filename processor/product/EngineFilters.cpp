#include "product/EngineFilters.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalTangent.h"

#include <bit>
#include <numbers>
#include <utility>

namespace Orvanta::Processor
{

namespace
{

constexpr float kDamping = 1.4142135f;

std::vector<dsp::ModuleParam> MakeParameters()
{
    std::vector<dsp::ModuleParam> parameters;
    for (const char* name : {"HPFCutoff", "LPFCutoff"})
        parameters.emplace_back(name, MappingTools::kExponentialMapping, 20.0f, 20000.0f, 7.1f);
    parameters[EngineFilters::kHPFCutoff].StoreMapped(20.0f);
    parameters[EngineFilters::kLPFCutoff].StoreMapped(20000.0f);
    return parameters;
}

} // namespace

EngineFilters::EngineFilters(std::string name)
    : UnitModule(std::move(name), 4, 2, MakeParameters())
{
}

void EngineFilters::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    for (StereoSvfStage* stage : {&mLowPass, &mHighPass})
    {
        stage->mPiOverRate = std::numbers::pi_v<float> / sampleRate;
        stage->ClearState();
    }
    for (dsp::SmootherLPF* smoother : {&mLowPassSmoother, &mHighPassSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = blockSize;
        smoother->UpdateStep();
    }
}

void EngineFilters::ResetState(bool)
{
    mLowPass.ClearState();
    mHighPass.ClearState();
}

void EngineFilters::UpdateStage(StereoSvfStage& stage, dsp::SmootherLPF& smoother, float cutoff,
                                CoefficientInputs& last)
{
    smoother.SetTarget(cutoff);
    const CoefficientInputs inputs{std::bit_cast<uint32_t>(smoother.Next()),
                                   std::bit_cast<uint32_t>(stage.mPiOverRate),
                                   std::bit_cast<uint32_t>(stage.mCutoffScale)};
    if (inputs == last)
        return;
    last = inputs;
    const float w = std::bit_cast<float>(inputs.mCutoff) * stage.mPiOverRate;
    const float g = dsp::RationalTangent(w) * stage.mCutoffScale;
    stage.mG = g;
    stage.mGPlusK = g + kDamping;
    stage.mNorm = 1.0f / ((g + kDamping) * g + 1.0f);
}

bool EngineFilters::UpdateParameters(dsp::ProcessContext& context)
{
    const float lowPass = mParameters[kLPFCutoff].GetModulatedValue(context, kLPFInput);
    const float highPass = mParameters[kHPFCutoff].GetModulatedValue(context, kHPFInput);
    if (mFirstBlock)
    {
        mLowPassSmoother.Reset(lowPass);
        mHighPassSmoother.Reset(highPass);
    }
    UpdateStage(mLowPass, mLowPassSmoother, lowPass, mLowPassInputs);
    UpdateStage(mHighPass, mHighPassSmoother, highPass, mHighPassInputs);
    return true;
}

bool EngineFilters::Process(dsp::ProcessContext& context)
{
    if (context.mNumInputs < 2 || context.mNumOutputs < 2)
        return true;
    const uint32_t frames = context.mNumFrames;
    // The left output written over the right input would be read back by the
    // right channel: that layout keeps the channel-by-channel order.
    if (context.mOutputs[0] == context.mInputs[1])
    {
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            LowPassBlock(mLowPass, frames, context.mInputs[ch], context.mOutputs[ch], ch);
            HighPassBlock(mHighPass, frames, context.mOutputs[ch], context.mOutputs[ch], ch);
        }
        return true;
    }
    LowPassHighPassStereoBlock(mLowPass, mHighPass, frames, context.mInputs, context.mOutputs);
    return true;
}

} // namespace Orvanta::Processor
