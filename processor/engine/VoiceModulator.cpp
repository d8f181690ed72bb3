#include "engine/VoiceModulator.h"

#include <algorithm>
#include <vector>

namespace Orvanta::engine
{

namespace
{

constexpr uint8_t kNoNote = 255;

} // namespace

template <uint32_t Voices, uint32_t Values>
VoiceModulator<Voices, Values>::VoiceModulator(std::string name)
    : UnitModule(std::move(name), 1, Voices, kParameterCount)
{
    std::vector<dsp::ModuleParam> parameters;
    parameters.reserve(kParameterCount);
    parameters.emplace_back("ValuesNb", Values, 1.0f, 1.0f);
    parameters.emplace_back("Polyphony", Voices, 1.0f, 1.0f);
    parameters.emplace_back("AssignMode", 3u, 0.0f, 1.0f);
    parameters.emplace_back("Bipolar", 2u, 0.0f, 1.0f);
    parameters.emplace_back("Randomize", 2u, 0.0f, 1.0f);
    parameters.emplace_back("Scale");
    for (uint32_t i = 1; i <= Values; ++i)
        parameters.emplace_back("Value" + std::to_string(i));
    AppendParameters(std::move(parameters));

    SetParameterMapped(kValuesNb, static_cast<float>(Values));
    SetParameterMapped(kPolyphony, static_cast<float>(Voices));
    SetParameter(kScale, 1.0f);
    ResetAssignment();
}

template <uint32_t Voices, uint32_t Values>
void VoiceModulator<Voices, Values>::ResetState(bool)
{
    mLastIndex = -1;
    mRecentNotes.fill(kNoNote);
    for (uint32_t i = 0; i < Values; ++i)
        mUseStamps[i] = i;
    mUseCounter = Values;
}

template <uint32_t Voices, uint32_t Values>
void VoiceModulator<Voices, Values>::ResetAssignment()
{
    mCachedAssignMode = static_cast<uint32_t>(std::max(GetParameterMapped(kAssignMode), 0.0f));
    ResetState(false);
}

template <uint32_t Voices, uint32_t Values>
uint32_t VoiceModulator<Voices, Values>::ValueCount()
{
    const float count = GetParameterMapped(kValuesNb);
    return std::clamp(static_cast<uint32_t>(std::max(count, 1.0f)), 1u, Values);
}

template <uint32_t Voices, uint32_t Values>
void VoiceModulator<Voices, Values>::AssignVoice(uint32_t voice, uint32_t note)
{
    if (IsParameterChanged(kAssignMode))
    {
        ResetAssignment();
        mChanged[kAssignMode] = 0;
    }
    if (voice >= Voices)
        return;
    const uint32_t n = ValueCount();
    uint32_t index = 0;
    switch (mCachedAssignMode)
    {
    case kRoundRobin:
        index = static_cast<uint32_t>(mLastIndex + 1) % n;
        mLastIndex = static_cast<int32_t>(index);
        break;
    case kByNote:
    {
        const auto known = std::find(mRecentNotes.begin(), mRecentNotes.begin() + n, static_cast<uint8_t>(note));
        if (known != mRecentNotes.begin() + n && note != kNoNote)
            index = static_cast<uint32_t>(known - mRecentNotes.begin());
        else
            index = static_cast<uint32_t>(std::min_element(mUseStamps.begin(), mUseStamps.begin() + n) -
                                          mUseStamps.begin());
        mUseStamps[index] = mUseCounter++;
        mRecentNotes[index] = static_cast<uint8_t>(note);
        break;
    }
    default:
        index = std::min(static_cast<uint32_t>(static_cast<float>(mRandom.Next()) * 2.3283064e-10f *
                                               static_cast<float>(n)),
                         n - 1);
        break;
    }
    mAssignment[voice] = index;
    mPending = true;
}

template <uint32_t Voices, uint32_t Values>
void VoiceModulator<Voices, Values>::RecordNoteOfVoice(uint32_t voice, uint32_t note)
{
    if (mCachedAssignMode == kRoundRobin && voice < Voices && mAssignment[voice] < Values)
        mRecentNotes[mAssignment[voice]] = static_cast<uint8_t>(note);
}

template <uint32_t Voices, uint32_t Values>
bool VoiceModulator<Voices, Values>::UpdateParameters(ProcessContext& context)
{
    const bool modulated = dsp::IsActiveModulation(dsp::GetInputBuffer(context, 0));
    if (!IsFirstBlock() && !AnyParameterChanged() && !mPending && !modulated)
        return true;

    if (IsParameterChanged(kAssignMode))
        ResetAssignment();
    if (IsParameterChanged(kBipolar))
        mBipolar = GetParameterMapped(kBipolar) > 0.0f;
    if (!IsFirstBlock() && IsParameterChanged(kRandomize) && GetParameterMapped(kRandomize) == 1.0f)
    {
        for (uint32_t i = 0; i < Values; ++i)
            SetParameterMapped(kFirstValue + i, static_cast<float>(mRandom.Next()) * 2.3283064e-10f);
        if (mListener != nullptr)
            mListener->OnValuesRandomized(mSlotIndex);
    }

    const uint32_t n = ValueCount();
    const float polyphony = GetParameterMapped(kPolyphony);
    const uint32_t outputs = std::min({static_cast<uint32_t>(std::max(polyphony, 0.0f)), Voices,
                                       context.mOutputs != nullptr ? context.mNumOutputs : 0u});
    const float scale = mParameters[kScale].GetModulatedValue(context, 0);
    for (uint32_t i = 0; i < outputs; ++i)
    {
        if (context.mOutputs[i] == nullptr)
            continue;
        float value = GetParameterMapped(kFirstValue + mAssignment[i] % n);
        if (mBipolar)
            value = 2.0f * value - 1.0f;
        context.mOutputs[i][0] = value * scale;
    }
    mPending = false;
    return true;
}

template class VoiceModulator<16, 8>;

} // namespace Orvanta::engine
