#include "engine/SampleCue.h"

#include "basictools/math/mapping/MappingTools.h"

#include <algorithm>

namespace Orvanta::engine
{

SampleCue::SampleCue(SampleManagerInterface* owner)
    : Base("Cue")
    , mOwner(owner)
{
    AppendParameters({dsp::ModuleParam("On"), dsp::ModuleParam("Abort")});
    ConfigureParameter(kMainVolume, MappingTools::kExponentialMapping, -60.0f, 0.0f, -2.0f, 0.5f);
    SetParameterMapped(kMainVolume, -60.0f);
    SetParameter(kKeyTrack, 0.0f);
    mNextPath.reserve(kMaxNextPathBytes);
    MarkEverythingChanged();
}

void SampleCue::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    Base::SetSampleRate(sampleRate, blockSize);
    const uint32_t rounded = (blockSize + 3u) & ~3u;
    mBuffers.assign(3u * rounded, 0.0f);
    mCueChannels[0] = mBuffers.data();
    mCueChannels[1] = mCueChannels[0] + rounded;
    mGain = mCueChannels[1] + rounded;
    mCueBlockSize = blockSize;
    mFade.mSampleRate = sampleRate;
    mFade.mRange = 1.0f;
    mFade.mStepsPerCall = 1;
    mFade.UpdateStep();
}

void SampleCue::ResetState(bool hard)
{
    Base::ResetState(hard);
    std::fill(mBuffers.begin(), mBuffers.end(), 0.0f);
    mFade.Reset(1.0f);
    mAborting = false;
}

bool SampleCue::SetNextPath(std::string_view path)
{
    if (path.size() > kMaxNextPathBytes)
        return false;
    mNextPath.assign(path);
    return true;
}

dsp::ProcessContext SampleCue::MakeCueContext(const dsp::ProcessContext& context)
{
    return dsp::MakeChildContext(context, context.mInputs, std::min(context.mNumInputs, 5u), mCueChannels, 2);
}

bool SampleCue::UpdateParameters(dsp::ProcessContext& context)
{
    // Preparing marks every parameter changed; that is no abort.
    if (IsParameterChanged(kAbort) && !mFirstBlock)
    {
        mFade.Set(1.0f, 0.0f);
        mNextPath.clear();
        mAborting = true;
    }
    dsp::ProcessContext cue = MakeCueContext(context);
    return Base::UpdateParameters(cue);
}

bool SampleCue::Process(dsp::ProcessContext& context)
{
    if (mParameters[kOn].GetNormalizedValue() < 0.5f || (mOwner != nullptr && mOwner->IsCueLoading()))
        return true;
    const uint32_t frames = std::min(context.mNumFrames, mCueBlockSize);
    std::fill(mCueChannels[0], mCueChannels[0] + frames, 0.0f);
    std::fill(mCueChannels[1], mCueChannels[1] + frames, 0.0f);

    if (mAborting && !mFade.IsMoving())
    {
        SetSlotSample(nullptr, 0);
        if (!mNextPath.empty() && mOwner != nullptr)
            mOwner->SetCuePath(mNextPath);
        mFade.Reset(1.0f);
        mAborting = false;
    }
    dsp::RenderValues(mFade, mGain, frames);

    dsp::ProcessContext cue = MakeCueContext(context);
    Base::Process(cue);

    const uint32_t outputs = std::min(context.mNumOutputs, 2u);
    for (uint32_t ch = 0; ch < outputs; ++ch)
    {
        float* out = context.mOutputs[ch];
        const float* in = mCueChannels[ch];
        for (uint32_t i = 0; i < frames; ++i)
            out[i] += in[i] * mGain[i];
    }
    return true;
}

} // namespace Orvanta::engine
