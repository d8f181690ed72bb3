#include "effects/unison/Unison.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"
#include "tables/UnisonTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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
    std::array<float*, 3 + 2 * kVoiceLimit> buffers{};
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers.data(), 3 + 2 * mMaxVoices);
    mStereoBlock = buffers[0];
    for (uint32_t i = 0; i < mMaxVoices; ++i)
    {
        mLeftGains[i] = buffers[1 + i];
        mRightGains[i] = buffers[1 + mMaxVoices + i];
    }
    mLeftSum = buffers[1 + 2 * mMaxVoices];
    mRightSum = buffers[2 + 2 * mMaxVoices];
    mSteady.mValid = false;
}

void Unison::ResetState(bool)
{
    mPrevActiveVoices = 1;
    mVoiceValue = 0.0f;
    mRatios.fill(1.0f);
    mRatioInputs.mValid = false;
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
    float control = 0.0f;
    if (mMode == kChordMode)
        control = mParameters[kChord].GetModulatedValue(context, kChordInput);
    else
        control = mParameters[kDetune].GetModulatedValue(context, kDetuneInput);
    const RatioInputs inputs{true, mMode, voices, mMode == kSpread ? std::bit_cast<uint32_t>(fadingGain) : 0u,
                             std::bit_cast<uint32_t>(control)};
    if (mRatioInputs.mValid && inputs.mMode == mRatioInputs.mMode && inputs.mVoices == mRatioInputs.mVoices &&
        inputs.mFadingGain == mRatioInputs.mFadingGain && inputs.mControl == mRatioInputs.mControl)
        return;
    mRatioInputs = inputs;

    switch (mMode)
    {
    case kSpread:
    {
        const float spread = 0.12f * control;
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
        const auto chordIndex = static_cast<uint32_t>(std::clamp(control, 0.0f, 11.0f));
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
        const float detune = control;
        const float e = -0.021f * detune * detune * detune;
        const float ensemble[7] = {1.0f,       1.0f - 5.0f * e, 1.0f - 3.0f * e,          1.0f - e,
                                   1.0f + 1.0625f * e, 1.0f + 1.0625f * 3.0f * e, 1.0f + 1.0625f * 5.0f * e};
        for (uint32_t i = 0; i < std::min(7u, mMaxVoices); ++i)
            mRatios[i] = ensemble[i];
        break;
    }
    }
}

bool Unison::IsBlockSteady(uint32_t frames, uint32_t voices) const
{
    for (uint32_t j = 0; j < voices; ++j)
    {
        if (mVoiceGain[j].IsMoving() || mVoicePan[j].IsMoving())
            return false;
    }
    // Bitwise equal to the first value, four at a time.
    const int32_t first = std::bit_cast<int32_t>(mStereoBlock[0]);
    const simd::native_int4 firstLanes = {first, first, first, first};
    simd::native_int4 differences = {0, 0, 0, 0};
    uint32_t n = 0;
    for (; n + 4 <= frames; n += 4)
    {
        simd::native_int4 lanes;
        std::memcpy(&lanes, mStereoBlock + n, sizeof(lanes));
        differences |= lanes ^ firstLanes;
    }
    int32_t difference = differences[0] | differences[1] | differences[2] | differences[3];
    for (; n < frames; ++n)
        difference |= std::bit_cast<int32_t>(mStereoBlock[n]) ^ first;
    return difference == 0;
}

void Unison::RenderGains(uint32_t frames, uint32_t voices)
{
    if (frames == 0)
        return;
    if (!IsBlockSteady(frames, voices))
    {
        mSteady.mValid = false;
        RenderMovingGains(frames, voices);
        return;
    }
    SteadyGains steady{true, voices, frames, std::bit_cast<uint32_t>(mStereoBlock[0]), {}, {}};
    for (uint32_t j = 0; j < voices; ++j)
    {
        steady.mGain[j] = std::bit_cast<uint32_t>(mVoiceGain[j].GetCurrent());
        steady.mPan[j] = std::bit_cast<uint32_t>(mVoicePan[j].GetCurrent());
    }
    // The buffers already hold these gains over at least this many frames.
    if (mSteady.mValid && mSteady.mVoices == voices && mSteady.mFrames >= frames && mSteady.mStereo == steady.mStereo &&
        mSteady.mGain == steady.mGain && mSteady.mPan == steady.mPan)
        return;

    std::array<float, kVoiceLimit> left{};
    std::array<float, kVoiceLimit> right{};
    float leftSum = 0.0f;
    float rightSum = 0.0f;
    for (uint32_t j = 0; j < voices; ++j)
    {
        const float gain = mVoiceGain[j].GetCurrent();
        const float pan = (mVoicePan[j].GetCurrent() - 0.5f) * mStereoBlock[0] + 0.5f;
        left[j] = (1.0f - pan) * 2.0f * gain;
        right[j] = pan * 2.0f * gain;
        leftSum += left[j];
        rightSum += right[j];
    }
    const float leftScale = leftSum > 0.0f ? 1.0f / std::sqrt(leftSum) : 0.0f;
    const float rightScale = rightSum > 0.0f ? 1.0f / std::sqrt(rightSum) : 0.0f;
    for (uint32_t j = 0; j < voices; ++j)
    {
        simd::FillBlock(mLeftGains[j], left[j] * leftScale, frames);
        simd::FillBlock(mRightGains[j], right[j] * rightScale, frames);
    }
    mSteady = steady;
}

void Unison::RenderMovingGains(uint32_t frames, uint32_t voices)
{
    const float* __restrict stereo = mStereoBlock;
    float* __restrict leftSum = mLeftSum;
    float* __restrict rightSum = mRightSum;
    simd::FillBlock(leftSum, 0.0f, frames);
    simd::FillBlock(rightSum, 0.0f, frames);
    for (uint32_t j = 0; j < voices; ++j)
    {
        // The gain ramp goes to the left buffer and the pan ramp to the right
        // one first; both are then turned into the side gains in place.
        float* __restrict left = mLeftGains[j];
        float* __restrict right = mRightGains[j];
        RenderValues(mVoiceGain[j], left, frames);
        RenderValues(mVoicePan[j], right, frames);
        for (uint32_t n = 0; n < frames; ++n)
        {
            const float gain = left[n];
            const float pan = (right[n] - 0.5f) * stereo[n] + 0.5f;
            left[n] = (1.0f - pan) * 2.0f * gain;
            right[n] = pan * 2.0f * gain;
            leftSum[n] += left[n];
            rightSum[n] += right[n];
        }
    }
    // A side without any gain stays silent instead of dividing by zero.
    for (uint32_t n = 0; n < frames; ++n)
    {
        leftSum[n] = leftSum[n] > 0.0f ? 1.0f / std::sqrt(leftSum[n]) : 0.0f;
        rightSum[n] = rightSum[n] > 0.0f ? 1.0f / std::sqrt(rightSum[n]) : 0.0f;
    }
    for (uint32_t j = 0; j < voices; ++j)
    {
        float* __restrict left = mLeftGains[j];
        float* __restrict right = mRightGains[j];
        for (uint32_t n = 0; n < frames; ++n)
        {
            left[n] *= leftSum[n];
            right[n] *= rightSum[n];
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
