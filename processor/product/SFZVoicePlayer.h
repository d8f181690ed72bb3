#pragma once
// The SFZ engine of one oscillator of one voice: turns its parameters into
// pitch and controller values for its voice in one of the SFZ master's engine
// instances, and renders that voice's two channels at its volume.

#include "dsp/AlignedAllocator.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

class SFZMaster;

class SFZVoicePlayer : public dsp::UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kFreq,
        kMidiNote,
        kCoarse,
        kFine,
        kFilterCutoff,
        kFilterRes,
        kDynamics,
        kAmpAttack,
        kAmpDecay,
        kAmpSustain,
        kAmpRelease,
        kFilterAttack,
        kFilterDecay,
        kFilterSustain,
        kFilterRelease,
        kEnvFilterAmount,
        kTremoloAmount,
        kTremoloRate,
        kEQ1Freq,
        kEQ2Freq,
        kEQ3Freq,
        kEQ1Gain,
        kEQ2Gain,
        kEQ3Gain,
        kPitchRandom,
        kFilterVelTrack,
        kReleaseSamplesOnOff,
        kVolume,
        kSFZVoicePlayerParameterCount
    };
    static constexpr uint32_t kParameterCount = kSFZVoicePlayerParameterCount;

    // Modulation inputs.
    enum Input : uint32_t
    {
        kCoarseInput,
        kFineInput,
        kFilterCutoffInput,
        kFilterResInput,
        kTremoloRateInput,
        kTremoloAmountInput,
        kUnusedInput,
        kInputCount
    };

    explicit SFZVoicePlayer(std::string name);

    // Once before the first block: the master, which of its engines, and the voice id.
    void Attach(SFZMaster* master, uint32_t engine, int32_t voice);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

    uint32_t mEngine = 0;
    // Semitones, written by the processor at every voice start.
    float mPitchOffset = 0.0f;
    uint8_t mPitchOffsetChanged = 0;

    int32_t GetVoice() const { return mVoice; }
    float GetGain() const { return mGain; }

private:
    void SendController(uint32_t number, float value);

    int32_t mVoice = -1;
    SFZMaster* mMaster = nullptr;
    float mGain = 1.0f;
    dsp::AlignedVector<float> mRenderStorage;
    float* mRender[2] = {};
    uint32_t mRenderFrames = 0;
};

} // namespace Orvanta::Processor
