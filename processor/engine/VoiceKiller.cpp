#include "engine/VoiceKiller.h"

#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

VoiceKiller::VoiceKiller(std::string name)
    : UnitModule(std::move(name), 2, 2,
                 std::vector<dsp::ModuleParam>{dsp::ModuleParam("State", 3, 0.0f, 1.0f),
                                               dsp::ModuleParam("Stereo", 2, 0.0f, 1.0f)})
    , mFade(kFadeTime)
{
    mParameters[kStereo].StoreMapped(1.0f);
    mFade.mStepsPerCall = 1;
    mFade.mRange = 1.0f;
}

void VoiceKiller::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mFade.mSampleRate = sampleRate;
    mFade.UpdateStep();
    mGain.assign(dsp::RoundUpToFour(std::max(blockSize, 1u)), 0.0f);
}

void VoiceKiller::ResetState(bool)
{
    mFade.Set(1.0f, 0.0f);
    SetParameterMapped(kState, static_cast<float>(kPass));
}

bool VoiceKiller::UpdateParameters(dsp::ProcessContext&)
{
    if (IsParameterChanged(kState) && mParameters[kState].GetMappedValue() == static_cast<float>(kFadingOut))
        mFade.Set(1.0f, 0.0f);
    if (IsParameterChanged(kStereo))
        mStereo = mParameters[kStereo].GetMappedValue() > 0.5f;
    return true;
}

bool VoiceKiller::Process(dsp::ProcessContext& context)
{
    const uint32_t frames = std::min<uint32_t>(context.mNumFrames, static_cast<uint32_t>(mGain.size()));
    const bool second = mStereo && context.mNumInputs > 1 && context.mNumOutputs > 1;
    if (context.mNumOutputs < 1 || context.mOutputs == nullptr)
        return true;
    const float state = mParameters[kState].GetMappedValue();
    if (state == static_cast<float>(kFadingOut))
    {
        if (context.mNumInputs < 1 || context.mInputs == nullptr)
            return true;
        float* gain = mGain.data();
        mFade.Process(gain, frames);
        for (uint32_t channel = 0; channel < (second ? 2u : 1u); ++channel)
        {
            const float* in = context.mInputs[channel];
            float* out = context.mOutputs[channel];
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = in[i] * gain[i];
        }
        if (mFade.GetCurrent() == mFade.GetTarget())
            SetParameterMapped(kState, static_cast<float>(kSilent));
    }
    else if (state == static_cast<float>(kSilent))
    {
        const bool silenceSecond = mStereo && context.mNumOutputs > 1;
        for (uint32_t channel = 0; channel < (silenceSecond ? 2u : 1u); ++channel)
            std::fill(context.mOutputs[channel], context.mOutputs[channel] + context.mNumFrames, 0.0f);
    }
    return true;
}

} // namespace Orvanta::engine
