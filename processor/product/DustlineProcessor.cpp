#include "product/DustlineProcessor.h"

#include "basictools/Resources.h"
#include "basictools/math/mapping/MappingTools.h"
#include "product/DustlineProcessorTables.h"

#include <cstring>
#include <memory>
#include <utility>

namespace Orvanta::Processor
{

namespace
{

constexpr int32_t kLinear = static_cast<int32_t>(MappingTools::kLinearMapping);
constexpr int32_t kExponential = static_cast<int32_t>(MappingTools::kExponentialMapping);

dsp::ModuleParam Plain(std::string name)
{
    return dsp::ModuleParam(std::move(name));
}

dsp::ModuleParam Stepped(std::string name, uint32_t count, float first = 0.0f)
{
    return dsp::ModuleParam(std::move(name), count, first, 1.0f);
}

dsp::ModuleParam Linear(std::string name, float min, float max)
{
    return dsp::ModuleParam(std::move(name), kLinear, min, max, 0.0f);
}

// The 123 records of flat ids 13732..13854, in id order.
std::vector<dsp::ModuleParam> MakeProductParameters()
{
    std::vector<dsp::ModuleParam> list;
    list.reserve(kLastProductParameter - kOmbrelPlayMode + 1);
    list.push_back(Stepped("OmbrelPlayMode", 6));
    list.push_back(Stepped("AssignMode", 2));
    list.push_back(Linear("Master Tune", 10.0f / 11.0f, 12.0f / 11.0f));
    list.push_back(Stepped("Noise Mode", 2));
    list.push_back(Plain("NoiseSamplePathTransient"));
    list.push_back(Plain("NoiseSamplePathTexture"));
    for (const char* engine : {"Engine1", "Engine2"})
        for (int slot = 1; slot <= 5; ++slot)
            list.push_back(Plain(std::string(engine) + "SamplePath" + std::to_string(slot)));
    list.push_back(Plain("Engine1SFZFilePath"));
    list.push_back(Plain("Engine2SFZFilePath"));
    list.push_back(Plain("Engine1WTPath"));
    list.push_back(Plain("Engine2WTPath"));
    list.push_back(Plain("ConvolutionIRPath"));
    list.push_back(Stepped("TapeProcessorBypass", 2));
    list.push_back(Plain("NoiseFMAmount"));
    list.push_back(Stepped("VCASelector", 2));
    list.push_back(Stepped("LegatoGlide", 2));
    list.push_back(Plain("VelocityAmount"));
    list.push_back(Plain("VelocityTimeAmount"));
    for (const char* target : {"Engine 1 Pitch", "Engine 2 Pitch", "Filter", "Amplitude"})
        list.push_back(Stepped(std::string("Vibrato_") + target + " On/Off", 2));
    for (const char* amount : {"Vibrato_Amount", "Vibrato_Modwheel Amount", "Vibrato_Aftertouch Amount"})
        list.push_back(Linear(amount, 0.0f, 1.0f / 3.0f));
    list.push_back(Stepped("NoiseColour", 4));
    list.push_back(Stepped("IsNoiseStereo", 2));
    list.push_back(Plain("NoiseEngine_Noise_PlayheadPosition"));
    for (const char* engine : {"Engine1", "Engine2"})
        for (int slot = 1; slot <= 5; ++slot)
            list.push_back(Plain(std::string(engine) + "_Variant_Sampler_Simpler_Slot" + std::to_string(slot) +
                                 "_PlayheadPosition"));
    list.push_back(Linear("ConfTapeProcessorGainStagingOut", -60.0f, 60.0f));
    list.push_back(Stepped("AmpEnvState", 5));
    list.push_back(Plain("AmpEnvFeedbackNextPoint"));
    list.push_back(Stepped("FilterEnvState", 5));
    list.push_back(Plain("FilterEnvFeedbackNextPoint"));
    list.push_back(Plain("Analog"));
    for (const char* name : {"DispersionPitch", "DispersionWTScan", "DispersionSampleStart", "DispersionCutoff",
                             "DispersionResonance", "DispersionTime", "DispersionDrive"})
        list.push_back(Plain(name));
    list.push_back(Plain("Cue_SamplePath"));
    list.push_back(Stepped("Tape_Mode", 6));
    list.push_back(Linear("Tilt EQ", -12.0f, 12.0f));
    for (const char* name : {"Ziru Amount", "Drive", "Speaker", "Fluctuation", "Wear"})
        list.push_back(Plain(name));
    for (const char* range : {"Drive", "NoiseFM", "IRDW", "Tone", "EQAmount", "TapeAmount", "LP", "Wow", "Flutter",
                              "Degrad", "Mecha", "Noise"})
    {
        list.push_back(Plain(std::string(range) + "Min"));
        list.push_back(Plain(std::string(range) + "Max"));
    }
    list.push_back(Stepped("PitchBendRange", 24, 1.0f));
    for (int macro = 1; macro <= 4; ++macro)
        list.push_back(Plain("Macro" + std::to_string(macro)));
    for (int macro = 1; macro <= 4; ++macro)
        list.push_back(Stepped("Macro" + std::to_string(macro) + "_Off/On", 2));
    for (int slot = 1; slot <= 3; ++slot)
        list.push_back(Plain("Modulator" + std::to_string(slot) + "_ModFunction_Data"));
    for (const char* source : {"Modulation Wheel", "Keyboard Tracking", "Velocity", "Release Velocity", "MPE Slide",
                               "Aftertouch"})
        list.push_back(Plain(std::string(source) + "_RemapFunction_Data"));
    list.push_back(Linear("PolyMaxAllowedCPU", 0.0f, 100.0f));
    for (const char* name : {"Feedback_Chunk", "FloatFeedbacks", "DestAssigned", "FXBusProcessingOrder"})
        list.push_back(Plain(name));
    for (const char* pattern : {"Steps", "Ties"})
        for (int slot = 1; slot <= 4; ++slot)
            list.push_back(Plain("FX" + std::to_string(slot) + "_TranceGate_GateSequencer_" + pattern));
    return list;
}

// The spread tables of one cloner, in table order.
template <uint32_t K>
std::array<engine::DispersionEntry, K> MakeSpread(std::string_view cloner)
{
    std::array<engine::DispersionEntry, K> entries;
    uint32_t k = 0;
    for (const SpreadTable& table : SpreadTables())
    {
        if (cloner != table.mCloner || k >= K)
            continue;
        entries[k].mTarget = table.mTarget;
        entries[k].mDisperser =
            std::make_unique<engine::TableDisperser>(std::vector<float>(table.mValues.begin(), table.mValues.end()));
        ++k;
    }
    return entries;
}

} // namespace

DustlineProcessor::DustlineProcessor()
    : DustlineVoiceManager()
    , DustlineSynth(
          MakeProductParameters(), dsp::ChildArguments(),
          dsp::ChildArguments(std::string("Engine1"), std::string(), MakeSpread<3>("Engine1")),
          dsp::ChildArguments(std::string("Engine2"), std::string(), MakeSpread<3>("Engine2")),
          dsp::ChildArguments(std::string("NoiseEngine"), std::string()),
          dsp::ChildArguments(std::string(), std::string("VCA")),
          dsp::ChildArguments(std::string("GlobalVCF"), std::string(), MakeSpread<2>("GlobalVCF")),
          dsp::ChildArguments(std::string("Drive"), std::string(), MakeSpread<1>("Drive")),
          dsp::ChildArguments(std::string("Tape")),
          dsp::ChildArguments(std::string("FilterEnvs"), std::string(), MakeSpread<3>("FilterEnvs")),
          dsp::ChildArguments(std::string("AmpEnvs"), std::string(), MakeSpread<3>("AmpEnvs")),
          dsp::ChildArguments(std::string("Glider")), dsp::ChildArguments(std::string("Vibrato")),
          dsp::ChildArguments(),
          dsp::ChildArguments(std::string(), std::string("VoiceKiller")),
          dsp::ChildArguments(static_cast<const std::vector<uint32_t>*>(&mActiveVoices), uint32_t{10}, uint32_t{77},
                              static_cast<engine::ModulatorSlotListener*>(this),
                              std::array<std::string, 3>{"Modulator1", "Modulator2", "Modulator3"}),
          dsp::ChildArguments(), dsp::ChildArguments(uint8_t{0}),
          dsp::ChildArguments(static_cast<engine::SampleManagerInterface*>(this)))
    , mSfzMaster("Ref")
{
    for (uint32_t k = 0; k < kCopies; ++k)
        mCopyValuePointers[k] = mCopyValues[k].Value();

    for (uint32_t slot = 1; slot <= 3; ++slot)
        for (uint32_t value = 1; value <= 8; ++value)
            AddOwnParameter(Plain("Modulator" + std::to_string(slot) + "_VoiceModulator_Feedback" +
                                  std::to_string(value)));

    for (uint32_t engine = 0; engine < 2; ++engine)
        for (uint32_t v = 0; v < kVoices; ++v)
            GetEngine(engine).GetCopy(v).GetVariant().GetSFZPlayer().Attach(&mSfzMaster, engine,
                                                                            static_cast<int32_t>(v));
    InstallOscillatorTables();
    GetModulatorSlots().SetMatrix(&GetModulations());
    ConfigureEnvelopes();
    ConfigureVibrato();
    mVibratoDepth = mVibratoDepthBuffer.Value();
    mVibratoRateModulation = GetModulations().GetDestinationBuffer(31).mData;
    SetParameterMapped(kTapeProcessorBypass, 0.0f);
    ConfigureGlider();
    LinkParameter(OwnId(kMTS_Retuning_Mode), ChildId(kGliderChild) + DustlineGlider::kContinuousTuning);
    SetParameterMapped(ChildId(kEffectsChild) + DustlineEffects::kChildParameterCount + 2, -5.0f);

    for (const uint32_t source : {6u, 7u, 8u, 9u, 0u})
        mControlSources.Set(source);

    const uint32_t filterEnvs = ChildId(kFilterEnvsChild);
    const uint32_t ampEnvs = ChildId(kAmpEnvsChild);
    LinkParameter(kVelocityAmount, filterEnvs + DustlineEnv::kVelocityAmount, ampEnvs + DustlineEnv::kVelocityAmount);
    LinkParameter(kVelocityTimeAmount, filterEnvs + DustlineEnv::kVelocityTimeAmount,
                  ampEnvs + DustlineEnv::kVelocityTimeAmount);
    SetParameterMapped(kVelocityTimeAmount, 1.0f);

    GetModulatorSlots().SetMatrix(&GetModulations());
    SetModulatorTypeChoices({0, 1, 2, 3, 4});

    const uint32_t engine1 = ChildId(kEngine1Child);
    const uint32_t engine2 = ChildId(kEngine2Child);
    const uint32_t filter = ChildId(kGlobalVCFChild);
    LinkParameter(kDispersionPitch, engine1 + 224, engine2 + 224);
    LinkParameter(kDispersionSampleStart, engine1 + 225, engine2 + 225);
    LinkParameter(kDispersionWTScan, engine1 + 226, engine2 + 226);
    LinkParameter(kDispersionCutoff, filter + 42);
    LinkParameter(kDispersionResonance, filter + 44);
    LinkParameter(kDispersionTime, ampEnvs + 17, filterEnvs + 17);
    LinkParameter(kDispersionDrive, ChildId(kDriveChild) + 29);

    mNoteStarts.reserve(kVoices);
    SetParameterMapped(kConfTapeProcessorGainStagingOut, 0.0f);
    BuildImpulseResponsePaths();
    for (uint32_t id = kDispersionPitch; id <= kDispersionDrive; ++id)
        SetParameterMapped(id, 1.0f);
    SetResetSourceChoices();

    // Settings the modules leave to their owner: the engines' "Vibrato" and
    // "Fine" at their centres, the noise's stereo width at its middle and the
    // tape's impulse responses played unstretched.
    for (const uint32_t engine : {engine1, engine2})
    {
        SetParameterMapped(engine + 193, 0.0f);
        SetParameterMapped(engine + 191, 0.0f);
    }
    SetParameterMapped(ChildId(kNoiseEngineChild) + DustlineNoise::kEnhancerId + dsp::StereoEnhancer::kMidSideMix,
                       0.5f);
    SetParameterMapped(ChildId(kTapeChild) + TapeProcessor::kChildOffsets[6] + dsp::ConvolutionReverb::kStretch,
                       1.0f);
}

DustlineProcessor::~DustlineProcessor() = default;

void DustlineProcessor::ConfigureEnvelopes()
{
    struct Shape
    {
        float mControlRate;
        float mAttackCurve;
        float mDecayCurve;
        float mReleaseCurve;
    };
    const std::pair<EnvelopeCloner*, Shape> envelopes[] = {
        {&GetAmpEnvs(), {0.0f, 1.4f, -3.0f, -1.76f}},
        {&GetFilterEnvs(), {1.0f, -2.5f, -4.0f, 1.9f}},
    };
    for (const auto& [envelope, shape] : envelopes)
    {
        envelope->SetParameter(dsp::ADSR::kControlRate, shape.mControlRate);
        envelope->SetParameterMapped(dsp::ADSR::kAttackCurve, shape.mAttackCurve);
        envelope->SetParameterMapped(dsp::ADSR::kDecayCurve, shape.mDecayCurve);
        envelope->SetParameterMapped(dsp::ADSR::kReleaseCurve, shape.mReleaseCurve);
        envelope->ConfigureParameter(dsp::ADSR::kAttack, kExponential, 0.002f, 10.0f, 8.0f);
        envelope->ConfigureParameter(dsp::ADSR::kDecay, kExponential, 0.005f, 17.0f, 5.0f);
        envelope->ConfigureParameter(dsp::ADSR::kRelease, kExponential, 0.005f, 17.0f, 6.0f);
        envelope->SetParameter(dsp::ADSR::kHardRetrig, 1.0f);
    }
}

void DustlineProcessor::ConfigureVibrato()
{
    dsp::LFO& vibrato = GetVibrato();
    const uint32_t base = ChildId(kVibratoChild);
    SetParameter(base + dsp::IGenerator::kMidiSync, 0.0f);
    SetParameter(base + dsp::IGenerator::kControlRate, 0.0f);
    vibrato.ConfigureParameter(dsp::IGenerator::kRateUnSynced, kExponential, 0.01f, 20.0f, 3.0f);
    SetParameter(base + dsp::LFO::kStereo, 0.0f);
    vibrato.ConfigureParameter(dsp::LFO::kFade, kExponential, 0.0f, 10.0f, 3.0f);
    SetParameterMapped(base + dsp::IGenerator::kMode, 1.0f);
    SetParameter(base + dsp::LFO::kUnipolar, 0.0f);
}

void DustlineProcessor::ConfigureGlider()
{
    const uint32_t base = ChildId(kGliderChild);
    SetParameterMapped(base + DustlineGlider::kOn, 1.0f);
    SetParameterMapped(base + DustlineGlider::kSpeed, 0.0f);
    GetGlider().ConfigureParameter(DustlineGlider::kTime, kExponential, 0.0f, 10.0f, 5.0f);
}

void DustlineProcessor::InstallOscillatorTables()
{
    const auto& phaseTables = ContinuousPhaseShapeTables();
    const auto& waveforms = WaveformTables();
    for (uint32_t engine = 0; engine < 2; ++engine)
    {
        const std::vector<dsp::WavetableFrame>& frames = mWavetableLoaders[engine].GetActiveFrames();
        for (uint32_t v = 0; v < kVoices; ++v)
        {
            dsp::WTOsc& oscillator = GetEngine(engine).GetCopy(v).GetVariant().GetWavetableOscillator();
            oscillator.SetWavetable(frames.data(), static_cast<uint32_t>(frames.size()));
            for (uint32_t k = 0; k < phaseTables.size(); ++k)
                oscillator.SetPhaseTransformCurve(k, phaseTables[k].data());
            // The guard sample after each waveform repeats its first sample.
            for (uint32_t k = 0; k < waveforms.size(); ++k)
                oscillator.SetFoldCurve(k, waveforms[k].data(), waveforms[k][0]);
        }
    }
}

void DustlineProcessor::BuildImpulseResponsePaths()
{
    // A missing folder leaves the folder text empty: every path then starts with "/".
    std::string folder;
    if (!Resources::GetInstance()->FindFullPath(kImpulseResponseFolder, folder, true))
        folder.clear();
    for (uint32_t mode = 0; mode < kTapeModeCount; ++mode)
        mImpulseResponsePaths[mode] = folder + "/" + kImpulseResponseFiles[mode];
}

} // namespace Orvanta::Processor
