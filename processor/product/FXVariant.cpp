#include "product/FXVariant.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvanta::Processor
{

namespace
{

using dsp::LFO;

// How a key parameter is read from the effect's local ids a, b, c.
enum class KeyRule : uint8_t
{
    kNone,
    kValue,         // a
    kSwitch,        // a >= 0.5 ? b : c (normalized)
    kNonZeroSwitch, // a != 0 ? b : c (normalized)
    kModeSwitch,    // truncated plain a > 2 ? b : c
    kRateDisplay,   // the trance gate's step clock rate in use
};

struct KeyParameter
{
    KeyRule mRule = KeyRule::kNone;
    uint32_t mA = 0;
    uint32_t mB = 0;
    uint32_t mC = 0;
};

constexpr KeyParameter Value(uint32_t a)
{
    return {KeyRule::kValue, a, 0, 0};
}
constexpr KeyParameter Switch(uint32_t a, uint32_t b, uint32_t c)
{
    return {KeyRule::kSwitch, a, b, c};
}

using KeyRow = std::array<KeyParameter, FXVariant::kKeyParameterCount>;

constexpr uint32_t kOctaverOwn = dsp::OctaverDelay::kChildParameterCount;
constexpr uint32_t kJunoOwn = dsp::Juno6Chorus::kFirstOwnId;
constexpr uint32_t kPhaserOwn = dsp::Phaser::kFirstOwnId;
constexpr uint32_t kFilterOwn = dsp::MultiModeFilterPresetHalcyraFX::kChildParameterCount;
constexpr uint32_t kStereoPanLFO = dsp::StereoPan::kChildOffsets[0];
constexpr uint32_t kDoraverOwn = dsp::DoraverEzoZize::kFirstOwnId;
constexpr uint32_t kDistortionVariant = FXDistortion::kVariantId;
constexpr uint32_t kDistortionFilter = FXDistortion::kFilterId;
constexpr uint32_t kDistortionOverdrive = kDistortionVariant + engine::DistoVariant::kOverdriveId;
constexpr uint32_t kMultiDistId = kDistortionVariant + engine::DistoVariant::kMultiDistId;

constexpr uint32_t BandOutputGain(uint32_t bandFirstId)
{
    return bandFirstId + dsp::CompressorUpDown::kOutputGain;
}

// Per effect type, the ids behind GetKeyParameterValue(0..7).
constexpr std::array<KeyRow, FXVariant::kTypeCount> kKeyParameters{{
    {},
    {Value(dsp::DattorroCore::kDecay), Value(dsp::DattorroCore::kSize), Value(dsp::DattorroCore::kDamping),
     Value(dsp::DattorroCore::kPredelay), Value(dsp::Reverb::kOwnId + dsp::Reverb::kHPBandWith),
     Value(dsp::Reverb::kOwnId + dsp::Reverb::kLPBandWith), Value(dsp::Reverb::kOwnId + dsp::Reverb::kMSMix)},
    {Switch(dsp::Delay::kMidiSync, dsp::Delay::kDelayTimeSynced, dsp::Delay::kDelayTimeMs),
     Value(dsp::Delay::kFeedback),
     Switch(dsp::Delay::kStereoMode, dsp::Delay::kStereoWidthPP, dsp::Delay::kStereoWidth),
     Value(dsp::Delay::kHPFreq), Value(dsp::Delay::kLPFreq), Value(dsp::Delay::kDelayFineMs)},
    {KeyParameter{KeyRule::kNonZeroSwitch, dsp::SpaceEchoLite::kDelayTimeType, dsp::SpaceEchoLite::kDelayTimeSynced,
                  dsp::SpaceEchoLite::kDelayTime},
     Value(dsp::SpaceEchoLite::kIntensity),
     Switch(dsp::SpaceEchoLite::kDelayType, dsp::SpaceEchoLite::kStereoWidthPP, dsp::SpaceEchoLite::kStereoWidth),
     Value(dsp::SpaceEchoLite::kInputVolume), Value(dsp::SpaceEchoLite::kDelayTimeFine)},
    {Switch(kOctaverOwn + dsp::OctaverDelay::kMidiSync, kOctaverOwn + dsp::OctaverDelay::kDelayTimeSynced,
            kOctaverOwn + dsp::OctaverDelay::kDelayTimeMs),
     Value(kOctaverOwn + dsp::OctaverDelay::kFeedback), Value(kOctaverOwn + dsp::OctaverDelay::kPitchShift),
     Value(kOctaverOwn + dsp::OctaverDelay::kDelayOffset), Value(kOctaverOwn + dsp::OctaverDelay::kHPFreq),
     Value(kOctaverOwn + dsp::OctaverDelay::kLPFreq), Value(kOctaverOwn + dsp::OctaverDelay::kSpray),
     Value(kOctaverOwn + dsp::OctaverDelay::kDetune)},
    {Value(dsp::Chorus::kFeedback), Switch(dsp::Chorus::kMidiSync, dsp::Chorus::kRateSynced, dsp::Chorus::kFreq)},
    {Value(kJunoOwn + dsp::Juno6Chorus::kDepthMs)},
    {Switch(dsp::Chorus::kMidiSync, dsp::Chorus::kRateSynced, dsp::Chorus::kFreq), Value(dsp::Chorus::kFeedback)},
    {Switch(LFO::kMidiSync, LFO::kRateSynced, LFO::kRateUnSynced), Value(kPhaserOwn + dsp::Phaser::kFeedback),
     Value(kPhaserOwn + dsp::Phaser::kFreq)},
    {Value(dsp::Compressor::kRatio), Value(dsp::Compressor::kRelease), Value(dsp::Compressor::kThreshold)},
    {Value(dsp::MultibandCompressor::OwnId(dsp::MultibandCompressor::kRelease)),
     Value(dsp::MultibandCompressor::OwnId(dsp::MultibandCompressor::kAttack)),
     Value(dsp::MultibandCompressor::OwnId(dsp::MultibandCompressor::kInput)),
     Value(dsp::MultibandCompressor::OwnId(dsp::MultibandCompressor::kOutput)),
     Value(BandOutputGain(dsp::MultibandCompressor::kLowBandFirstId)),
     Value(BandOutputGain(dsp::MultibandCompressor::kMidBandFirstId)),
     Value(BandOutputGain(dsp::MultibandCompressor::kHighBandFirstId))},
    {Value(dsp::BitCrusher::kBitdepth), Value(dsp::BitCrusher::kDownsample)},
    {KeyParameter{KeyRule::kModeSwitch, kFilterOwn + dsp::MultiModeFilterPresetHalcyraFX::kMode,
                  kFilterOwn + dsp::MultiModeFilterPresetHalcyraFX::kCombFreq,
                  kFilterOwn + dsp::MultiModeFilterPresetHalcyraFX::kFreq},
     Value(kFilterOwn + dsp::MultiModeFilterPresetHalcyraFX::kQ)},
    {Value(dsp::ParamEq<5>::CutoffId(0)), Value(dsp::ParamEq<5>::CutoffId(1)), Value(dsp::ParamEq<5>::CutoffId(2)),
     Value(dsp::ParamEq<5>::CutoffId(3)), Value(dsp::ParamEq<5>::CutoffId(4))},
    {Switch(kStereoPanLFO + LFO::kMidiSync, kStereoPanLFO + LFO::kRateSynced, kStereoPanLFO + LFO::kRateUnSynced)},
    {Value(kDistortionVariant + engine::DistoVariant::kOwnId + engine::DistoVariant::kDrive),
     Value(kDistortionOverdrive + dsp::TubeScreamer808::kTone),
     Value(kDistortionOverdrive + dsp::TubeScreamer808::kLevel), Value(kDistortionFilter + dsp::MultiModeFilter::kFreq),
     Value(kDistortionFilter + dsp::MultiModeFilter::kQ)},
    {Value(kDoraverOwn + dsp::DoraverEzoZize::kManualRange)},
    {Value(dsp::SuperUnison::kRate), Value(dsp::SuperUnison::kDetune), Value(dsp::SuperUnison::kMidSideMix),
     Value(dsp::SuperUnison::kHPFCutoff), Value(dsp::SuperUnison::kLPFCutoff)},
    {Value(dsp::TranceGate::kEnvelopeShape), Value(dsp::TranceGate::kRatchet), KeyParameter{KeyRule::kRateDisplay}},
}};

// Where a rate-type selector sends its choice: the effect's sync switch (if
// any) and its synced-kind parameter, which receives the kind plus offset.
struct RateTypeTarget
{
    uint32_t mOwn;
    bool mHasSync;
    uint32_t mSyncId;
    uint32_t mKindId;
    float mKindOffset;
};

constexpr std::array<RateTypeTarget, 8> kRateTypeTargets{{
    {FXVariant::kStereoPanRateType, true, FXVariant::FirstId(FXVariant::kStereoPan) + kStereoPanLFO + LFO::kMidiSync,
     FXVariant::FirstId(FXVariant::kStereoPan) + kStereoPanLFO + LFO::kRateSyncedType, -1.0f},
    {FXVariant::kOctaverDelayRateType, true,
     FXVariant::FirstId(FXVariant::kOctaverDelay) + kOctaverOwn + dsp::OctaverDelay::kMidiSync,
     FXVariant::FirstId(FXVariant::kOctaverDelay) + kOctaverOwn + dsp::OctaverDelay::kRateSyncedType, -1.0f},
    {FXVariant::kJuno6ChorusRateType, true,
     FXVariant::FirstId(FXVariant::kJuno6Chorus) + kJunoOwn + dsp::Juno6Chorus::kMidiSync,
     FXVariant::FirstId(FXVariant::kJuno6Chorus) + LFO::kRateSyncedType, -1.0f},
    {FXVariant::kDelayRateType, true, FXVariant::FirstId(FXVariant::kDelay) + dsp::Delay::kMidiSync,
     FXVariant::FirstId(FXVariant::kDelay) + dsp::Delay::kRateSyncedType, -1.0f},
    {FXVariant::kPhaserRateType, true, FXVariant::FirstId(FXVariant::kPhaser) + LFO::kMidiSync,
     FXVariant::FirstId(FXVariant::kPhaser) + LFO::kRateSyncedType, -1.0f},
    {FXVariant::kDoraverEzoZizeRateType, true,
     FXVariant::FirstId(FXVariant::kDoraverEzoZize) + kDoraverOwn + dsp::DoraverEzoZize::kAutoSync,
     FXVariant::FirstId(FXVariant::kDoraverEzoZize) + LFO::kRateSyncedType, -1.0f},
    {FXVariant::kFlangerRateType, true, FXVariant::FirstId(FXVariant::kFlanger) + dsp::Chorus::kMidiSync,
     FXVariant::FirstId(FXVariant::kFlanger) + dsp::Chorus::kRateSyncedType, -1.0f},
    // The gate's step clock numbers its kinds from 1 (0 is free running).
    {FXVariant::kTranceGateRateType, false, 0,
     FXVariant::FirstId(FXVariant::kTranceGate) + dsp::TranceGatePhaseGenerator::kRateSyncedType, 1.0f},
}};

// The wet control of every effect, in the order "Dry_Wet_Internal" sets them.
constexpr std::array<uint32_t, 18> kWetControls{
    FXVariant::FirstId(FXVariant::kReverb) + dsp::Reverb::kOwnId + dsp::Reverb::kWet,
    FXVariant::FirstId(FXVariant::kDelay) + dsp::Delay::kWet,
    FXVariant::FirstId(FXVariant::kOctaverDelay) + kOctaverOwn + dsp::OctaverDelay::kDryWet,
    FXVariant::FirstId(FXVariant::kTapeEcho) + dsp::SpaceEchoLite::kDryWet,
    FXVariant::FirstId(FXVariant::kChorus) + dsp::Chorus::kDryWet,
    FXVariant::FirstId(FXVariant::kJuno6Chorus) + kJunoOwn + dsp::Juno6Chorus::kWetMix,
    FXVariant::FirstId(FXVariant::kFlanger) + dsp::Chorus::kDryWet,
    FXVariant::FirstId(FXVariant::kPhaser) + kPhaserOwn + dsp::Phaser::kGain,
    FXVariant::FirstId(FXVariant::kCompressor) + dsp::Compressor::kWet,
    FXVariant::FirstId(FXVariant::kMultibandCompressor) +
        dsp::MultibandCompressor::OwnId(dsp::MultibandCompressor::kAmount),
    FXVariant::FirstId(FXVariant::kBitCrusher) + dsp::BitCrusher::kWet,
    FXVariant::FirstId(FXVariant::kMultiModeFilter) + kFilterOwn + dsp::MultiModeFilterPresetHalcyraFX::kWet,
    FXVariant::FirstId(FXVariant::kParamEq) + dsp::ParamEq<5>::kScale,
    FXVariant::FirstId(FXVariant::kStereoPan) + dsp::StereoPan::kChildParameterCount + dsp::StereoPan::kAmount,
    FXVariant::FirstId(FXVariant::kDistortion) + FXDistortion::kOwnId + FXDistortion::kDryWet,
    FXVariant::FirstId(FXVariant::kDoraverEzoZize) + kDoraverOwn + dsp::DoraverEzoZize::kMixWet,
    FXVariant::FirstId(FXVariant::kSuperUnison) + dsp::SuperUnison::kWet,
    FXVariant::FirstId(FXVariant::kTranceGate) + dsp::TranceGate::kDryWet,
};

constexpr auto kLinear = static_cast<int32_t>(MappingTools::kLinearMapping);
constexpr auto kExponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
constexpr auto kBipolarExponential = static_cast<int32_t>(MappingTools::kBipolarExpMapping);
constexpr auto kReverse = static_cast<int32_t>(MappingTools::kReverseMapping);

float DecibelsToGain(float decibels)
{
    return std::pow(10.0f, decibels * 0.05f);
}

} // namespace

BypassedModule::BypassedModule()
    : UnitModule("", 3, 2, std::vector<std::string>{"BypassUselessParam"})
{
}

void BypassedModule::SetSampleRate(float, uint32_t)
{
}

void BypassedModule::ResetState(bool)
{
}

bool BypassedModule::UpdateParameters(dsp::ProcessContext&)
{
    return true;
}

bool BypassedModule::Process(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (frames == 0)
        return true;
    for (uint32_t channel = 0; channel < 2; ++channel)
    {
        const float* input = dsp::GetInputBuffer(context, channel);
        float* output = channel < context.mNumOutputs && context.mOutputs ? context.mOutputs[channel] : nullptr;
        if (input && output && input != output)
            std::copy(input, input + frames, output);
    }
    return true;
}

FXVariant::FXVariant(std::string name)
    : ModuleVariant(std::move(name),
                    {"Dry_Wet", "StereoPan_LFOSimple_RateType", "OctaverDelay_RateType", "Juno6Chorus_RateType",
                     "Delay_RateType", "Phaser_RateType", "DoraverEzoZize_RateType", "Flanger_RateType",
                     "TranceGate_RateType", "RoutingMode", "SendLevel", "Dry_Wet_Internal"},
                    std::tuple<>(), dsp::ChildArguments("Reverb"), dsp::ChildArguments("Delay"),
                    dsp::ChildArguments("TapeEcho"), dsp::ChildArguments("OctaverDelay"),
                    dsp::ChildArguments("Chorus"), dsp::ChildArguments("Juno6Chorus", true, 512u),
                    dsp::ChildArguments("Flanger"), dsp::ChildArguments("Phaser"), dsp::ChildArguments("Compressor"),
                    dsp::ChildArguments("MultibandCompressor"), dsp::ChildArguments("BitCrusher"),
                    dsp::ChildArguments("MultiModeFilter"), dsp::ChildArguments("ParamEq"),
                    dsp::ChildArguments("StereoPan"), dsp::ChildArguments("Distortion", "", "Filter"),
                    dsp::ChildArguments("DoraverEzoZize"), dsp::ChildArguments("SuperUnison"),
                    dsp::ChildArguments("TranceGate"))
{
    for (const RateTypeTarget& target : kRateTypeTargets)
        Own(target.mOwn).ConfigureStepped(4, 0.0f, 1.0f);
    Own(kRoutingMode).ConfigureStepped(2, 0.0f, 1.0f);
    Own(kSendLevel).Configure(kExponential, -70.0f, 0.0f, -1.5f, 0.5f, false);
    for (const uint32_t wet : kWetControls)
        LinkParameter(kDryWetInternal, wet);
    SetChannelCounts(kInputCount, 2);

    mSendGain.mTime = static_cast<double>(0.02f);
    mSendGain.Reset(0.0f);

    SetParameter(kOwnId + kCopyOnBypass, 1.0f);
    SetParameter(kOwnId + kCrossfadeOnBypass, 1.0f);
    ApplyEffectTuning();
    mInputChannels.assign(kEffectInputCount, nullptr);
}

void FXVariant::ApplyEffectTuning()
{
    const auto configure = [this](EffectType type, uint32_t local, int32_t kind, float min, float max,
                                  float shape = 0.0f) {
        ConfigureParameter(FirstId(type) + local, kind, min, max, shape);
    };
    const auto stepped = [this](EffectType type, uint32_t local, uint32_t count, float start, float step) {
        ConfigureSteppedParameter(FirstId(type) + local, count, start, step);
    };
    const auto plain = [this](EffectType type, uint32_t local, float value) {
        SetParameterMapped(FirstId(type) + local, value);
    };
    const auto normalized = [this](EffectType type, uint32_t local, float value) {
        SetParameter(FirstId(type) + local, value);
    };

    using dsp::DattorroCore;
    using dsp::Reverb;
    configure(kReverb, DattorroCore::kPredelay, kExponential, 0.0f, 0.2f, 3.0f);
    configure(kReverb, DattorroCore::kDecay, kLinear, 0.0f, 0.925f);
    plain(kReverb, DattorroCore::kExcursion, 0.45f);
    configure(kReverb, DattorroCore::kSize, kLinear, 0.1f, 1.5f);
    configure(kReverb, Reverb::kOwnId + Reverb::kLPBandWith, kExponential, 100.0f, 20000.0f, 6.0f);
    configure(kReverb, Reverb::kOwnId + Reverb::kHPBandWith, kExponential, 30.0f, 10000.0f, 6.0f);
    configure(kReverb, Reverb::kOwnId + Reverb::kWet, kBipolarExponential, 0.0f, 1.0f, -3.0f);

    using dsp::Delay;
    configure(kDelay, Delay::kDelayTimeMs, kExponential, 2.0f, 2000.0f, 3.0f);
    configure(kDelay, Delay::kHPFreq, kExponential, 20.0f, 10000.0f, 6.0f);
    configure(kDelay, Delay::kLPFreq, kExponential, 250.0f, 20000.0f, 6.0f);
    configure(kDelay, Delay::kStereoWidth, kLinear, 0.0f, 0.2f);
    plain(kDelay, Delay::kVibratoMaxAmount, 15.0f);

    plain(kTapeEcho, dsp::SpaceEchoLite::kConfInGainCompensated, -24.3f);

    using dsp::OctaverDelay;
    for (const uint32_t local : {OctaverDelay::ChildId(0, dsp::PitchShiftDelay::kDelayTimeMs),
                                 OctaverDelay::ChildId(1, dsp::PitchShiftDelay::kDelayTimeMs),
                                 OctaverDelay::OwnId(OctaverDelay::kDelayTimeMs)})
        configure(kOctaverDelay, local, kExponential, 2.0f, 2000.0f, 3.0f);

    using dsp::Chorus;
    configure(kChorus, Chorus::kDelay, kLinear, 0.6f, 20.0f);
    configure(kChorus, Chorus::kDepth, kLinear, 0.0f, 10.0f);
    configure(kChorus, Chorus::kFreq, kExponential, 0.1f, 5.0f, 1.0f);
    configure(kChorus, Chorus::kFeedback, kLinear, 0.0f, 0.9f);
    stepped(kChorus, Chorus::kVoices, 3, 1.0f, 1.0f);
    configure(kChorus, Chorus::kLPFfc, kLinear, 20.0f, 20000.0f);
    plain(kChorus, Chorus::kLPFfc, 10000.0f);
    normalized(kChorus, Chorus::kLPFOn, 1.0f);
    normalized(kChorus, Chorus::kHPFOn, 0.0f);

    using dsp::Juno6Chorus;
    GetChild<kJuno6Chorus>().GetLFO().SetTable(kSlotRateTable);
    plain(kJuno6Chorus, kJunoOwn + Juno6Chorus::kModeSelector, 3.0f);
    stepped(kJuno6Chorus, kJunoOwn + Juno6Chorus::kRateSync, static_cast<uint32_t>(kSlotRateTable.size()), 0.0f,
            1.0f);
    normalized(kJuno6Chorus, kJunoOwn + Juno6Chorus::kWetMixKnobOn, 1.0f);

    configure(kFlanger, Chorus::kFreq, kExponential, 0.005f, 10.0f, 3.0f);
    configure(kFlanger, Chorus::kFeedback, kExponential, 0.0f, 0.99f, -1.0f);
    configure(kFlanger, Chorus::kLPFfc, kExponential, 1000.0f, 20000.0f, 4.0f);
    configure(kFlanger, Chorus::kHPFfc, kExponential, 30.0f, 800.0f, 4.0f);
    normalized(kFlanger, Chorus::kLPFOn, 1.0f);
    normalized(kFlanger, Chorus::kHPFOn, 1.0f);
    configure(kFlanger, dsp::Flanger::kMinDelayId, kLinear, 0.001f, 10.0f);
    configure(kFlanger, dsp::Flanger::kDepthFlangerId, kLinear, 0.0f, 10.0f);

    using dsp::Phaser;
    configure(kPhaser, LFO::kRateUnSynced, kExponential, 0.05f, 10.0f, 6.0f);
    GetChild<kPhaser>().GetLFO().SetTable(kSlotRateTable);
    configure(kPhaser, kPhaserOwn + Phaser::kFreq, kExponential, 30.0f, 15000.0f, 6.0f);
    configure(kPhaser, kPhaserOwn + Phaser::kFeedback, kLinear, 0.0f, 0.99f);
    configure(kPhaser, kPhaserOwn + Phaser::kLFOAmount, kExponential, 0.0f, 1.0f, 2.6f);
    configure(kPhaser, kPhaserOwn + Phaser::kStereo, kLinear, 0.0f, 180.0f);

    using dsp::Compressor;
    configure(kCompressor, Compressor::kOutputGain, kBipolarExponential, -36.0f, 36.0f, 2.0f);
    configure(kCompressor, Compressor::kAttack, kExponential, 0.01f, 1000.0f, 10.0f);
    configure(kCompressor, Compressor::kRelease, kExponential, 1.0f, 2000.0f, 3.0f);
    configure(kCompressor, Compressor::kThreshold, kLinear, -60.0f, 0.0f);
    configure(kCompressor, Compressor::kRatio, kExponential, 1.0f, 100.0f, 9.0f);

    using dsp::MultibandCompressor;
    plain(kMultibandCompressor, MultibandCompressor::OwnId(MultibandCompressor::kRms), 1.0f);
    plain(kMultibandCompressor, MultibandCompressor::OwnId(MultibandCompressor::kConfInGainCompensated), -13.5f);

    using dsp::BitCrusher;
    configure(kBitCrusher, BitCrusher::kBitdepth, kReverse, 1.5f, 16.0f);
    configure(kBitCrusher, BitCrusher::kDownsample, kExponential, 1.0f, 80.0f, 3.0f);
    plain(kBitCrusher, BitCrusher::kInGainCompensated, -6.0f);

    using Filter = dsp::MultiModeFilterPresetHalcyraFX;
    configure(kMultiModeFilter, kFilterOwn + Filter::kFreq, kExponential, 20.0f, 20000.0f, 6.0f);
    configure(kMultiModeFilter, kFilterOwn + Filter::kQ, kExponential, 0.5f, 15.0f, 5.0f);
    stepped(kMultiModeFilter, kFilterOwn + Filter::kSlope, 3, 12.0f, 12.0f);
    configure(kMultiModeFilter, kFilterOwn + Filter::kCombFreq, kExponential, 20.0f, 2000.0f, 6.0f);

    using Eq = dsp::ParamEq<5>;
    constexpr std::array<float, 5> kBandModes{3.0f, 4.0f, 4.0f, 4.0f, 5.0f};
    normalized(kParamEq, Eq::kStereo, 1.0f);
    for (uint32_t band = 0; band < Eq::kBandCount; ++band)
    {
        normalized(kParamEq, Eq::OnId(band), 1.0f);
        plain(kParamEq, Eq::ModeId(band), kBandModes[band]);
        configure(kParamEq, Eq::GainId(band), kLinear, -15.0f, 15.0f);
        const bool outer = band == 0 || band == Eq::kBandCount - 1;
        if (outer)
            configure(kParamEq, Eq::QId(band), kLinear, 0.1f, 2.0f);
        else
        {
            configure(kParamEq, Eq::CutoffId(band), kExponential, 40.0f, 20000.0f, 6.0f);
            configure(kParamEq, Eq::QId(band), kExponential, 0.1f, 15.0f, 5.0f);
        }
    }
    configure(kParamEq, Eq::CutoffId(0), kExponential, 50.0f, 500.0f, 6.0f);
    configure(kParamEq, Eq::CutoffId(Eq::kBandCount - 1), kExponential, 1000.0f, 10000.0f, 6.0f);

    configure(kStereoPan, dsp::StereoPan::kLFORateUnSynced, kExponential, 0.1f, 20.0f, 6.0f);

    plain(kDistortion, FXDistortion::kOwnId + FXDistortion::kInGainCompensated, -18.0f);
    normalized(kDistortion, kMultiDistId + dsp::MultiDist::kConfAntiAl, 1.0f);
    normalized(kDistortion, kMultiDistId + dsp::MultiDist::kConfUpsamp, 0.0f);

    GetChild<kDoraverEzoZize>().GetLFO().SetTable(dsp::GeneratorSyncLengths);
    stepped(kDoraverEzoZize, kDoraverOwn + dsp::DoraverEzoZize::kAutoRateSync,
            static_cast<uint32_t>(dsp::GeneratorSyncLengths.size()), 0.0f, 1.0f);

    stepped(kTranceGate, dsp::TranceGatePhaseGenerator::kRateSyncedType, 5, 0.0f, 1.0f);
    GetChild<kTranceGate>().template GetChild<0>().SetSyncTypeSelector(1);
}

bool FXVariant::SetParameter(uint32_t id, float normalized)
{
    if (id >= kOwnId && id < kParameterCount)
        TranslateRateType(id - kOwnId, normalized);
    return ModuleVariant::SetParameter(id, normalized);
}

void FXVariant::TranslateRateType(uint32_t own, float normalized)
{
    const auto target = std::find_if(kRateTypeTargets.begin(), kRateTypeTargets.end(),
                                     [own](const RateTypeTarget& t) { return t.mOwn == own; });
    if (target == kRateTypeTargets.end())
        return;
    // Out-of-range values select the nearest choice (NaN the first).
    const double choice = normalized > 0.0f ? std::trunc(std::min(normalized, 1.0f) * 3.0) : 0.0;
    const float kind = choice != 0.0 ? static_cast<float>(choice - 1.0) : 0.0f;
    if (target->mHasSync)
    {
        SetParameterMapped(target->mSyncId, choice != 0.0 ? 1.0f : 0.0f);
        SetParameterMapped(target->mKindId, kind);
    }
    else
        SetParameterMapped(target->mKindId, static_cast<float>(choice) + target->mKindOffset);
}

void FXVariant::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    std::array<float*, 3> buffers{};
    dsp::AllocateScratchBuffers(blockSize, mSendScratch, buffers.data(), static_cast<uint32_t>(buffers.size()));
    mSendGainBuffer = buffers[0];
    mScaledInput = {buffers[1], buffers[2]};
    mSendGain.mSampleRate = sampleRate;
    mSendGain.UpdateStep();
    mSendGain.SetInterpolationSteps(blockSize);
    mBlockLength = blockSize;
    ModuleVariant::SetSampleRate(sampleRate, blockSize);
}

bool FXVariant::RoutedToSend()
{
    const uint64_t active = ResolveActiveModule();
    const float routing = Own(kRoutingMode).GetMappedValue();
    return active >= kReverb && active <= kOctaverDelay && routing >= 1.0f && routing < 2.0f;
}

bool FXVariant::BypassSettledAtZero() const
{
    const dsp::SmootherSRL& crossfade = GetBypassSmoother();
    return crossfade.GetCurrent() == 0.0f && crossfade.GetTarget() == 0.0f;
}

bool FXVariant::IsFullyBypassed()
{
    return OwnOn(kBypass) && !(OwnOn(kCrossfadeOnBypass) && !BypassSettledAtZero());
}

bool FXVariant::IsSendActive()
{
    return RoutedToSend() && !IsFullyBypassed();
}

float FXVariant::SendLevelGain(const dsp::ProcessContext& context)
{
    return DecibelsToGain(Own(kSendLevel).GetModulatedValue(context, kSendLevelInput));
}

float FXVariant::GetSendGain(const dsp::ProcessContext& context)
{
    if (!mSendActive)
        return 1.0f;
    if (OwnOn(kBypass) && (!OwnOn(kCrossfadeOnBypass) || BypassSettledAtZero()))
        return 1.0f;
    return SendLevelGain(context);
}

float FXVariant::GetKeyParameterValue(uint32_t k)
{
    const uint64_t type = ResolveActiveModule();
    if (k >= kKeyParameterCount || type >= kTypeCount)
        return 0.0f;
    const KeyParameter& key = kKeyParameters[type][k];
    const uint32_t first = FirstId(static_cast<EffectType>(type));
    const auto read = [this, first](uint32_t local) { return GetParameterNormalized(first + local); };
    switch (key.mRule)
    {
    case KeyRule::kNone:
        return 0.0f;
    case KeyRule::kValue:
        return read(key.mA);
    case KeyRule::kSwitch:
        return read(read(key.mA) >= 0.5f ? key.mB : key.mC);
    case KeyRule::kNonZeroSwitch:
        return read(read(key.mA) != 0.0f ? key.mB : key.mC);
    case KeyRule::kModeSwitch:
        return read(std::trunc(GetParameterMapped(first + key.mA)) > 2.0f ? key.mB : key.mC);
    case KeyRule::kRateDisplay:
        return GetChild<kTranceGate>().template GetChild<0>().ActiveRateNormalized();
    }
    return 0.0f;
}

bool FXVariant::UpdateParameters(dsp::ProcessContext& context)
{
    if (mFirstBlock)
    {
        mSendActive = RoutedToSend();
        mSendGain.Reset(GetSendGain(context));
    }

    const bool fullyBypassed = IsFullyBypassed();
    const bool becameFullyBypassed = fullyBypassed && !mFullyBypassed;
    if (fullyBypassed != mFullyBypassed)
    {
        mSendGain.Reset(GetSendGain(context));
        mFullyBypassed = fullyBypassed;
    }

    if (IsOwnParameterChanged(kModuleType) || IsOwnParameterChanged(kRoutingMode) ||
        IsOwnParameterChanged(kDryWet) || IsOwnParameterChanged(kSendLevel))
    {
        const bool sendActive = RoutedToSend();
        if (sendActive && !mSendActive)
        {
            VisitChild(ResolveActiveModule(), [](dsp::Module& child) { child.Reset(false); });
            ResetState(false);
            mFirstBlock = true;
            mSendGain.Reset(SendLevelGain(context));
        }
        mSendActive = sendActive;
        mSendGain.SetTarget(GetSendGain(context));
        SetParameterMapped(kOwnId + kDryWetInternal, sendActive ? 1.0f : Own(kDryWet).GetMappedValue());
    }

    ModuleVariant::UpdateParameters(context);

    // Lets the compressor's gain-reduction meter fall back.
    if (becameFullyBypassed)
        SetParameterMapped(FirstId(kCompressor) + dsp::Compressor::kOutGainReduction, 0.0f);
    return true;
}

bool FXVariant::Process(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    if (context.mNumInputs < kEffectInputCount || context.mInputs == nullptr || context.mInputs[0] == nullptr ||
        context.mInputs[1] == nullptr || frames > mBlockLength)
        return false;

    dsp::ProcessContext effectContext = context;
    effectContext.mNumInputs = kEffectInputCount;
    if (mSendActive || mSendGain.IsMoving())
    {
        mSendGain.SetTarget(GetSendGain(context));
        dsp::RenderValues(mSendGain, mSendGainBuffer, frames);
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            const float* input = context.mInputs[channel];
            float* scaled = mScaledInput[channel];
            for (uint32_t i = 0; i < frames; ++i)
                scaled[i] = input[i] * mSendGainBuffer[i];
            mInputChannels[channel] = scaled;
        }
        std::copy(context.mInputs + 2, context.mInputs + kEffectInputCount, mInputChannels.begin() + 2);
        effectContext.mInputs = mInputChannels.data();
    }
    return ModuleVariant::Process(effectContext);
}

} // namespace Orvanta::Processor
