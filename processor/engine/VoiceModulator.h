#pragma once
// Gives every voice a constant modulation value picked at note-on from a table
// of up to Values user values, by turns, by note or at random; output v carries
// the value of voice v (optionally bipolar), scaled by "Scale" (input 0).

#include "dsp/UnitModule.h"
#include "dsp/XorShift32.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::engine
{

// Told when "Randomize" filled the value table with fresh values.
class VoiceModulatorListener
{
public:
    virtual ~VoiceModulatorListener() = default;
    virtual void OnValuesRandomized(uint32_t slotIndex) = 0;
};

template <uint32_t Voices, uint32_t Values>
class VoiceModulator : public dsp::UnitModule
{
public:
    using ProcessContext = dsp::ProcessContext;

    enum Parameter : uint32_t
    {
        kValuesNb = 0,
        kPolyphony,
        kAssignMode,
        kBipolar,
        kRandomize,
        kScale,
        kFirstValue,
        kVoiceModulatorParameterCount = kFirstValue + Values
    };
    static constexpr uint32_t kParameterCount = kVoiceModulatorParameterCount;

    enum AssignMode : uint32_t
    {
        kRoundRobin = 0,
        kByNote = 1,
        kRandom = 2,
    };

    explicit VoiceModulator(std::string name);

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext&) override { return true; }

    // Caches the assign mode and forgets the rotation, the notes and the stamps.
    void ResetAssignment();
    // Gives the voice a value index by the cached mode.
    void AssignVoice(uint32_t voice, uint32_t note);
    // Round robin only: the note is recorded against the value the voice already has.
    void RecordNoteOfVoice(uint32_t voice, uint32_t note);

    void SetListener(VoiceModulatorListener* listener) { mListener = listener; }
    void SetSlotIndex(uint32_t slotIndex) { mSlotIndex = slotIndex; }
    void SetRandomSeed(uint32_t seed) { mRandom.Seed(seed); }
    uint32_t GetAssignment(uint32_t voice) const { return voice < Voices ? mAssignment[voice] : 0; }
    uint32_t GetCachedAssignMode() const { return mCachedAssignMode; }

private:
    uint32_t ValueCount();

    VoiceModulatorListener* mListener = nullptr;
    uint32_t mSlotIndex = 0;
    std::array<uint32_t, Voices> mAssignment{};
    std::array<uint8_t, Values> mRecentNotes{};
    std::array<uint32_t, Values> mUseStamps{};
    uint32_t mUseCounter = Values;
    dsp::XorShift32 mRandom;
    int32_t mLastIndex = -1;
    uint32_t mCachedAssignMode = 0;
    bool mBipolar = false;
    bool mPending = false;
};

// The form the modulator slots hold.
template <uint32_t Voices>
class VoiceModulator8 : public VoiceModulator<Voices, 8>
{
public:
    explicit VoiceModulator8(std::string name)
        : VoiceModulator<Voices, 8>(std::move(name))
    {
    }
};

extern template class VoiceModulator<16, 8>;

} // namespace Orvanta::engine
