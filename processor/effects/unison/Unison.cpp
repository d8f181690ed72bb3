#include "effects/unison/Unison.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "tables/UnisonTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr float kVoiceGlideTime = 0.2f;

std::vector<ModuleParam> MakeParameters(uint32_t maxVoices)
{
    std::vector<ModuleParam> parameters{
        ModuleParam("Mode", 3, 0.0f, 1.0f),
        ModuleParam("Voices", MappingTools::kLinearMapping, 1.0f, static_cast<float>(maxVoices), 0.0f),
        ModuleParam("Detune"),
        ModuleParam("Stereo"),
        ModuleParam("Chord", 12, 0.0f, 1.0f),
        ModuleParam("Mix"),
        ModuleParam("On"),
        ModuleParam("PhaseControl"),
    };
    return parameters;
}

} // namespace

Unison::Unison(uint32_t maxVoices)
    : UnitModule("Unison", 5, 0, MakeParameters(std::clamp(maxVoices, 1u, kVoiceLimit)))
    , mMaxVoices(std::clamp(maxVoices, 1u, kVoiceLimit))
{
    SetParameter(kOn, 1.0f);
    SetParameter(kPhaseControl, 1.0f);
    mRatios.fill(1.0f);
    for (uint32_t i = 0; i < mMaxVoices; ++i)
    {
        mVoiceGain.emplace_back(kVoiceGlideTime);
        mVoicePan.emplace_back(kVoiceGlideTime);
    }
    mStereoSmoother.mTime = kVoiceGlideTime;
}

void Unison::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    for (std::vector<SmootherSRL>* smoothers : {&mVoiceGain, &mVoicePan})
    {
        for (SmootherSRL& smoother : *smoothers)
        {
            smoother.mSampleRate = sampleRate;
            smoother.mStepsPerCall = 1;
            smoother.mRange = 1.0f;
            smoother.UpdateStep();
        }
    }
    mStereoSmoother.mSampleRate = sampleRate;
    mStereoSmoother.mStepsPerCall = 1;
    mStereoSmoother.SetInterpolationSteps(blockSize);
    mStereoSmoother.UpdateStep();

    mBlockSize = blockSize;
    std::array<float*, 1 + 2 * kVoiceLimit> buffers{};
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers.data(), 1 + 2 * mMaxVoices);
    mStereoBlock = buffers[0];
    for (uint32_t i = 0; i < mMaxVoices; ++i)
    {
        mLeftGains[i] = buffers[1 + i];
        mRightGains[i] = buffers[1 + mMaxVoices + i];
    }
}

void Unison::ResetState(bool)
{
    mPrevActiveVoices = 1;
    mVoiceValue = 0.0f;
    mRatios.fill(1.0f);
    for (SmootherSRL& pan : mVoicePan)
        pan.Reset(0.5f);
    mPhaseControl = mParameters[kPhaseControl].GetNormalizedValue();
    mOn = mParameters[kOn].GetMappedValue() > 0.5f;
    mMode = static_cast<int32_t>(mParameters[kMode].GetMappedValue());
    UpdatePhases();
}

void Unison::UpdatePhases()
{
    switch (mMode)
    {
    case kSpread:
        for (uint32_t i = 0; i < mMaxVoices; ++i)
            mPhases[i] = UnisonStartPhases[i % 8] * mPhaseControl;
        break;
    case kChordMode:
        for (uint32_t i = 0; i < mMaxVoices; ++i)
            mPhases[i] = UnisonStartPhases[i % 8];
        break;
    default:
        if (mOn)
        {
            for (uint32_t i = 0; i < mMaxVoices; ++i)
                mPhases[i] = static_cast<float>(mRandom.Next()) * 2.3283064e-10f;
        }
        else
        {
            mPhases[0] = 0.0f;
        }
        break;
    }
}

bool Unison::UpdateParameters(ProcessContext& context)
{
    if (context.mNumFrames > mBlockSize)
        return false;
    const bool onChanged = IsParameterChanged(kOn);
    const bool modeChanged = IsParameterChanged(kMode);
    if (onChanged)
        mOn = mParameters[kOn].GetMappedValue() > 0.5f;
    if (modeChanged)
        mMode = static_cast<int32_t>(mParameters[kMode].GetMappedValue());
    if (onChanged || modeChanged)
        UpdatePhases();
    return true;
}

float Unison::PanAt(uint32_t voice, uint32_t count, float fraction)
{
    const float from = UnisonPans[voice][count - 1];
    const float to = UnisonPans[voice][count];
    return from + (to - from) * fraction;
}

void Unison::Snap(const ProcessContext& context)
{
    uint32_t count = 1;
    float fraction = 0.0f;
    if (mOn)
    {
        if (mMode == kEnsemble)
        {
            count = 7;
        }
        else
        {
            const float voices = mParameters[kVoices].GetModulatedValue(context, kVoicesInput);
            count = static_cast<uint32_t>(std::max(voices, 1.0f));
            fraction = voices - static_cast<float>(count);
        }
    }
    count = std::min(count, mMaxVoices);
    for (uint32_t i = 0; i < mMaxVoices; ++i)
    {
        if (i < count)
            mVoiceGain[i].Reset(1.0f);
        else if (i == count)
            mVoiceGain[i].Reset(fraction);
        else
            mVoiceGain[i].Reset(0.0f);
    }
    for (uint32_t i = 0; i < count; ++i)
        mVoicePan[i].Reset(PanAt(i, count, fraction));
    mStereoSmoother.Reset(mParameters[kStereo].GetModulatedValue(context, kStereoInput));
}

void Unison::SetVoiceTargets(float voiceValue)
{
    const uint32_t count = std::min(static_cast<uint32_t>(std::max(voiceValue, 1.0f)), mMaxVoices);
    const float fraction = std::min(voiceValue - static_cast<float>(count), 1.0f);
    for (uint32_t i = 0; i < count; ++i)
        mVoiceGain[i].SetTarget(1.0f);
    if (count < mMaxVoices)
        mVoiceGain[count].SetTarget(fraction);
    // Silence every voice after the last one that sounds.
    const uint32_t lastSounding = fraction == 0.0f ? count - 1 : count;
    for (uint32_t i = lastSounding + 1; i < mMaxVoices; ++i)
        mVoiceGain[i].SetTarget(0.0f);
    for (uint32_t i = 0; i < mMaxVoices; ++i)
        mVoicePan[i].SetTarget(PanAt(i, count, fraction));
    mVoiceValue = voiceValue;
}

void Unison::UpdateRatios(const ProcessContext& context, uint32_t voices, float fadingGain)
{
    switch (mMode)
    {
    case kSpread:
    {
        const float spread = 0.12f * mParameters[kDetune].GetModulatedValue(context, kDetuneInput);
        const float spacing = voices < 3 ? spread : spread / static_cast<float>(voices - 1);
        if (voices == 1)
            mRatios[0] = 1.0f;
        else if (voices == 2)
            mRatios[0] = std::exp2(((1.0f - fadingGain) * spacing - spread) / 24.0f);
        else
            mRatios[0] = std::exp2(-spread / 24.0f);
        if (voices > 1)
            mRatios[voices - 1] = std::exp2(spread / 24.0f);
        // The inner voices slide from the spacing of voices - 1 to that of voices
        // while the top voice fades in.
        for (uint32_t i = 1; i + 1 < voices; ++i)
        {
            const float widen = (1.0f - fadingGain) / static_cast<float>(voices - 2) + 1.0f;
            mRatios[i] = std::exp2((widen * static_cast<float>(i) * spacing - spread * 0.5f) / 12.0f);
        }
        break;
    }
    case kChordMode:
    {
        const auto chordIndex = static_cast<uint32_t>(
            std::clamp(mParameters[kChord].GetModulatedValue(context, kChordInput), 0.0f, 11.0f));
        const UnisonChord& chord = UnisonChords[chordIndex];
        for (uint32_t i = 0; i < voices; ++i)
        {
            const float offset = chord.mOffsets[i % chord.mCount];
            const float octave = static_cast<float>(i / chord.mCount);
            mRatios[i] = std::exp2(offset / 12.0f + octave);
        }
        break;
    }
    default:
    {
        const float detune = mParameters[kDetune].GetModulatedValue(context, kDetuneInput);
        const float e = -0.021f * detune * detune * detune;
        const float ensemble[7] = {1.0f,       1.0f - 5.0f * e, 1.0f - 3.0f * e,          1.0f - e,
                                   1.0f + 1.0625f * e, 1.0f + 1.0625f * 3.0f * e, 1.0f + 1.0625f * 5.0f * e};
        for (uint32_t i = 0; i < std::min(7u, mMaxVoices); ++i)
            mRatios[i] = ensemble[i];
        break;
    }
    }
}

void Unison::RenderGains(uint32_t frames, uint32_t voices)
{
    for (uint32_t n = 0; n < frames; ++n)
    {
        float leftSum = 0.0f;
        float rightSum = 0.0f;
        for (uint32_t j = 0; j < voices; ++j)
        {
            const float gain = mVoiceGain[j].Next();
            const float pan = (mVoicePan[j].Next() - 0.5f) * mStereoBlock[n] + 0.5f;
            const float left = (1.0f - pan) * 2.0f * gain;
            const float right = pan * 2.0f * gain;
            mLeftGains[j][n] = left;
            mRightGains[j][n] = right;
            leftSum += left;
            rightSum += right;
        }
        // A side without any gain stays silent instead of dividing by zero.
        const float leftScale = leftSum > 0.0f ? 1.0f / std::sqrt(leftSum) : 0.0f;
        const float rightScale = rightSum > 0.0f ? 1.0f / std::sqrt(rightSum) : 0.0f;
        for (uint32_t j = 0; j < voices; ++j)
        {
            mLeftGains[j][n] *= leftScale;
            mRightGains[j][n] *= rightScale;
        }
    }
}

bool Unison::Process(ProcessContext& context)
{
    if (mFirstBlock)
        Snap(context);

    float voiceValue = 1.0f;
    if (mOn)
        voiceValue = mMode == kEnsemble ? 7.0f : mParameters[kVoices].GetModulatedValue(context, kVoicesInput);
    if (voiceValue != mVoiceValue)
        SetVoiceTargets(voiceValue);

    uint32_t active = 1;
    for (uint32_t i = 1; i < mMaxVoices; ++i)
    {
        if (mVoiceGain[i].GetCurrent() > 0.0f || mVoiceGain[i].IsMoving())
            ++active;
    }
    mActiveVoices = active;
    mNewVoices = active > mPrevActiveVoices ? active - mPrevActiveVoices : 0;
    mPrevActiveVoices = active;
    const float fadingGain = mVoiceGain[active - 1].GetCurrent();

    UpdateRatios(context, active, fadingGain);

    mStereoActive = active > 1 && (mVoicePan[0].GetCurrent() > 0.0f || mVoicePan[0].IsMoving() ||
                                   IsActiveModulation(GetInputBuffer(context, kStereoInput)));

    mStereoSmoother.SetTarget(mParameters[kStereo].GetModulatedValue(context, kStereoInput));
    const uint32_t frames = context.mNumFrames;
    if (frames >= 4)
        mStereoSmoother.Process(mStereoBlock, frames);

    if (mMode == kEnsemble && mOn)
    {
        const float mix = mParameters[kMix].GetModulatedValue(context, kMixInput);
        const float level = 0.6f - 0.5f * (1.0f - mix) * (1.0f - mix);
        for (uint32_t i = 0; i < std::min(7u, mMaxVoices); ++i)
            mVoiceGain[i].Reset(level);
        mVoiceGain[0].Reset(1.0f - 0.5f * mix);
    }

    RenderGains(frames, active);
    return true;
}

} // namespace Orvanta::dsp
