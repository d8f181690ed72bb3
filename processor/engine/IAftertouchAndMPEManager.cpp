#include "engine/IAftertouchAndMPEManager.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::engine
{

namespace
{

float ClampUnit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

bool VoiceIndexList::Contains(uint8_t voice) const
{
    return std::find(begin(), end(), voice) != end();
}

bool VoiceIndexList::Append(uint8_t voice)
{
    if (mCount >= kCapacity)
        return false;
    mVoices[mCount++] = voice;
    return true;
}

bool VoiceIndexList::Remove(uint8_t voice)
{
    uint8_t* first = mVoices.data();
    uint8_t* last = first + mCount;
    uint8_t* found = std::find(first, last, voice);
    if (found == last)
        return false;
    std::copy(found + 1, last, found);
    --mCount;
    return true;
}

IAftertouchAndMPEManager::IAftertouchAndMPEManager()
    : mPressure(kRampTime)
    , mBend(kRampTime)
{
    for (uint32_t i = 0; i < kChannelCount; ++i)
    {
        mPolyPressure[i].mIndex = i;
        mChannelSlide[i].mIndex = i;
        mChannelBend[i].mIndex = i;
    }
    SetRampTiming(mSampleRate, mBlockSize);
}

void IAftertouchAndMPEManager::Prepare(dsp::SmootherSRL& smoother) const
{
    smoother.mSampleRate = mSampleRate;
    smoother.mStepsPerCall = mBlockSize;
    smoother.mTime = kRampTime;
    smoother.UpdateStep();
}

void IAftertouchAndMPEManager::SetRampTiming(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    mBlockSize = std::max(blockSize, 1u);
    Prepare(mPressure);
    Prepare(mBend);
    for (uint32_t i = 0; i < kChannelCount; ++i)
    {
        Prepare(mPolyPressure[i]);
        Prepare(mChannelSlide[i]);
        Prepare(mChannelBend[i]);
    }
}

void IAftertouchAndMPEManager::RampTo(dsp::SmootherSRL& smoother, float target) const
{
    smoother.mRange = std::fabs(target - smoother.GetCurrent());
    smoother.SetTarget(target);
    smoother.UpdateStep();
}

bool IAftertouchAndMPEManager::Advance(dsp::SmootherSRL& smoother)
{
    if (!smoother.IsMoving())
        return false;
    smoother.Next();
    return true;
}

void IAftertouchAndMPEManager::SetMpe(bool on)
{
    mBend.Reset(mBend.GetTarget());
    mPressure.Reset(0.0f);
    for (uint32_t i = 0; i < kChannelCount; ++i)
    {
        mPolyPressure[i].Reset(0.0f);
        mChannelSlide[i].Reset(0.0f);
        mChannelBend[i].Reset(0.0f);
        mChannelVoices[i].Clear();
    }
    mGlobalSlide = 0.0f;
    mVoiceBend.fill(0.0f);
    mChannelUsed.fill(0);
    mMpe = on ? 1 : 0;
}

void IAftertouchAndMPEManager::SetGlobalBendTarget(float semitones)
{
    RampTo(mBend, semitones);
}

void IAftertouchAndMPEManager::SetChannelPressureTarget(float value)
{
    RampTo(mPressure, value);
    if (mMpe)
        return;
    mPressurePending = 1;
    OnPressurePending(true);
}

void IAftertouchAndMPEManager::SetChannelBendTarget(uint32_t channel, float semitones)
{
    if (channel < kChannelCount)
        RampTo(mChannelBend[channel], semitones);
}

void IAftertouchAndMPEManager::SetChannelPressureMpe(uint32_t channel, float value)
{
    if (channel >= kChannelCount)
        return;
    mPolyPressure[channel].Reset(value);
    for (const uint8_t voice : mChannelVoices[channel])
        SetVoicePressure(voice, ClampUnit(value + mPressure.GetCurrent()));
}

void IAftertouchAndMPEManager::SetChannelSlideTarget(uint32_t channel, float value)
{
    if (channel < kChannelCount)
        RampTo(mChannelSlide[channel], value);
}

void IAftertouchAndMPEManager::SetGlobalSlide(float value)
{
    if (!mMpe)
        return;
    mGlobalSlide = value;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        for (const uint8_t voice : mChannelVoices[channel])
            SetVoiceSlide(voice, ClampUnit(value + mChannelSlide[channel].GetCurrent()));
}

void IAftertouchAndMPEManager::HandlePolyPressure(const Processor::EngineEventList& events)
{
    if (mMpe)
        return;
    VoiceIndexList voices;
    const uint32_t count = std::min(events.mCount, Processor::EngineEventList::kCapacity);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Processor::EngineEvent& event = events.mEvents[i];
        if ((event.mStatus & 0xF0) != 0xA0 || event.mData1 >= 128 || event.mData2 >= 128)
            continue;
        OnPressurePending(false);
        mPressurePending = 0;
        voices.Clear();
        FindNoteVoices(event.mData1, event.mStatus & 0x0F, voices);
        for (const uint8_t voice : voices)
            if (voice < kVoiceCount)
                RampTo(mPolyPressure[voice], static_cast<float>(event.mData2) / 127.0f);
    }
}

void IAftertouchAndMPEManager::StartChannelVoice(uint32_t channel, uint32_t voice, bool legato,
                                                 const ChannelValues& values)
{
    if (channel >= kChannelCount || voice >= kVoiceCount)
        return;
    const uint8_t index = static_cast<uint8_t>(voice);
    if (legato)
        for (uint32_t other = 0; other < kChannelCount; ++other)
            if (other != channel && mChannelVoices[other].Remove(index))
                break;
    VoiceIndexList& list = mChannelVoices[channel];
    if (!list.Contains(index))
        list.Append(index);
    mChannelUsed[channel] = 1;

    if (mMpe)
    {
        mChannelBend[channel].Reset(values.mChannelBend);
        mBend.Reset(values.mGlobalBend);
        mChannelSlide[channel].Reset(values.mChannelSlide);
        mGlobalSlide = values.mGlobalSlide;
        for (const uint8_t member : list)
        {
            mVoiceBend[member] = values.mChannelBend + values.mGlobalBend;
            SetVoiceSlide(member, ClampUnit(values.mChannelSlide + mGlobalSlide));
        }
        mPolyPressure[channel].Reset(values.mChannelPressure);
        for (const uint8_t member : list)
            SetVoicePressure(member, ClampUnit(values.mChannelPressure + mPressure.GetCurrent()));
        return;
    }
    mPolyPressure[voice].Reset(0.0f);
    SetVoicePressure(voice, 0.0f);
    if (mPressurePending)
        SetChannelPressure(mPressure.GetTarget());
}

void IAftertouchAndMPEManager::UpdateChannels(const uint32_t* activeVoices, uint32_t count)
{
    if (activeVoices == nullptr)
        count = 0;
    if (!mMpe)
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t voice = activeVoices[i];
            if (voice < kVoiceCount && Advance(mPolyPressure[voice]))
                SetVoicePressure(voice, mPolyPressure[voice].GetCurrent());
        }
    const bool pressureMoved = Advance(mPressure);
    if (!mMpe && mPressurePending && pressureMoved)
        SetChannelPressure(mPressure.GetCurrent());
    const bool bendMoved = Advance(mBend);

    if (!mMpe)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (activeVoices[i] < kVoiceCount)
                mVoiceBend[activeVoices[i]] = mBend.GetCurrent();
        return;
    }
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
    {
        const VoiceIndexList& list = mChannelVoices[channel];
        if (Advance(mPolyPressure[channel]) || pressureMoved)
            for (const uint8_t voice : list)
                SetVoicePressure(voice, ClampUnit(mPolyPressure[channel].GetCurrent() + mPressure.GetCurrent()));
        if (Advance(mChannelSlide[channel]))
            for (const uint8_t voice : list)
                SetVoiceSlide(voice, ClampUnit(mChannelSlide[channel].GetCurrent() + mGlobalSlide));
        if (Advance(mChannelBend[channel]) || bendMoved)
            for (const uint8_t voice : list)
                mVoiceBend[voice] = mChannelBend[channel].GetCurrent() + mBend.GetCurrent();
    }
}

void IAftertouchAndMPEManager::RemoveVoice(uint32_t voice)
{
    if (voice >= kVoiceCount)
        return;
    for (VoiceIndexList& list : mChannelVoices)
        if (list.Remove(static_cast<uint8_t>(voice)))
            return;
}

} // namespace Orvanta::engine
