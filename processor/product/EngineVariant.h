#pragma once
// The sound engine of one oscillator of one voice: an SFZ player, a five-slot
// sampler and a wavetable oscillator, each with its cut-off filters, of which
// "ModuleType" plays one. One set of controls (tuning, octave, pitch,
// frequency, pan, start positions with per-voice dispersion, the sampler's
// per-slot loop, root, mute and level) is turned into the parameters of the
// engines every block.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleVariant.h"
#include "dsp/Simpler.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "dsp/oscillators/WTOsc.h"
#include "product/EngineWithFilter.h"
#include "product/SFZVoicePlayer.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

using EngineVariantBase = dsp::ModuleVariant<0, 2, EngineWithFilter<SFZVoicePlayer>,
                                             EngineWithFilter<dsp::Simpler<5, 0>>, EngineWithFilter<dsp::WTOsc>>;

class EngineVariant : public EngineVariantBase
{
public:
    using ProcessContext = dsp::ProcessContext;
    using Sampler = dsp::Simpler<5, 0>;

    static constexpr uint32_t kSlotCount = 5;

    // Values of "ModuleType".
    enum EngineType : uint32_t
    {
        kSFZEngine = 0,
        kSamplerEngine = 1,
        kWavetableEngine = 2,
    };

    // Own parameters after the five of every variant; the per-slot ones are
    // five consecutive records each.
    enum OwnParameter : uint32_t
    {
        kVibrato = kVariantParameterCount,
        kPan,
        kFine,
        kFreq,
        kOctave,
        kPitch,
        kSFZStartPos,
        kSlotStartPos,
        kSlotLoopMode = kSlotStartPos + kSlotCount,
        kSlotRootNote = kSlotLoopMode + kSlotCount,
        kSlotMute = kSlotRootNote + kSlotCount,
        kSlotLevel = kSlotMute + kSlotCount,
        kWTStartPos = kSlotLevel + kSlotCount,
        kPitchDispersionAmount,
        kStartPosDispersionAmount,
        kWTScanDispersionAmount,
        kConfDispersionPitch,
        kConfDispersionStartPos,
        kConfDispersionWTScan,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    // Flat ids where each engine's parameters start, and of the own ones.
    static constexpr uint32_t kSFZId = kChildOffsets[0];
    static constexpr uint32_t kSamplerId = kChildOffsets[1];
    static constexpr uint32_t kWavetableId = kChildOffsets[2];
    static constexpr uint32_t kOwnId = kChildParameterCount;
    // Each engine's filters, after the engine's own parameters.
    static constexpr uint32_t kSFZFiltersId = kSFZId + EngineWithFilter<SFZVoicePlayer>::kFilterId;
    static constexpr uint32_t kSamplerFiltersId = kSamplerId + EngineWithFilter<Sampler>::kFilterId;
    static constexpr uint32_t kWavetableFiltersId = kWavetableId + EngineWithFilter<dsp::WTOsc>::kFilterId;

    enum Input : uint32_t
    {
        kPanInput = 0,
        kWavetableHPFInput,
        kWavetableLPFInput,
        kSFZHPFInput,
        kSFZLPFInput,
        kSamplerHPFInput,
        kSamplerLPFInput,
        kFineInput,
        kPitchInput,
        kOctaveInput,
        kSFZPlayerInput,
        kFrameIndexInput,
        kInputCount,
    };

    explicit EngineVariant(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // The start offset dispersion adds for the selected engine, -0.5 .. 0.5.
    float GetStartDispersionOffset();
    // Octaves of "Octave" with a modulation added, floored, in semitones.
    float GetOctaveSemitones(float modulation);

    SFZVoicePlayer& GetSFZPlayer() { return GetChild<kSFZEngine>().Engine(); }
    Sampler& GetSampler() { return GetChild<kSamplerEngine>().Engine(); }
    dsp::WTOsc& GetWavetableOscillator() { return GetChild<kWavetableEngine>().Engine(); }

    // Equal-tempered frequency of a MIDI note (0 .. 127; larger notes as 127).
    static float NoteFrequency(uint32_t note);

protected:
    uint32_t RequiredInputCount() const override { return kChildInputCount; }

private:
    // The inputs of the three engines side by side: 9, 7 and 23.
    static constexpr uint32_t kChildInputCount = 39;

    dsp::ModuleParam& Own(uint32_t own) { return mAdditional[own]; }
    float OwnValue(uint32_t own) { return mAdditional[own].GetMappedValue(); }
    bool OwnChanged(uint32_t own) const { return IsOwnParameterChanged(own); }
    void UpdateSlots();
    void UpdateStartPositions();
    void UpdateTransposition(const ProcessContext& context);
    void FillChildInputs(const ProcessContext& context);
    void ApplyPan(const ProcessContext& context);

    std::array<float*, kChildInputCount> mChildInputs{};
    dsp::AlignedVector<float> mPanBuffer;
    dsp::SmootherInterpLPF mPanSmoother;
    std::array<float, 3> mLastPitchModulation{};
    std::array<float, kSlotCount> mSlotLevels{};
    bool mStartPositionsDirty = false;
    dsp::XorShift32 mRandom;
};

} // namespace Orvanta::Processor
