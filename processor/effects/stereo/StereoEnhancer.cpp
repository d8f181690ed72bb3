#include "effects/stereo/StereoEnhancer.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <cmath>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

StereoEnhancer::StereoEnhancer(std::string name)
    : UnitModule(std::move(name), 3, 2,
                 std::vector<ModuleParam>{
                     ModuleParam("MidSideMix", MappingTools::kLinearMapping, 0.0f, 1.0f, 0.0f),
                     ModuleParam("ConfGainComp", 2, 0.0f, 1.0f),
                 })
{
    SetParameter(kMidSideMix, 0.5f);
    SetParameter(kConfGainComp, 1.0f);
}

void StereoEnhancer::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mMixBlock.assign(RoundUpToFour(blockSize), 0.0f);
    mMixSmoother.mSampleRate = sampleRate;
    mMixSmoother.mStepsPerCall = 1;
    mMixSmoother.UpdateStep();
}

void StereoEnhancer::ResetState(bool)
{
}

bool StereoEnhancer::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames > mMixBlock.size())
        return false;
    const float mix = mParameters[kMidSideMix].GetModulatedValue(context, kMidSideMixInput);
    if (mFirstBlock)
        mMixSmoother.Reset(mix);
    if (IsParameterChanged(kConfGainComp))
        mGainComp = mParameters[kConfGainComp].GetMappedValue() > 0.5f;
    mMixSmoother.SetTarget(mix);
    mMixSmoother.Process(mMixBlock.data(), frames);
    return true;
}

bool StereoEnhancer::Process(ProcessContext& context)
{
    StereoIO io;
    if (!GetStereoIO(context, io))
        return true;
    const auto [inLeft, inRight, outLeft, outRight] = io;
    const float* mix = mMixBlock.data();
    const uint32_t frames = context.mNumFrames & ~3u;
    for (uint32_t i = 0; i < frames; i += 4)
    {
        for (uint32_t j = i; j < i + 4; ++j)
        {
            const float w = mix[j];
            const float mid = (inLeft[j] + inRight[j]) * 0.5f;
            const float side = (inLeft[j] - inRight[j]) * w;
            const float compensation = mGainComp ? std::sqrt(1.0f / (w + 0.5f)) : 1.0f;
            outLeft[j] = (mid + side) * compensation;
            outRight[j] = (mid - side) * compensation;
        }
    }
    return true;
}

} // namespace Orvanta::dsp
