#pragma once
// The product's processor: the synth container holding the whole module tree
// of 16 voices, and at the same time its voice manager, the target of the
// CPU-usage limiter, the listener of the modulator slots, the aftertouch and
// MPE manager and the sample manager seen by the cue sampler.
//
// Sources: DustlineProcessor.cpp (construction), DustlineProcessorOperations.cpp
// (rate, reset, update, data parameters, tape, lo-fi, vibrato),
// DustlineProcessorHooks.cpp (voice, controller and listener hooks),
// DustlineProcessorBlockLoop.cpp (pending loads and the block loop).

#include "dsp/AlignedAllocator.h"
#include "dsp/LFO.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/SampleData.h"
#include "dsp/Smoother.h"
#include "engine/CpuUsageLimiter.h"
#include "engine/Glider.h"
#include "engine/IAftertouchAndMPEManager.h"
#include "engine/IVoiceManager.h"
#include "engine/MidiRemapCurves.h"
#include "engine/ModuleCloner.h"
#include "engine/ModulatorSlotsManager.h"
#include "engine/NoteInfo.h"
#include "engine/SampleCue.h"
#include "engine/SampleManager.h"
#include "engine/VoiceKiller.h"
#include "modulation/ModulationsManager.h"
#include "processorsdk/SynthProcessor.h"
#include "processorsdk/wavetable/WavetableLoader.h"
#include "product/DriveVariant.h"
#include "product/DustlineEnv.h"
#include "product/DustlineNoise.h"
#include "product/DustlineOsc.h"
#include "product/DustlineVCA.h"
#include "product/EngineVariantVCF.h"
#include "product/FX9Container.h"
#include "product/SFZMaster.h"
#include "product/TapeProcessor.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::Processor
{

using EngineCloner = engine::ModuleCloner<DustlineOsc, 16, 0, 3>;
using NoiseCloner = engine::ModuleCloner<DustlineNoise, 16, 1, 0>;
using VCACloner = engine::ModuleCloner<DustlineVCA, 17, 0, 0>;
using FilterCloner = engine::ModuleCloner<EngineVariantVCF, 17, 0, 2>;
using DriveCloner = engine::ModuleCloner<DriveVariant, 17, 0, 1>;
using EnvelopeCloner = engine::ModuleCloner<DustlineEnv, 16, 0, 3>;
using DustlineGlider = engine::Glider<16, dsp::SmootherSRL>;
using VoiceKillerCloner = engine::ModuleCloner<engine::VoiceKiller, 17, 0, 0>;
using DustlineModulatorSlots = engine::ModulatorSlotsManager<3, 16, ProductModulations>;
using DustlineRemapCurves = engine::MidiRemapCurves<6, 1>;
using DustlineEffects = FX9Container<1, 1>;

using DustlineSynth =
    SynthProcessor<64, 10, 1, ModulationsManager, EngineCloner, EngineCloner, NoiseCloner, VCACloner, FilterCloner,
                   DriveCloner, TapeProcessor, EnvelopeCloner, EnvelopeCloner, DustlineGlider, dsp::LFO,
                   dsp::NoiseGenerator, VoiceKillerCloner, DustlineModulatorSlots, DustlineRemapCurves,
                   DustlineEffects, engine::SampleCue>;

using DustlineVoiceManager = engine::IVoiceManager<16, engine::VoiceInfoT<engine::NoteInfo>, 1>;

// The product's own parameters by flat id.
enum DustlineParameter : uint32_t
{
    kOmbrelPlayMode = 13732,
    kAssignMode = 13733,
    kMasterTune = 13734,
    kNoiseMode = 13735,
    kNoiseSamplePathTransient = 13736,
    kNoiseSamplePathTexture = 13737,
    kEngine1SamplePath1 = 13738,
    kEngine1SFZFilePath = 13748,
    kEngine2SFZFilePath = 13749,
    kEngine1WTPath = 13750,
    kEngine2WTPath = 13751,
    kConvolutionIRPath = 13752,
    kTapeProcessorBypass = 13753,
    kNoiseFMAmount = 13754,
    kVCASelector = 13755,
    kLegatoGlide = 13756,
    kVelocityAmount = 13757,
    kVelocityTimeAmount = 13758,
    kVibratoEngine1Pitch = 13759,
    kVibratoEngine2Pitch = 13760,
    kVibratoFilter = 13761,
    kVibratoAmplitude = 13762,
    kVibratoAmount = 13763,
    kVibratoModwheelAmount = 13764,
    kVibratoAftertouchAmount = 13765,
    kNoiseColour = 13766,
    kIsNoiseStereo = 13767,
    kNoisePlayheadPosition = 13768,
    kEngine1Slot1PlayheadPosition = 13769,
    kEngine2Slot1PlayheadPosition = 13774,
    kConfTapeProcessorGainStagingOut = 13779,
    kAmpEnvState = 13780,
    kAmpEnvFeedbackNextPoint = 13781,
    kFilterEnvState = 13782,
    kFilterEnvFeedbackNextPoint = 13783,
    kAnalog = 13784,
    kDispersionPitch = 13785,
    kDispersionWTScan = 13786,
    kDispersionSampleStart = 13787,
    kDispersionCutoff = 13788,
    kDispersionResonance = 13789,
    kDispersionTime = 13790,
    kDispersionDrive = 13791,
    kCueSamplePath = 13792,
    kTapeMode = 13793,
    kTiltEQ = 13794,
    kZiruAmount = 13795,
    kLoFiDrive = 13796,
    kSpeaker = 13797,
    kFluctuation = 13798,
    kWear = 13799,
    kDriveMin = 13800,
    kDriveMax = 13801,
    kNoiseFMMin = 13802,
    kNoiseFMMax = 13803,
    kNoiseMax = 13823,
    kPitchBendRange = 13824,
    kMacro1 = 13825,
    kMacro1Switch = 13829,
    kModulator1FunctionData = 13833,
    kModulationWheelRemapData = 13836,
    kPolyMaxAllowedCPU = 13842,
    kFeedbackChunk = 13843,
    kFloatFeedbacks = 13844,
    kDestAssigned = 13845,
    kFXBusProcessingOrder = 13846,
    kFX1TranceGateSteps = 13847,
    kFX1TranceGateTies = 13851,
    kLastProductParameter = 13854,
    kModulator1Feedback1 = 13855,
    kLastFeedbackParameter = 13878,
};

// One value read by a module input: {0, 0, 0, marker, value}. The input
// pointer is Value(); the marker before it says whether the input is live.
struct OneValueBuffer
{
    static constexpr float kLive = 1.23456f;
    float mWords[5] = {0.0f, 0.0f, 0.0f, kLive, 0.0f};

    float* Value() { return &mWords[4]; }
    // Reads and writes the value, the marker stays.
    operator float() const { return mWords[4]; }
    OneValueBuffer& operator=(float value)
    {
        mWords[4] = value;
        return *this;
    }
    void SetLive(bool live) { mWords[3] = live ? kLive : 0.0f; }
    bool IsLive() const { return mWords[3] == kLive; }
};

// A voice start as the note-start hook logs it for the block loop.
struct NoteStartEntry
{
    uint32_t mVoice = 0;
    uint8_t mNote = 0;
    uint8_t mVelocity = 0;
    uint8_t mLegato = 0;
};

// The module tree is the last base: a polymorphic base placed behind its
// megabytes would sit further from the object's start than the run-time type
// checks of the sanitizers accept.
class DustlineProcessor : public DustlineVoiceManager,
                          public engine::ModulatorSlotListener,
                          public engine::IAftertouchAndMPEManager,
                          public engine::SampleManagerInterface,
                          public DustlineSynth
{
public:
    using ProcessContext = dsp::ProcessContext;
    using Synth = DustlineSynth;
    using VoiceManager = DustlineVoiceManager;
    using SourceSet = ProductModulations::SourceSet;

    static constexpr uint32_t kVoices = 16;
    // The 17-copy modules: one copy per voice and one shared copy.
    static constexpr uint32_t kCopies = 17;
    static constexpr uint32_t kSharedCopy = 16;
    static constexpr uint32_t kControlBlockLength = 44;
    static constexpr uint32_t kMaxDataPathBytes = 256;

    // Children in tree order.
    enum Child : uint32_t
    {
        kModulationsChild = 0,
        kEngine1Child,
        kEngine2Child,
        kNoiseEngineChild,
        kVCAChild,
        kGlobalVCFChild,
        kDriveChild,
        kTapeChild,
        kFilterEnvsChild,
        kAmpEnvsChild,
        kGliderChild,
        kVibratoChild,
        kNoiseGeneratorChild,
        kVoiceKillerChild,
        kModulatorSlotsChild,
        kRemapCurvesChild,
        kEffectsChild,
        kCueChild,
        kChildTotal,
    };
    static constexpr uint32_t ChildId(Child child) { return kChildOffsets[child]; }

    DustlineProcessor();
    ~DustlineProcessor() override;
    DustlineProcessor(const DustlineProcessor&) = delete;
    DustlineProcessor& operator=(const DustlineProcessor&) = delete;

    // Names both bases declare; the module protocol's are meant.
    using Synth::Prepare;
    using Synth::Reset;

    // --- Children ---

    ModulationsManager& GetModulations() { return GetChild<kModulationsChild>(); }
    EngineCloner& GetEngine(uint32_t engine) { return engine == 0 ? GetChild<kEngine1Child>() : GetChild<kEngine2Child>(); }
    NoiseCloner& GetNoiseEngine() { return GetChild<kNoiseEngineChild>(); }
    VCACloner& GetVCA() { return GetChild<kVCAChild>(); }
    FilterCloner& GetFilter() { return GetChild<kGlobalVCFChild>(); }
    DriveCloner& GetDrive() { return GetChild<kDriveChild>(); }
    TapeProcessor& GetTape() { return GetChild<kTapeChild>(); }
    EnvelopeCloner& GetFilterEnvs() { return GetChild<kFilterEnvsChild>(); }
    EnvelopeCloner& GetAmpEnvs() { return GetChild<kAmpEnvsChild>(); }
    DustlineGlider& GetGlider() { return GetChild<kGliderChild>(); }
    dsp::LFO& GetVibrato() { return GetChild<kVibratoChild>(); }
    dsp::NoiseGenerator& GetNoiseGenerator() { return GetChild<kNoiseGeneratorChild>(); }
    VoiceKillerCloner& GetVoiceKillers() { return GetChild<kVoiceKillerChild>(); }
    DustlineModulatorSlots& GetModulatorSlots() { return GetChild<kModulatorSlotsChild>(); }
    DustlineRemapCurves& GetRemapCurves() { return GetChild<kRemapCurvesChild>(); }
    DustlineEffects& GetEffects() { return GetChild<kEffectsChild>(); }
    engine::SampleCue& GetCue() { return GetChild<kCueChild>(); }

    SFZMaster& GetSfzMaster() { return mSfzMaster; }
    dsp::WavetableLoader& GetWavetableLoader(uint32_t engine) { return mWavetableLoaders[engine]; }
    const std::string& GetImpulseResponsePath(uint32_t mode) const { return mImpulseResponsePaths[mode]; }

    // --- Synth container hooks ---

    void OnSampleRateChanged(float sampleRate, uint32_t maxBlock) override;
    void OnResetState(bool hard) override;
    bool OnProcess(ProcessContext& context) override;
    bool OnUpdateParameters(ProcessContext& context) override;
    void OnPresetLoading(bool loading) override;
    void OnTerminate() override;
    // Data parameters; the bytes are copied, never kept.
    bool SetParamData(uint32_t id, const void* data, uint32_t& size) override;

    // --- Adapter operations ---

    // Installs finished background loads; also run at the start of every block.
    void ApplyPendingLoads();
    // Whether a wavetable, SFZ or sample load is requested or running.
    bool IsLoading();

    // --- Operations shared by the hooks and the block loop ---

    // Applies "Tape_Mode" and "TapeProcessorBypass": the mode's 29 values,
    // its impulse response and the analog spread.
    void ApplyTapeMode();
    // The bypass and mode the parameters ask for, and whether they differ
    // from those in force.
    bool RequestedTapeBypass();
    int32_t RequestedTapeMode();
    bool TapeSettingsDiffer();
    // The lo-fi controls, tilt and analog spread, re-applied when their inputs move.
    void UpdateLoFi();
    void ApplyAnalogSpread();
    // Writes clamp(pressure x aftertouch amount + base depth, 0, 1) into the depth buffer.
    void UpdateVibratoDepth();
    // The per-voice offsets of a range control for the listed voices, into targets.
    void ApplyVoiceRange(uint32_t lowId, uint32_t highId, uint32_t referenceId, const uint32_t* voices,
                         uint32_t voiceCount, std::array<OneValueBuffer, kCopies>& targets);

    // The value of a destination's parameter that modulation adds to.
    float GetDestinationBaseValue(uint32_t destination);

    // --- Voice manager hooks ---

    void OnStartVoice(uint32_t voice, engine::NoteInfo note, bool legato) override;
    bool IsVoiceFinished(uint32_t voice) override;
    void OnReleaseVoice(uint32_t voice) override;
    tuning::MtsEspClient* GetTuningClient() override;
    void OnFadeOutVoice(uint32_t voice) override;
    void OnVoiceEnded(uint32_t voice) override;
    // Voices the limiter is fading out.
    uint32_t GetStoppingVoiceCount() override;

    // --- Modulator slot listeners ---

    void OnStepValuesChanged(uint32_t slotIndex) override;
    void OnRandomValuesChanged(uint32_t slotIndex) override;
    void OnValuesRandomized(uint32_t slotIndex) override;

    // --- Aftertouch and MPE manager ---

    void OnPressurePending(bool pending) override;
    void FindNoteVoices(uint8_t note, uint8_t channel, engine::VoiceIndexList& out) override;
    void SetVoicePressure(uint32_t voice, float value) override;
    void SetChannelPressure(float value) override;
    void SetVoiceSlide(uint32_t voice, float value) override;

    // --- Cue sampler ---

    engine::SampleDataManager& GetSampleManager() override { return mSampleManager; }
    void SetCuePath(std::string_view path) override;
    bool IsCueLoading() override;

    // --- State for the block loop and for tests ---

    float GetVibratoAmount() const { return mVibratoAmount; }
    float GetVibratoDepth() const { return mVibratoDepthBuffer.mWords[4]; }
    float GetCpuLoadScale() const { return mCpuLoadScale; }
    bool IsTapeBypassed() const { return mTapeBypass; }
    int32_t GetTapeMode() const { return mTapeMode; }
    bool IsTapeChangePending() const { return mTapeChange; }
    const dsp::SmootherSRL& GetTapeGain() const { return mTapeGain; }
    bool IsNoiseMono() const { return mNoiseMono; }
    bool IsLegatoGlide() const { return mLegatoGlide; }

protected:
    // --- Construction state ---

    SFZMaster mSfzMaster;
    std::array<dsp::WavetableLoader, 2> mWavetableLoaders;
    engine::SampleDataManager mSampleManager;
    // Full path of each tape mode's impulse response.
    std::array<std::string, 6> mImpulseResponsePaths;

    // Tape: the mode applied last, the bypass, and the gain that fades a change.
    int32_t mTapeMode = 0;
    bool mTapeBypass = false;
    dsp::SmootherSRL mTapeGain{0.04f};
    bool mTapeChange = false;

    // Lo-fi: the master amount L and analog amount applied last (L starts at
    // -1 so that the first update applies everything), the applied amounts of
    // "Drive", "Speaker", "Fluctuation" and "Wear".
    float mLastZiruAmount = -1.0f;
    float mLastAnalog = 0.0f;
    std::array<float, 4> mLastLoFiAmounts{-1.0f, -1.0f, -1.0f, -1.0f};
    bool mLastTapeBypass = false;

    // Vibrato: the filter's vibrato input (live while "Vibrato_Filter On/Off"
    // is on), the depth the LFO reads as its amplitude input, the amount the
    // update computes, the pressure and base depth the depth is made of, and
    // the global modulation buffer of destination 31 (vibrato rate).
    OneValueBuffer mVibratoFilterBuffer;
    OneValueBuffer mVibratoDepthBuffer;
    float* mVibratoDepth = nullptr;
    float* mVibratoRateModulation = nullptr;
    float mVibratoAmount = 0.0f;
    float mPressure = 0.0f;
    float mBaseDepth = 0.0f;

    // Per-copy range offsets of the 17-copy modules: "NoiseFMAmount" of the
    // filter copies and "Drive" of the drive copies.
    std::array<OneValueBuffer, kCopies> mNoiseFMOffsets;
    std::array<OneValueBuffer, kCopies> mDriveOffsets;

    // Note-start modulation: the control block and the sources updated with it.
    uint32_t mControlBlock = kControlBlockLength;
    SourceSet mControlSources;

    std::vector<NoteStartEntry> mNoteStarts;
    // Measured nanoseconds times this is the fraction of one block.
    float mCpuLoadScale = 0.0f;

    // The filter-envelope values, one per copy (live one-value buffers, so
    // that the filter copies can read them as inputs), and pointers to them.
    std::array<OneValueBuffer, kCopies> mCopyValues{};
    std::array<float*, kCopies> mCopyValuePointers{};

    // The shared noise restarts at the next note start while one is set.
    std::array<uint8_t, 2> mNoiseRestartRequests{1, 1};

    // --- Update state ---

    float mSampleRate = 0.0f;
    bool mNoiseMono = true;
    bool mLegatoGlide = false;
    // Source 0 as written last.
    float mLastWheel = 0.0f;
    // The cue path requested last.
    std::array<char, kMaxDataPathBytes> mCuePath{};
    uint32_t mCuePathLength = 0;
    bool mMpeOn = false;
    std::array<float, 16> mChannelBend{};
    std::array<float, 16> mChannelPressure{};
    std::array<float, 16> mChannelBrightness{};

    // --- Block buffers and channel tables (rate hook) ---
    //
    // Every block buffer holds mBufferLength floats. Per-copy tables list copy
    // k's channels at k x (channels per copy); the 17th slice of a table is the
    // shared copy. Modulation inputs point at the matrix's destination buffers
    // (their first value), absent inputs are null.
    dsp::AlignedVector<float> mBlockPool;
    uint32_t mBufferLength = 0;
    uint32_t mMaxBlock = 0;
    // Multiplies the main outputs: the tape-change fade, one value per frame.
    dsp::AlignedVector<float> mTapeGainRamp;

    std::array<std::array<float*, 16 * DustlineOsc::kInputCount>, 2> mEngineInputs{};
    std::array<std::array<float*, 32>, 2> mEngineOutputs{};
    std::array<float*, kCopies * DustlineNoise::kInputCount> mNoiseInputs{};
    // Slices 0..15 per voice, 16 the shared noise.
    std::array<float*, kCopies * 2> mNoiseOutputs{};
    // The pair each filter copy reads: the voice's own or the shared pair.
    std::array<float*, kCopies * 2> mNoiseSources{};
    std::array<float*, kCopies * EngineVariantVCF::kInputCount> mFilterInputs{};
    std::array<float*, kCopies * 2> mFilterOutputs{};
    // Amplitude envelope output per copy; 16 is filled by the block loop.
    std::array<float*, kCopies> mAmpBuffers{};
    std::array<float*, 16 * dsp::ADSR::kInputCount> mFilterEnvInputs{};
    std::array<float*, 16 * dsp::ADSR::kInputCount> mAmpEnvInputs{};
    std::array<float*, kCopies * DustlineVCA::kInputCount> mVCAInputs{};
    // The amplifier's output per copy (also written by the gain-only amplifier).
    std::array<float*, kCopies * 2> mVoiceOutputs{};
    std::array<float*, kCopies * 2> mKillerOutputs{};
    std::array<float*, kCopies * 3> mDriveInputs{};
    std::array<float*, kCopies * 2> mDriveOutputs{};
    std::array<float*, 1> mGliderInputs{};
    std::array<float*, 3> mVibratoInputs{};
    std::array<float*, 2> mVibratoOutputs{};
    std::array<float*, 1> mNoiseGeneratorOutputs{};
    std::array<float*, 2> mTapeBuses{};
    std::array<float*, 3> mTapeInputs{};
    std::array<float*, 2> mTapeOutputs{};
    std::array<float*, 2> mVoiceMix{};
    // The voice mix, then the global buffers of destinations 41..76.
    std::array<float*, 38> mEffectInputs{};

    // Voice, controller and listener hooks

    // The leading voice for pressure and slide: among the 16 records (voices,
    // or channels in MPE mode) one holding a note wins, then the larger
    // pressure, then the earlier record. A voice holds its note from its start
    // until the voice manager frees it.
    uint32_t LeadingVoice() const;
    // Writes a per-voice source value and marks the source changed.
    void SetVoiceSourceValue(uint32_t voice, uint32_t source, float value);
    // Copies the leading voice's value of a source into its voice-independent
    // buffer and marks the source changed; answers the value.
    float ShareLeadingVoiceSource(uint32_t source);
    // A voice start that is not legato: fresh modules for the voice, and the
    // filter's reference mark moved to it from the previous reference voice.
    void ResetVoiceModules(uint32_t voice, int32_t previousReferenceVoice);
    // The next enabled sampler slot of an engine, stored as its round-robin counter.
    void AdvanceRoundRobin(uint32_t engine, uint32_t voice);
    uint32_t HeldKeyCount() const;
    // Pushes the normalized values of count ids from first onto the output list.
    void ReportParameters(uint32_t first, uint32_t count);
    float ModulatorDestinationBaseValue(uint32_t destination);

    // Set by a voice start, cleared by the block loop at the end of the block.
    bool mNoteStarted = false;
    // The sampler slot each engine's round robin chose last; kept across resets.
    std::array<uint32_t, 2> mLastSamplerSlot{};

    // Block loop

    // Editor display data: 138 tracks of 8 snapshots, 39 floats, one byte per destination.
    static constexpr uint32_t kDisplayTracks = 138;
    static constexpr uint32_t kDisplaySnapshots = 8;
    static constexpr uint32_t kDisplayRecordBytes = kDisplayTracks * kDisplaySnapshots;
    static constexpr uint32_t kFloatRecordValues = 39;
    static constexpr uint32_t kDestinationCount = 134;
    static constexpr uint32_t kFeedbackCycle = 32;
    static constexpr uint32_t kFeedbackBuffers = 3;
    static constexpr uint32_t kSampleSlots = 13;

    // Runs one child by the block protocol on the given channels.
    static bool RunModule(dsp::Module& module, const ProcessContext& context, float** inputs, uint32_t inputCount,
                          float** outputs, uint32_t outputCount);
    // Hands each newly installed sample to the modules of its slot.
    void InstallReadySlots();
    void ApplyContinuousTuning();
    void RunEnvelopes(ProcessContext& context, uint32_t frames);
    void StartLoggedNotes();
    void UpdateVoicePitches();
    void ApplyAmplitudeVibrato(uint32_t frames);
    void ApplyPitchVibrato();
    void RunAmplifier(ProcessContext& context, uint32_t frames);
    void RunTapePath(ProcessContext& context, uint32_t frames);
    // Counts the held keys of the block's MIDI; true on the block's first note.
    bool CountHeldKeys(const EngineEventList& midi);
    void RestartEffects(bool firstNote);
    void UpdateEditorFeedback();
    void UpdatePlayheads(uint32_t voice, bool sounding);
    void UpdateEnvelopeFeedback(uint32_t voice, bool sounding);
    void TakeDisplaySnapshot(uint32_t snapshot);
    void FillFloatRecord(std::array<float, kFloatRecordValues>& record);
    void SendFeedbackPackets();
    void ShedVoicesOverBudget();
    bool IsVoiceSounding(uint32_t voice) const;

    // The sounding voices followed by the shared copy 16.
    std::array<uint32_t, kCopies> mWorkingVoices{};
    uint32_t mWorkingVoiceCount = 0;
    std::array<uint32_t, kSampleSlots> mReadySlots{};
    uint32_t mReadySlotCount = 0;
    // Keys down as the block's MIDI tells them; never below 0.
    int32_t mHeldKeys = 0;
    bool mFirstNote = false;
    uint8_t mNoiseStereo = 0;
    uint8_t mNoiseStereoChanged = 0;
    bool mVoicesShed = false;
    // Editor feedback: block counter 0..31, the record being written, the records.
    uint32_t mFeedbackCounter = 0;
    uint32_t mFeedbackIndex = 0;
    std::array<std::array<uint8_t, kDisplayRecordBytes>, kFeedbackBuffers> mDisplayRecords{};
    std::array<std::array<float, kFloatRecordValues>, kFeedbackBuffers> mFloatRecords{};
    std::array<uint8_t, kDestinationCount> mDestAssigned{};

private:
    void ConfigureEnvelopes();
    void ConfigureVibrato();
    void ConfigureGlider();
    void InstallOscillatorTables();
    void BuildImpulseResponsePaths();
    void WireBlockBuffers();
    void WireNoiseSources();
    void CollectModulationBuffers();
    // A voice's buffer of a destination; the shared one for a voice-independent
    // destination and for voice 16.
    float* ModulationBufferOf(uint32_t voice, uint32_t destination);
    void RenderTapeGain(uint32_t frames);
    void LoadImpulseResponse(std::string_view path);
    void ApplyNoiseMode();
    void UpdateMpe();
    void ApplySustain();
    bool SetTranceGatePattern(uint32_t slot, bool ties, std::span<const uint8_t> pattern);
    void SetCueSamplePath(std::string_view path);
    bool LoFiRangeChanged(uint32_t control) const;
    float ClampedControl(uint32_t id, uint32_t destination);
    float GlobalModulation(uint32_t destination);
    void SetSourceValue(uint32_t source, float value);
};

} // namespace Orvanta::Processor
