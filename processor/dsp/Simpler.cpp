#include "dsp/Simpler.h"

#include "basictools/math/mapping/MappingTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr float kButterworthDamping = 1.4142071f;
constexpr float kMinIncrement = 1.0f / 256.0f;
constexpr float kMaxIncrement = 256.0f;

float DecibelsToGain(float decibels)
{
    return std::pow(10.0f, decibels * 0.05f);
}

// A parameter with its value after construction, mapped or normalized.
ModuleParam WithInitial(ModuleParam parameter, float initial, bool normalized)
{
    if (normalized)
        parameter.StoreNormalized(initial);
    else
        parameter.StoreMapped(initial);
    parameter.GetNormalizedValue();
    parameter.GetMappedValue();
    return parameter;
}

ModuleParam Linear(const std::string& name, float min, float max, float initial, bool normalized = false)
{
    return WithInitial(ModuleParam(name, MappingTools::kLinearMapping, min, max, 1.0f), initial, normalized);
}

ModuleParam Stepped(const std::string& name, uint32_t count, float start, float initial, bool normalized = false)
{
    return WithInitial(ModuleParam(name, count, start, 1.0f), initial, normalized);
}

void PrepareSmoother(SmootherLPF& smoother, float sampleRate)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = 1;
    smoother.UpdateStep();
}

// sin y on [0, pi/2], exactly 1 at pi/2.
float CubicSine(float y)
{
    return (0.95492965f - 0.12900613f * y * y) * y;
}

void SetSvfCutoff(Processor::StereoSvfStage& stage, float frequency, float sampleRate)
{
    // Kept below Nyquist so the tangent stays finite at low engine rates.
    const float f = std::min(frequency, 0.49f * sampleRate);
    const float g = std::tan(std::numbers::pi_v<float> * f / sampleRate);
    stage.mG = g;
    stage.mGPlusK = g + kButterworthDamping;
    stage.mNorm = 1.0f / ((g + kButterworthDamping) * g + 1.0f);
}

} // namespace

template <uint32_t N, int Variant>
Simpler<N, Variant>::Simpler(std::string name)
    : UnitModule(std::move(name), 5, 2, kParameterCount)
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(kParameterCount);
    parameters.push_back(Linear("Start", 0.0f, 1.0f, 0.0f));
    parameters.push_back(Linear("Freq", 0.01f, 40000.0f, kMiddleC));
    parameters.push_back(Stepped("Coarse", 25, -12.0f, 0.5f, true));
    parameters.push_back(Linear("Fine", -1.0f, 1.0f, 0.5f, true));

    auto slotName = [](uint32_t slot, const char* field) {
        return "Slot" + std::to_string(slot + 1) + "_" + field;
    };
    struct FieldMaker
    {
        const char* mName;
        ModuleParam (*mMake)(const std::string&);
    };
    const FieldMaker fields[kSlotFieldCount] = {
        {"Transpose", [](const std::string& n) { return Linear(n, -36.0f, 36.0f, 0.0f); }},
        {"Fine", [](const std::string& n) { return Linear(n, -1.0f, 1.0f, 0.5f, true); }},
        {"RootNote", [](const std::string& n) { return Linear(n, 0.01f, 40000.0f, kMiddleC); }},
        {"TrimStart", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 0.0f); }},
        {"TrimStop", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 1.0f, true); }},
        {"LoopStart", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 0.0f); }},
        {"LoopStop", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 1.0f, true); }},
        {"LoopOn", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 0.0f); }},
        {"LoopType", [](const std::string& n) { return Stepped(n, 2, 0.0f, 0.0f); }},
        {"Reverse", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 0.0f); }},
        {"RepeatOnce", [](const std::string& n) { return Stepped(n, 2, 0.0f, 0.0f, true); }},
        {"Gain", [](const std::string& n) { return Linear(n, -20.0f, 20.0f, 0.5f, true); }},
        {"Pan", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 0.5f, true); }},
        {"CrossFade", [](const std::string& n) { return Linear(n, 0.0f, 1.0f, 0.0f); }},
        {"TimeStretchOn", [](const std::string& n) { return Stepped(n, 2, 0.0f, 0.0f); }},
        {"TimeStretchFactor", [](const std::string& n) { return Linear(n, 0.125f, 8.0f, 1.0f); }},
        {"TimeStretchBars", [](const std::string& n) { return Stepped(n, 9, 0.0f, 1.0f); }},
        {"TimeStretchSync", [](const std::string& n) { return Stepped(n, 2, 0.0f, 0.0f); }},
        {"Mute", [](const std::string& n) { return Stepped(n, 2, 0.0f, 0.0f, true); }},
    };
    for (const FieldMaker& field : fields)
        for (uint32_t slot = 0; slot < N; ++slot)
            parameters.push_back(field.mMake(slotName(slot, field.mName)));

    parameters.push_back(Stepped("SelectedSlot", N, 0.0f, 0.0f));
    parameters.push_back(Linear("Stereo", 0.0f, 1.0f, 1.0f, true));
    parameters.push_back(Linear("IsStereo", 0.0f, 1.0f, 0.0f));
    parameters.push_back(Linear("MainVolume", -12.0f, 12.0f, 0.0f));
    parameters.push_back(Linear("KeyTrack", 0.0f, 1.0f, 0.0f));
    parameters.push_back(Stepped("PhaseRetrigMode", 2, 0.0f, 0.0f));
    parameters.push_back(Stepped("BehaviorOnNewSample", 3, 0.0f, 0.0f));
    parameters.push_back(Linear("Filter", -1.0f, 1.0f, 0.5f, true));
    parameters.push_back(Linear("ConfMinFreq", 0.01f, 40000.0f, 0.01f));
    parameters.push_back(Linear("ConfMaxFreq", 0.01f, 40000.0f, 40000.0f));
    parameters.push_back(Stepped("MappingMode", 3, 0.0f, 0.0f));
    parameters.push_back(Stepped("RoundRobinCounter", N, 0.0f, 0.0f));
    AppendParameters(std::move(parameters));
    MarkEverythingChanged();

    mHighPass.mCutoffScale = 1.0f;
    mLowPass.mCutoffScale = 1.0f;
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mCurrentSlot = kNoSlot;
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    const uint32_t rounded = (blockSize + 3u) & ~3u;
    mBuffers.assign(5u * rounded, 0.0f);
    mBuffers.shrink_to_fit();
    mGainCurve = mBuffers.data();
    mPanCurve = mGainCurve + rounded;
    mVolumeCurve = mPanCurve + rounded;
    mChannelBuffer[0] = mVolumeCurve + rounded;
    mChannelBuffer[1] = mChannelBuffer[0] + rounded;
    for (SmootherLPF* smoother : {&mGainSmoother, &mPanSmoother, &mVolumeSmoother, &mFilterSmoother})
        PrepareSmoother(*smoother, sampleRate);
    mSilenceLevel = DecibelsToGain(mParameters[kMainVolume].mMin);
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::ResetState(bool)
{
    mLoopDirection[0] = mLoopDirection[1] = 0;
    for (uint32_t ch = 0; ch < 2; ++ch)
        mFinished[ch] = mWrapped[ch] = mRepeated[ch] = false;
    mPendingLoopOff = false;
    std::fill(mBuffers.begin(), mBuffers.end(), 0.0f);
    mLowPass.ClearState();
    mHighPass.ClearState();
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::SetSlotSample(const SampleData* sample, uint32_t slot)
{
    if (slot >= N)
        return;
    const bool empty = sample == nullptr || sample->GetChannelCount() == 0;
    if (mSamples[slot] != nullptr && empty)
    {
        mSamples[slot] = nullptr;
        RebuildSlotList();
        mCurrentSlot = kNoSlot;
        mChannels = 0;
        return;
    }
    mSamples[slot] = empty ? nullptr : sample;
    if (!empty)
        RebuildSlotList();
    if (slot != mCurrentSlot)
        return;

    const bool finished = mFinished[0];
    RefreshRegion();
    const int32_t behavior = static_cast<int32_t>(mParameters[kBehaviorOnNewSample].GetMappedValue());
    if (behavior == 1)
    {
        ResetState(false);
        mFirstBlock = true;
        return;
    }
    if (behavior == 0 && !finished)
        return;
    for (uint32_t ch = 0; ch < 2; ++ch)
    {
        mPosition[ch] = mTrimStop;
        mFinished[ch] = true;
    }
}

// The filled slots in ascending order; muted ones are left out.
template <uint32_t N, int Variant>
uint32_t Simpler<N, Variant>::CollectEnabledSlots(std::array<uint32_t, N>& slots)
{
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < N; ++slot)
        if (mSamples[slot] != nullptr && !IsSlotMuted(slot))
            slots[count++] = slot;
    return count;
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::RebuildSlotList()
{
    mSlotListSize = CollectEnabledSlots(mSlotList);
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::ChooseSlot()
{
    RebuildSlotList();
    uint32_t slot = kNoSlot;
    switch (static_cast<int32_t>(mParameters[kMappingMode].GetMappedValue()))
    {
    case 1:
        if (mSlotListSize > 0)
        {
            const uint32_t counter = static_cast<uint32_t>(mParameters[kRoundRobinCounter].GetMappedValue());
            slot = mSlotList[counter % mSlotListSize];
        }
        break;
    case 2:
        if (mSlotListSize > 0)
        {
            const uint32_t state = mRandom.Next();
            const uint32_t index = static_cast<uint32_t>((static_cast<uint64_t>(state) * mSlotListSize) >> 32);
            slot = mSlotList[index];
        }
        break;
    default:
    {
        const uint32_t selected = static_cast<uint32_t>(mParameters[kSelectedSlot].GetMappedValue());
        if (selected < N && !IsSlotMuted(selected))
            slot = selected;
        break;
    }
    }
    if (slot != kNoSlot && mSamples[slot] == nullptr)
        slot = kNoSlot;
    mCurrentSlot = slot;
}

// Trim region (with the channel set-up); false when the slot cannot play.
// Samples of 2 frames or less are silent, and the shortest region shrinks to
// what a short sample holds, so every read stays inside the data.
template <uint32_t N, int Variant>
bool Simpler<N, Variant>::ComputeTrimRegion()
{
    const SampleData* sample = mCurrentSlot != kNoSlot ? mSamples[mCurrentSlot] : nullptr;
    const uint32_t frames = sample != nullptr ? static_cast<uint32_t>(sample->GetFrameCount()) : 0;
    if (sample == nullptr || frames < 3)
    {
        mChannels = 0;
        return false;
    }
    mChannels = static_cast<uint32_t>(std::clamp(sample->GetChannelCount(), 1, 2));
    mReverse[0] = mReverse[1] = SlotValue(kReverse) > 0.5f;
    mLoopActive = SlotValue(kLoopOn) > 0.5f;
    mLoopType = static_cast<uint32_t>(SlotValue(kLoopType));

    const uint32_t last = frames - 2;
    mTrimStart = static_cast<uint32_t>(SlotNormalized(kTrimStart) * static_cast<float>(last));
    mTrimStop = static_cast<uint32_t>(SlotNormalized(kTrimStop) * static_cast<float>(last));
    mTrimStart = std::min(mTrimStart, last);
    mTrimStop = std::min(mTrimStop, last);
    mShortest = std::min(static_cast<uint32_t>(std::max(sample->GetSampleRate(), 0.0f) * 0.001f), last);
    if (mTrimStop < mTrimStart + mShortest)
    {
        mTrimStop = mTrimStart + mShortest;
        if (mTrimStop > last)
        {
            mTrimStop = last;
            mTrimStart = last - mShortest;
        }
    }
    mPlayStart = mReverse[0] ? mTrimStop : mTrimStart;
    mPlayEnd = mReverse[0] ? mTrimStart : mTrimStop;
    ComputeLoopRegion();
    return true;
}

// The loop is kept inside the trim region, so its crossfade room is never negative.
template <uint32_t N, int Variant>
void Simpler<N, Variant>::ComputeLoopRegion()
{
    const float last = static_cast<float>(mSamples[mCurrentSlot]->GetFrameCount() - 1);
    mLoopStart = std::max(mTrimStart, static_cast<uint32_t>(SlotNormalized(kLoopStart) * last));
    const uint32_t stop = static_cast<uint32_t>(SlotNormalized(kLoopStop) * last);
    mLoopEnd = mTrimStop < stop ? mTrimStop : std::max(stop, mShortest);
    if (mLoopEnd < mShortest + mLoopStart)
        mLoopStart = mLoopEnd >= mShortest ? mLoopEnd - mShortest : 0;
    mLoopStart = std::clamp(mLoopStart, mTrimStart, mTrimStop);
    mLoopEnd = std::clamp(mLoopEnd, mLoopStart, mTrimStop);
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::ComputeCrossFade()
{
    const float length = static_cast<float>(mLoopEnd - mLoopStart);
    const float before = static_cast<float>(mLoopStart - mTrimStart);
    const float after = static_cast<float>(mTrimStop - mLoopEnd);
    float room;
    if (mLoopType == 0)
        room = std::min(length, mReverse[0] ? after : before);
    else
        room = std::min({before, after, length});
    mCrossFade = std::min(std::max(0.0f, length * SlotValue(kCrossFade)), room);
}

// Loop check against the start position, crossfade, end fade and repeat flag.
template <uint32_t N, int Variant>
void Simpler<N, Variant>::FinishRegion()
{
    if (mLoopActive)
    {
        const bool beyond = mReverse[0] ? mPosition[0] < mLoopStart : mPosition[0] > mLoopEnd;
        if (beyond)
            mLoopActive = false;
    }
    ComputeCrossFade();
    const float frames = static_cast<float>(mSamples[mCurrentSlot]->GetFrameCount());
    mEndFade = std::min(std::max(mSampleRate * 0.01f, 0.0f), frames - 1.0f);
    mRepeatOnce = SlotValue(kRepeatOnce) > 0.5f;
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::StartRegion(const ProcessContext& context)
{
    if (!ComputeTrimRegion())
        return;
    float random = 0.0f;
    if (static_cast<int32_t>(mParameters[kPhaseRetrigMode].GetMappedValue()) == 1)
        random = mRandom.NextUnit();
    const float x = std::clamp(mParameters[kStart].GetModulatedValue(context, kStartInput) + random, 0.0f, 1.0f);
    const double start =
        static_cast<double>(x) * (static_cast<double>(mPlayEnd) - static_cast<double>(mPlayStart)) + mPlayStart;
    mPosition[0] = mPosition[1] = start;
    FinishRegion();
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::RefreshRegion()
{
    if (!ComputeTrimRegion())
        return;
    for (double& position : mPosition)
        position = std::clamp(position, static_cast<double>(mTrimStart), static_cast<double>(mTrimStop));
    FinishRegion();
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::ComputeIncrement(const ProcessContext& context)
{
    if (mCurrentSlot == kNoSlot || mSamples[mCurrentSlot] == nullptr)
        return;
    const float root = SlotValue(kRootNote);
    const float note = mKeyTrack ? mParameters[kFreq].GetMappedValue() : kMiddleC;
    const float coarse = mParameters[kCoarse].GetModulatedValue(context, kCoarseInput);
    const float fine = mParameters[kFine].GetModulatedValue(context, kFineInput);
    const float ratio = std::exp2((SlotValue(kTranspose) + SlotValue(kSlotFine) + coarse + fine) / 12.0f);
    const float freq = std::min(std::max(ratio * note, mParameters[kConfMinFreq].GetMappedValue()),
                                mParameters[kConfMaxFreq].GetMappedValue());
    float increment = freq / root * (mSamples[mCurrentSlot]->GetSampleRate() / mSampleRate);
    // Written so that a NaN (a file rate of 0) also ends at the lower limit.
    if (!(increment >= kMinIncrement))
        increment = kMinIncrement;
    increment = std::min(increment, kMaxIncrement);
    for (uint32_t ch = 0; ch < 2; ++ch)
        mIncrement[ch] = mReverse[ch] ? -increment : increment;
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::UpdateFilter(float value)
{
    const float a = std::exp2(10.0f * value);
    SetSvfCutoff(mHighPass, std::max(20.0f * a, 20.0f), mSampleRate);
    SetSvfCutoff(mLowPass, std::min(20000.0f * a, 20000.0f), mSampleRate);
}

template <uint32_t N, int Variant>
bool Simpler<N, Variant>::UpdateParameters(ProcessContext& context)
{
    if (mFirstBlock)
    {
        ChooseSlot();
        StartRegion(context);
        if (mCurrentSlot != kNoSlot)
        {
            mGainSmoother.Reset(DecibelsToGain(SlotValue(kGain)));
            mPanSmoother.Reset(SlotValue(kPan));
        }
        mVolumeSmoother.Reset(
            DecibelsToGain(mParameters[kMainVolume].GetModulatedValue(context, kVolumeInput)));
        mFilterSmoother.Reset(mParameters[kFilter].GetModulatedValue(context, kFilterInput));
        UpdateFilter(static_cast<float>(mFilterSmoother.GetCurrent()));
    }
    else if (mCurrentSlot != kNoSlot && IsParameterChanged(SlotParameter(kLoopOn, mCurrentSlot)))
    {
        // The owner writes only 0 or 1 here, so a change toggles the loop.
        if (!mLoopActive)
        {
            const bool before = mReverse[0] ? mPosition[0] >= mLoopStart : mPosition[0] <= mLoopEnd;
            if (before)
                mLoopActive = true;
        }
        else if (mLoopType == 1)
            mPendingLoopOff = true;
        else
            mLoopActive = false;
    }

    if (IsParameterChanged(kKeyTrack))
        mKeyTrack = mParameters[kKeyTrack].GetNormalizedValue() > 0.5f;
    if (mCurrentSlot != kNoSlot)
    {
        mRepeatOnce = SlotValue(kRepeatOnce) > 0.5f;
        if (IsParameterChanged(SlotParameter(kGain, mCurrentSlot)))
            mGainSmoother.SetTarget(DecibelsToGain(SlotValue(kGain)));
        if (IsParameterChanged(SlotParameter(kPan, mCurrentSlot)))
            mPanSmoother.SetTarget(SlotValue(kPan));
        if (IsParameterChanged(SlotParameter(kMute, mCurrentSlot)))
            RebuildSlotList();
    }
    if (IsParameterChanged(kStereo))
        mStereo = mParameters[kStereo].GetNormalizedValue() > 0.5f;
    return true;
}

template <uint32_t N, int Variant>
bool Simpler<N, Variant>::Process(ProcessContext& context)
{
    if (mCurrentSlot == kNoSlot || mChannels == 0 || context.mNumOutputs == 0)
        return true;
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);

    RenderValues(mPanSmoother, mPanCurve, frames);
    RenderValues(mGainSmoother, mGainCurve, frames);
    mVolumeSmoother.SetTarget(DecibelsToGain(mParameters[kMainVolume].GetModulatedValue(context, kVolumeInput)));
    const double volumeAtStart = mVolumeSmoother.GetCurrent();
    RenderValues(mVolumeSmoother, mVolumeCurve, frames);
    mFilterSmoother.SetTarget(mParameters[kFilter].GetModulatedValue(context, kFilterInput));
    if (mFilterSmoother.IsMoving())
        UpdateFilter(mFilterSmoother.Next());
    if (volumeAtStart == static_cast<double>(mSilenceLevel) && !mVolumeSmoother.IsMoving())
        std::fill(mVolumeCurve, mVolumeCurve + frames, 0.0f);

    ComputeIncrement(context);
    std::fill(mChannelBuffer[0], mChannelBuffer[0] + frames, 0.0f);
    std::fill(mChannelBuffer[1], mChannelBuffer[1] + frames, 0.0f);

    if (mLoopActive)
    {
        PlayLooped(frames);
        bool allWrapped = true;
        for (uint32_t ch = 0; ch < mChannels; ++ch)
            allWrapped = allWrapped && mWrapped[ch];
        if (allWrapped)
        {
            ComputeLoopRegion();
            ComputeCrossFade();
            mWrapped[0] = mWrapped[1] = false;
            if (mLoopType == 1 && mPendingLoopOff)
            {
                mLoopActive = false;
                mPendingLoopOff = false;
            }
        }
    }
    else
        PlayOneShot(frames);

    for (uint32_t ch = 0; ch < mChannels; ++ch)
    {
        Processor::LowPassBlock(mLowPass, frames, mChannelBuffer[ch], mChannelBuffer[ch], ch);
        Processor::HighPassBlock(mHighPass, frames, mChannelBuffer[ch], mChannelBuffer[ch], ch);
    }

    float* left = context.mOutputs[0];
    const float* channel0 = mChannelBuffer[0];
    const float* channel1 = mChannelBuffer[mChannels == 2 ? 1 : 0];
    if (mStereo)
    {
        float* right = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float level = mVolumeCurve[i] * mGainCurve[i] * 2.0f;
            left[i] = level * channel0[i] * (1.0f - mPanCurve[i]);
            if (right != nullptr)
                right[i] = level * channel1[i] * mPanCurve[i];
        }
    }
    else if (mChannels == 2)
    {
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = mVolumeCurve[i] * mGainCurve[i] * (channel0[i] + channel1[i]) * 0.5f;
    }
    else
    {
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = mVolumeCurve[i] * mGainCurve[i] * channel0[i];
    }

    const bool isStereo = mStereo && (mChannels == 2 || SlotValue(kPan) != 0.5f);
    SetParameter(kIsStereo, isStereo ? 1.0f : 0.0f);
    return true;
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::PlayOneShot(uint32_t frames)
{
    const SampleData& sample = *mSamples[mCurrentSlot];
    for (uint32_t ch = 0; ch < mChannels; ++ch)
    {
        const float* data = sample.GetChannel(static_cast<int32_t>(ch));
        float* out = mChannelBuffer[ch];
        double position = mPosition[ch];
        for (uint32_t j = 0; j < frames; ++j)
        {
            float v = 0.0f;
            if (!mFinished[ch])
            {
                const double distance = mReverse[ch] ? position - mTrimStart : mTrimStop - position;
                v = Simpler::ReadSample(data, position);
                if (mEndFade != 0.0f && distance >= 0.0 && distance <= mEndFade)
                    v *= static_cast<float>(distance) / mEndFade;
                position += mIncrement[ch];
                mFinished[ch] = mReverse[ch] ? mTrimStart >= position : position >= mTrimStop;
                if (mFinished[ch] && !mRepeated[ch] && mRepeatOnce)
                {
                    const bool fromStart = (!mReverse[ch] && mLoopType == 0) || (mReverse[ch] && mLoopType == 1);
                    position = fromStart ? mTrimStart : mTrimStop;
                    if (mLoopType == 1)
                    {
                        mReverse[ch] = !mReverse[ch];
                        mIncrement[ch] = -mIncrement[ch];
                    }
                    mFinished[ch] = false;
                    mRepeated[ch] = true;
                }
            }
            out[j] = v;
        }
        mPosition[ch] = position;
    }
}

template <uint32_t N, int Variant>
void Simpler<N, Variant>::PlayLooped(uint32_t frames)
{
    const SampleData& sample = *mSamples[mCurrentSlot];
    const double loopStart = mLoopStart;
    const double loopEnd = mLoopEnd;
    for (uint32_t ch = 0; ch < mChannels; ++ch)
    {
        const float* data = sample.GetChannel(static_cast<int32_t>(ch));
        float* out = mChannelBuffer[ch];
        for (uint32_t j = 0; j < frames; ++j)
        {
            out[j] = ReadLooped(ch, data);
            double& position = mPosition[ch];
            const bool up = IsMovingUp(ch);
            position += mLoopDirection[ch] == 0 ? mIncrement[ch] : -mIncrement[ch];
            bool wrapped = false;
            if (up && position >= loopEnd)
            {
                position = mLoopType == 0 ? loopStart + (position - loopEnd) : 2.0 * loopEnd - position;
                mLoopDirection[ch] = mReverse[ch] ? (mLoopType != 1) : (mLoopType != 0);
                wrapped = true;
            }
            else if (!up && position <= loopStart)
            {
                position = mLoopType == 1 ? 2.0 * loopStart - position : loopEnd - (loopStart - position);
                mLoopDirection[ch] = mReverse[ch] ? (mLoopType == 1) : 0;
                wrapped = true;
            }
            if (wrapped)
            {
                // A loop shorter than one increment: stay inside it rather than wrap again.
                position = std::clamp(position, loopStart, loopEnd);
                mWrapped[ch] = true;
            }
        }
    }
}

template <uint32_t N, int Variant>
float Simpler<N, Variant>::ReadLooped(uint32_t channel, const float* data)
{
    const double position = mPosition[channel];
    const bool up = IsMovingUp(channel);
    const double d = up ? mLoopEnd - position : position - mLoopStart;
    const double x = mCrossFade;
    if (x == 0.0 || x - d <= 0.0 || d <= 0.0)
        return Simpler::ReadSample(data, position);

    double partner;
    if (mLoopType == 0)
        partner = mReverse[channel] ? mLoopEnd + d : mLoopStart - d;
    else if (up)
        partner = mReverse[channel] ? mLoopEnd + d + 1.0 : mLoopEnd + d;
    else
        partner = mLoopStart - d;

    constexpr float kHalfPi = std::numbers::pi_v<float> * 0.5f;
    const float fadeIn = CubicSine(static_cast<float>((x - d) / x) * kHalfPi);
    const float fadeOut = CubicSine(static_cast<float>(d / x) * kHalfPi);
    return Simpler::ReadSample(data, partner) * fadeIn + Simpler::ReadSample(data, position) * fadeOut;
}

template class Simpler<1, 0>;
template class Simpler<2, 0>;
template class Simpler<5, 0>;

} // namespace Orvanta::dsp
