#pragma once
// One slot of the global effect bus: nineteen effect types held side by side,
// "ModuleType" running one of them. Around it the slot adds a dry/wet control
// forwarded to every effect's wet control, tempo-sync selectors for the
// effects with a rate, and a send mode for the four time-based effects in
// which the input is scaled by "SendLevel" and the effect runs fully wet.
//
// Inputs: 0, 1 audio; 2..110 the effects' modulation inputs, one block per
// type; 111 the modulation of "SendLevel". Outputs: left, right.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleVariant.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/bitcrusher/BitCrusher.h"
#include "effects/delay/Delay.h"
#include "effects/delay/OctaverDelay.h"
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/MultibandCompressor.h"
#include "effects/eq/ParamEq.h"
#include "effects/filter/MultiModeFilterPresetHalcyraFX.h"
#include "effects/gate/TranceGate.h"
#include "effects/modulation/Chorus.h"
#include "effects/modulation/DoraverEzoZize.h"
#include "effects/modulation/Flanger.h"
#include "effects/modulation/Juno6Chorus.h"
#include "effects/modulation/Phaser.h"
#include "effects/reverb/Reverb.h"
#include "effects/stereopan/StereoPan.h"
#include "effects/tapeecho/SpaceEchoLite.h"
#include "effects/unison/SuperUnison.h"
#include "engine/IOSubset.h"
#include "product/DistoContainer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::Processor
{

// Type 0 of the slot: no effect, the input passes unchanged.
class BypassedModule : public dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 1;

    BypassedModule();

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;
};

using FXBitCrusher = engine::IOSubset<dsp::BitCrusher, 10, 2>;
using FXDistortion = DistoContainer<DistoDefaultFilterModes>;

class FXVariant
    : public dsp::ModuleVariant<2, 2, BypassedModule, dsp::Reverb, dsp::Delay, dsp::SpaceEchoLite, dsp::OctaverDelay,
                                dsp::Chorus, dsp::Juno6Chorus, dsp::Flanger, dsp::Phaser, dsp::Compressor,
                                dsp::MultibandCompressor, FXBitCrusher, dsp::MultiModeFilterPresetHalcyraFX,
                                dsp::ParamEq<5>, dsp::StereoPan, FXDistortion, dsp::DoraverEzoZize,
                                dsp::SuperUnison, dsp::TranceGate>
{
public:
    enum EffectType : uint32_t
    {
        kNoEffect = 0,
        kReverb,
        kDelay,
        kTapeEcho,
        kOctaverDelay,
        kChorus,
        kJuno6Chorus,
        kFlanger,
        kPhaser,
        kCompressor,
        kMultibandCompressor,
        kBitCrusher,
        kMultiModeFilter,
        kParamEq,
        kStereoPan,
        kDistortion,
        kDoraverEzoZize,
        kSuperUnison,
        kTranceGate,
        kTypeCount,
    };
    static_assert(kTypeCount == kChildCount);

    // Own parameters after the five of every variant.
    enum OwnParameter : uint32_t
    {
        kDryWet = kVariantParameterCount,
        kStereoPanRateType,
        kOctaverDelayRateType,
        kJuno6ChorusRateType,
        kDelayRateType,
        kPhaserRateType,
        kDoraverEzoZizeRateType,
        kFlangerRateType,
        kTranceGateRateType,
        kRoutingMode,
        kSendLevel,
        kDryWetInternal,
        kOwnParameterCount,
    };
    static constexpr uint32_t kOwnId = kChildParameterCount;
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    static_assert(kOwnId == 542 && kParameterCount == 559);

    // The slot's inputs: the audio pair, the effects' blocks, "SendLevel".
    static constexpr uint32_t kEffectInputCount = 111;
    static constexpr uint32_t kSendLevelInput = 111;
    static constexpr uint32_t kInputCount = 112;

    static constexpr uint32_t kKeyParameterCount = 8;

    // Synced rates of the vintage chorus's and the phaser's LFO, in whole notes.
    static constexpr std::array<float, 8> kSlotRateTable{4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};

    // The first flat id of an effect type's parameters.
    static constexpr uint32_t FirstId(EffectType type) { return kChildOffsets[type]; }

    explicit FXVariant(std::string name);

    bool SetParameter(uint32_t id, float normalized) override;
    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

    // Whether the bus must run the slot as a send effect in the coming block.
    bool IsSendActive();
    // Normalized value of key parameter k of the running effect; 0 where it has none.
    float GetKeyParameterValue(uint32_t k);

protected:
    uint32_t RequiredInputCount() const override { return kEffectInputCount; }

private:
    dsp::ModuleParam& Own(uint32_t own) { return mAdditional[own]; }
    bool OwnOn(uint32_t own) { return Own(own).GetMappedValue() > 0.5f; }
    bool RoutedToSend();
    // Bypassed, with no bypass crossfade still running toward silence.
    bool IsFullyBypassed();
    bool BypassSettledAtZero() const;
    float GetSendGain(const dsp::ProcessContext& context);
    float SendLevelGain(const dsp::ProcessContext& context);
    void TranslateRateType(uint32_t own, float normalized);
    void ApplyEffectTuning();

    uint32_t mBlockLength = 0;
    bool mSendActive = false;
    bool mFullyBypassed = false;
    dsp::SmootherInterpLPF mSendGain;
    dsp::AlignedVector<float> mSendScratch;
    float* mSendGainBuffer = nullptr;
    std::array<float*, 2> mScaledInput{};
    std::vector<float*> mInputChannels;
};

} // namespace Orvanta::Processor
