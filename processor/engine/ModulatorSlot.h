#pragma once
// One freely assignable modulator: a step sequencer, a drawn-function
// generator, a random-and-hold, a delay envelope and a voice modulator, of
// which "Type" runs one. It drives one source of the modulation matrix and
// owns 19 destinations (the modulatable parameters of its generators). The
// generator runs once per sounding voice (poly) or as one shared instance
// (mono), as its reset source decides; a reset source 5 or 6 follows the
// gate of one of the other slots.

#include "dsp/DADSR.h"
#include "dsp/IGenerator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/RandomAndHold.h"
#include "engine/ModFunction.h"
#include "engine/ModuleCloner.h"
#include "engine/ModulatorSlotEventPipe.h"
#include "engine/Sequencer.h"
#include "engine/VoiceModulator.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Orvanta::engine
{

template <uint32_t S, uint32_t V, typename Matrix>
using ModulatorSlotBase =
    dsp::ModuleContainer<Sequencer, ModuleCloner<ModFunction<72, 1>, V, 1, 0>, ModuleCloner<dsp::RandomAndHold, V, 1, 0>,
                         ModuleCloner<dsp::DADSR, V, 1, 0>, VoiceModulator8<V>>;

template <uint32_t S, uint32_t V, typename Matrix>
class ModulatorSlot : public ModulatorSlotBase<S, V, Matrix>, public ModulatorSlotEventPipe<S, V, Matrix>
{
    using Container = ModulatorSlotBase<S, V, Matrix>;
    using Pipe = ModulatorSlotEventPipe<S, V, Matrix>;

public:
    using ProcessContext = dsp::ProcessContext;
    using FunctionCloner = ModuleCloner<ModFunction<72, 1>, V, 1, 0>;
    using RandomCloner = ModuleCloner<dsp::RandomAndHold, V, 1, 0>;
    using EnvelopeCloner = ModuleCloner<dsp::DADSR, V, 1, 0>;
    using Modulator = VoiceModulator8<V>;
    using typename Pipe::Registry;

    enum Type : uint32_t
    {
        kSequencerType = 0,
        kFunctionType = 1,
        kRandomType = 2,
        kEnvelopeType = 3,
        kVoiceModulatorType = 4,
        kTypeCount = 5,
    };

    // Own parameters, by own index.
    enum Own : uint32_t
    {
        kOffOn = 0,
        kType,
        kPlayMode,
        kFunctionFeedbackNextPoint,
        kFunctionFeedbackPosition,
        kEnvelopeFeedbackNextPoint,
        kEnvelopeFeedbackPosition,
        kRandomRateType,
        kFunctionResetSource,
        kRandomResetSource,
        kSequencerResetSource,
        kEnvelopeResetSource,
        kOwnCount
    };

    static constexpr uint32_t kParameterCount = Container::kChildParameterCount + kOwnCount;
    static constexpr uint32_t kDestinationCount = 19;
    static constexpr uint32_t kSlices = V + 1;
    // Where each generator's inputs start in the slot's input list.
    static constexpr uint32_t kSequencerInputs = 0;
    static constexpr uint32_t kFunctionInputs = 2;
    static constexpr uint32_t kRandomInputs = kFunctionInputs + 2 * kSlices;
    static constexpr uint32_t kEnvelopeInputs = kRandomInputs + 5 * kSlices;
    static constexpr uint32_t kModulatorInputs = kEnvelopeInputs + 12 * kSlices;
    static constexpr uint32_t kInputCount = kModulatorInputs + 1;
    static constexpr uint32_t kOutputCount = kSlices;

    static constexpr uint32_t OwnId(uint32_t own) { return Container::kChildParameterCount + own; }

    explicit ModulatorSlot(std::string name)
        : Container(std::move(name), kInputCount, kOutputCount,
                    {"Off/On", "Type", "ModFunction_PlayMode", "ModFunction_Master_FeedbackNextPoint",
                     "ModFunction_Master_FeedbackPositionInSegment", "DADSR_Master_FeedbackNextPoint",
                     "DADSR_Master_FeedbackPositionInSegment", "RandomAndHold_RateType", "ModFunction_ResetSource",
                     "RandomAndHold_ResetSource", "Sequencer_ResetSource", "DADSR_ResetSource"},
                    dsp::ChildArguments(std::string("Sequencer")),
                    dsp::ChildArguments(std::string(), std::string("ModFunction")),
                    dsp::ChildArguments(std::string(), std::string("RandomAndHold")),
                    dsp::ChildArguments(std::string(), std::string("DADSR")),
                    dsp::ChildArguments(std::string("VoiceModulator")))
    {
        ConfigureGenerators();
        this->ConfigureSteppedParameter(OwnId(kOffOn), 2, 0.0f, 1.0f);
        this->ConfigureSteppedParameter(OwnId(kPlayMode), 3, 0.0f, 1.0f);
        this->ConfigureSteppedParameter(OwnId(kEnvelopeFeedbackNextPoint), 6, 0.0f, 1.0f);
        this->ConfigureSteppedParameter(OwnId(kRandomRateType), 6, 0.0f, 1.0f);
        SetResetSourceChoices(std::initializer_list<uint32_t>{1, 2, 3, 4, 5, 6},
                              std::initializer_list<uint32_t>{0, 1, 2, 3, 4, 5, 6},
                              std::initializer_list<uint32_t>{0, 2, 3, 4, 5, 6},
                              std::initializer_list<uint32_t>{1, 2, 3, 4});
        SetAvailableTypes({0, 1, 2, 3});
    }

    Sequencer& GetSequencer() { return this->template GetChild<0>(); }
    FunctionCloner& GetFunctions() { return this->template GetChild<1>(); }
    RandomCloner& GetRandoms() { return this->template GetChild<2>(); }
    EnvelopeCloner& GetEnvelopes() { return this->template GetChild<3>(); }
    Modulator& GetVoiceModulator() { return this->template GetChild<4>(); }

    // Wires the slot to its manager and the matrix indices.
    void Attach(Registry* manager, const std::vector<uint32_t>* slotVoices, uint32_t slotIndex, uint32_t sourceIndex,
                uint32_t firstDestination, ModulatorSlotListener* listener)
    {
        mSlotVoices = slotVoices;
        mSlotIndex = slotIndex;
        mSourceIndex = sourceIndex;
        mFirstDestination = firstDestination;
        mListener = listener;
        GetSequencer().SetListener(listener);
        GetSequencer().SetSlotIndex(slotIndex);
        Modulator& modulator = GetVoiceModulator();
        modulator.SetListener(listener);
        modulator.SetSlotIndex(slotIndex);
        modulator.SetRandomSeed(slotIndex != 0 ? slotIndex : ClockMicroseconds());
        this->AttachPipe(manager, slotIndex);
    }

    void SetMatrix(Matrix* matrix) { mMatrix = matrix; }

    // Offers the types of the list that exist (0..4), in ascending order;
    // "Type" steps over them and goes back to the first.
    void SetAvailableTypes(std::initializer_list<uint32_t> types)
    {
        mAvailableTypeCount = 0;
        for (uint32_t type = 0; type < kTypeCount; ++type)
            if (std::find(types.begin(), types.end(), type) != types.end())
                mAvailableTypes[mAvailableTypeCount++] = type;
        this->ConfigureSteppedParameter(OwnId(kType), mAvailableTypeCount, 0.0f, 1.0f);
    }

    // The reset sources each generator offers, indexed by its "..._ResetSource",
    // which becomes a stepped selector over the list (back to the first entry).
    template <typename List>
    void SetResetSourceChoices(const List& function, const List& random, const List& sequencer,
                               const List& envelope)
    {
        SetChoices(kFunctionResetSource, mFunctionSources, function);
        SetChoices(kRandomResetSource, mRandomSources, random);
        SetChoices(kSequencerResetSource, mSequencerSources, sequencer);
        SetChoices(kEnvelopeResetSource, mEnvelopeSources, envelope);
    }

    void SetSampleRate(float, uint32_t) override {}

    void ResetState(bool) override
    {
        mHeldVoices = 0;
        mLastVoice.mValid = false;
        mFirstVoice.mValid = false;
    }

    bool UpdateParameters(ProcessContext&) override
    {
        if (!this->AnyOwnParameterChanged())
            return true;
        if (this->IsOwnParameterChanged(kType) && mAvailableTypeCount > 0)
            mType = mAvailableTypes[ListIndex(kType, mAvailableTypeCount)];

        const bool typeChanged = this->IsOwnParameterChanged(kType);
        if (mType == kFunctionType)
        {
            if (typeChanged || this->IsOwnParameterChanged(kFunctionResetSource) ||
                this->IsOwnParameterChanged(kPlayMode))
                ApplyFunctionSettings();
        }
        else if (typeChanged || this->IsOwnParameterChanged(kRandomResetSource) ||
                 this->IsOwnParameterChanged(kSequencerResetSource) || this->IsOwnParameterChanged(kEnvelopeResetSource))
            ApplyOtherSettings();

        if (this->IsOwnParameterChanged(kRandomRateType))
        {
            const float rateType = OwnMapped(kRandomRateType);
            RandomCloner& randoms = GetRandoms();
            if (rateType == 5.0f)
                randoms.SetParameterMapped(dsp::IGenerator::kMode, 0.0f);
            else
            {
                randoms.SetParameterMapped(dsp::IGenerator::kMode, 1.0f);
                randoms.SetParameterMapped(dsp::IGenerator::kRateSyncedType, rateType);
            }
        }
        return true;
    }

    bool Process(ProcessContext& context) override
    {
        if (!(OwnMapped(kOffOn) > 0.5f))
        {
            WriteSilence(context);
            return true;
        }
        bool result = false;
        switch (mType)
        {
        case kSequencerType:
        {
            ProcessContext child = Slice(context, kSequencerInputs, 2, V, 1);
            result = GetSequencer().RunBlock(child);
            this->Broadcast(GetSequencer().IsRestarted() ? 1.0f : 0.0f);
            break;
        }
        case kFunctionType:
        {
            ProcessContext child = Slice(context, kFunctionInputs, 2 * kSlices, 0, kSlices);
            KeepControlRate(GetFunctions(), dsp::IGenerator::kControlRate);
            result = ProcessClones(GetFunctions(), child);
            auto& master = GetFunctions().GetCopy(MasterCopy());
            using Function = ModFunction<72, 1>;
            this->SetParameter(OwnId(kFunctionFeedbackNextPoint),
                               master.GetParameterNormalized(Function::kFeedbackNextPoint));
            this->SetParameter(OwnId(kFunctionFeedbackPosition),
                               master.GetParameterNormalized(Function::kFeedbackPositionInSegment));
            SendGates(GetFunctions(), Function::kGateOut);
            break;
        }
        case kRandomType:
        {
            ProcessContext child = Slice(context, kRandomInputs, 5 * kSlices, 0, kSlices);
            KeepControlRate(GetRandoms(), dsp::IGenerator::kControlRate);
            result = ProcessClones(GetRandoms(), child);
            SendGates(GetRandoms(), dsp::RandomAndHold::kGateOut);
            break;
        }
        case kEnvelopeType:
        {
            ProcessContext child = Slice(context, kEnvelopeInputs, 12 * kSlices, 0, kSlices);
            KeepControlRate(GetEnvelopes(), dsp::ADSR::kControlRate);
            result = ProcessClones(GetEnvelopes(), child);
            PublishEnvelopeFeedback();
            SendEnvelopeEvents();
            break;
        }
        case kVoiceModulatorType:
        {
            ProcessContext child = Slice(context, kModulatorInputs, 1, 0, V);
            result = GetVoiceModulator().RunBlock(child);
            break;
        }
        default:
            break;
        }
        return result;
    }

    // --- Event pipe ---

    void OnEvent(float value) override { SetGate(0, value, false); }
    void OnVoiceEvent(uint32_t voice, float value) override
    {
        if (voice < V)
            SetGate(voice, value, true);
    }
    bool IsPoly() const override { return mPoly != 0; }
    void OnSourcePolyChanged(uint32_t sourceSlot, bool poly) override
    {
        if (sourceSlot >= S)
            return;
        const bool changed = (mSourcePoly[sourceSlot] != 0) != poly;
        mSourcePoly[sourceSlot] = poly ? 1 : 0;
        if (!changed || mType < kFunctionType || mType > kEnvelopeType)
            return;
        ApplyResetSource(mResetSource[mType]);
        SetClonerPoly(mType);
    }

    // Decides poly or mono from the reset source and tells the matrix and the
    // slots that follow this one.
    void ApplyResetSource(uint32_t source)
    {
        bool poly = false;
        if (mType == kVoiceModulatorType)
            poly = true;
        else if (source == 1)
            poly = mType != kSequencerType;
        else if ((source == 5 || source == 6) && mSlotIndex < S)
        {
            const uint32_t other = OtherSlot(source - 5);
            this->Subscribe(other);
            poly = mSourcePoly[other] != 0 && mType != kSequencerType;
        }
        if (mType == kFunctionType && mPlayMode == 2)
        {
            poly = false;
            this->Unsubscribe();
        }
        mPoly = poly ? 1 : 0;
        if (mMatrix != nullptr)
        {
            mMatrix->SetSourceMono(mSourceIndex, !poly);
            for (uint32_t d = mFirstDestination; d < mFirstDestination + kDestinationCount - 1; ++d)
                mMatrix->SetDestinationIndependent(d, !poly);
        }
        if (this->mRegistry != nullptr)
            this->mRegistry->NotifyPolyChanged(mSlotIndex, poly);
    }

    // --- Notes ---

    // A voice starts: the generator retriggers as its reset source says.
    void NoteOn(uint32_t voice, uint8_t note, uint8_t velocity, bool legato, bool assign)
    {
        if (voice >= V)
            return;
        mLastVoice = {voice, true};
        mMasterVoice = voice;
        if (!legato)
        {
            mFirstVoice = {voice, true};
            mHeldVoices = 0;
        }
        mHeldVoices |= uint32_t{1} << voice;
        const uint32_t source = mResetSource[mType];
        const bool single = source == 2 || (source == 3 && !legato);
        switch (mType)
        {
        case kSequencerType:
            if (single)
                Pulse(GetSequencer(), Sequencer::kStepClockGateIn);
            break;
        case kFunctionType:
            if (source == 1)
                Pulse(GetFunctions().GetCopy(voice), dsp::IGenerator::kGateIn);
            else if (single)
                Pulse(GetFunctions().GetCopy(0), dsp::IGenerator::kGateIn);
            break;
        case kRandomType:
            if (source == 1)
                Pulse(GetRandoms().GetCopy(voice), dsp::IGenerator::kGateIn);
            else if (single)
                Pulse(GetRandoms().GetCopy(0), dsp::IGenerator::kGateIn);
            break;
        case kEnvelopeType:
            if (source == 1 || single)
            {
                dsp::DADSR& envelope = GetEnvelopes().GetCopy(source == 1 ? voice : 0);
                Pulse(envelope, dsp::DADSR::kDADSRGate);
                SetMappedIfDifferent(envelope, dsp::DADSR::kKeyboardNote, note);
                SetMappedIfDifferent(envelope, dsp::DADSR::kVelocityValue, velocity);
            }
            break;
        case kVoiceModulatorType:
        {
            Modulator& modulator = GetVoiceModulator();
            if (assign)
                modulator.AssignVoice(voice, note);
            else
            {
                if (modulator.IsParameterChanged(Modulator::kAssignMode))
                    modulator.ResetAssignment();
                if (modulator.GetCachedAssignMode() == Modulator::kRoundRobin)
                    modulator.RecordNoteOfVoice(voice, note);
            }
            break;
        }
        default:
            break;
        }
    }

    // A voice is released: only the envelope reacts.
    void NoteOff(uint32_t voice)
    {
        if (voice >= V)
            return;
        mHeldVoices &= ~(uint32_t{1} << voice);
        bool wasLatest = false;
        if (mLastVoice.mValid && mLastVoice.mVoice == voice)
        {
            mLastVoice.mValid = false;
            wasLatest = true;
        }
        if (mFirstVoice.mValid && mFirstVoice.mVoice == voice)
            mFirstVoice.mValid = false;
        if (mType != kEnvelopeType)
            return;
        const uint32_t source = mResetSource[kEnvelopeType];
        if (source == 1)
            GetEnvelopes().GetCopy(voice).SetParameter(dsp::DADSR::kDADSRGate, 0.0f);
        else if ((source == 2 && wasLatest) || (source == 3 && mHeldVoices == 0))
            GetEnvelopes().GetCopy(0).SetParameter(dsp::DADSR::kDADSRGate, 0.0f);
    }

    uint32_t GetType() const { return mType; }
    uint32_t GetResetSource(uint32_t type) const { return type < kTypeCount ? mResetSource[type] : 0; }
    uint32_t GetPlayMode() const { return mPlayMode; }
    uint32_t GetSourceIndex() const { return mSourceIndex; }
    uint32_t GetFirstDestination() const { return mFirstDestination; }
    uint32_t GetHeldVoices() const { return mHeldVoices; }
    uint32_t GetAvailableTypeCount() const { return mAvailableTypeCount; }
    uint32_t GetAvailableType(uint32_t index) const { return mAvailableTypes[index]; }

private:
    struct VoiceMark
    {
        uint32_t mVoice = 0;
        bool mValid = false;
    };

    // Reset source ids a generator offers; at most one per source id 0..7.
    struct SourceList
    {
        std::array<uint32_t, 8> mSources{};
        uint32_t mCount = 0;
    };

    template <typename List>
    void SetChoices(uint32_t own, SourceList& list, const List& sources)
    {
        list.mCount = 0;
        for (const uint32_t source : sources)
            if (list.mCount < list.mSources.size())
                list.mSources[list.mCount++] = source;
        this->ConfigureSteppedParameter(OwnId(own), list.mCount, 0.0f, 1.0f);
    }

    static uint32_t ClockMicroseconds()
    {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    }

    void ConfigureGenerators()
    {
        using dsp::IGenerator;
        FunctionCloner& functions = GetFunctions();
        functions.SetParameter(IGenerator::kControlRate, 1.0f);
        functions.SetParameter(ModFunction<72, 1>::kEnvMode, 0.0f);
        for (uint32_t v = 0; v < V; ++v)
            functions.GetCopy(v).SetTable(dsp::ModulatorSlotSyncLengths);

        RandomCloner& randoms = GetRandoms();
        randoms.SetParameter(IGenerator::kControlRate, 1.0f);
        randoms.ConfigureParameter(IGenerator::kRateUnSynced, MappingTools::kExponentialMapping, 0.05f, 200.0f, 7.0f,
                                   0.5f);
        randoms.ConfigureSteppedParameter(IGenerator::kRateSyncedType, 5, 0.0f, 1.0f);
        for (uint32_t v = 0; v < V; ++v)
        {
            randoms.GetCopy(v).SetSyncTypeSelector(1);
            randoms.GetCopy(v).SetTable(dsp::ModulatorSlotSyncLengths);
        }

        using dsp::DADSR;
        EnvelopeCloner& envelopes = GetEnvelopes();
        envelopes.ConfigureParameter(DADSR::kDelayTime, MappingTools::kExponentialMapping, 0.0f, 4.0f, 4.0f, 0.5f);
        envelopes.ConfigureParameter(DADSR::kAttack, MappingTools::kPolynomialMapping, 0.0f, 20.0f, 4.0f, 0.5f);
        envelopes.ConfigureParameter(DADSR::kDecay, MappingTools::kPolynomialMapping, 0.001f, 20.0f, 4.0f, 0.5f);
        envelopes.ConfigureParameter(DADSR::kRelease, MappingTools::kPolynomialMapping, 0.001f, 20.0f, 4.0f, 0.5f);
        envelopes.SetParameter(DADSR::kKeyboardOn, 1.0f);
        envelopes.SetParameter(DADSR::kVelocityOn, 1.0f);
        envelopes.SetParameterMapped(DADSR::kAttackCurve, 0.0f);
        envelopes.SetParameterMapped(DADSR::kDecayCurve, -0.2f);
        envelopes.SetParameterMapped(DADSR::kReleaseCurve, -0.2f);
        envelopes.ConfigureParameter(DADSR::kVelocityScaleAmount, MappingTools::kLinearMapping, 0.0f, 1.0f, 1.0f,
                                     0.5f);
        envelopes.ConfigureParameter(DADSR::kVelocityTimeAmount, MappingTools::kLinearMapping, -0.25f, 0.25f, 1.0f,
                                     0.5f);
        envelopes.ConfigureParameter(DADSR::kKeyboardTimeAmount, MappingTools::kLinearMapping, -0.35f, 0.35f, 1.0f,
                                     0.5f);
    }

    float OwnMapped(uint32_t own) { return this->GetParameterMapped(OwnId(own)); }

    // The own stepped value as an index into a list of count entries.
    uint32_t ListIndex(uint32_t own, uint32_t count)
    {
        const float value = OwnMapped(own);
        const uint32_t index = value > 0.0f ? static_cast<uint32_t>(value) : 0u;
        return std::min(index, count - 1);
    }

    uint32_t ListEntry(uint32_t own, const SourceList& list)
    {
        return list.mCount > 0 ? list.mSources[ListIndex(own, list.mCount)] : 0u;
    }

    // The first (0) or second (1) of the two other slots, ascending.
    uint32_t OtherSlot(uint32_t which) const
    {
        uint32_t found = 0;
        for (uint32_t slot = 0; slot < S; ++slot)
        {
            if (slot == mSlotIndex)
                continue;
            if (found++ == which)
                return slot;
        }
        return mSlotIndex;
    }

    void ApplyFunctionSettings()
    {
        mResetSource[kFunctionType] = ListEntry(kFunctionResetSource, mFunctionSources);
        mPlayMode = static_cast<uint32_t>(std::max(OwnMapped(kPlayMode), 0.0f));
        this->Unsubscribe();
        ApplyResetSource(mResetSource[kFunctionType]);
        FunctionCloner& functions = GetFunctions();
        for (uint32_t v = 0; v < V; ++v)
        {
            functions.GetCopy(v).ResetState(false);
            functions.GetCopy(v).SetFirstBlock(true);
        }
        functions.ResetState(false);
        functions.SetFirstBlock(true);
        functions.SetPolyphonic(mPoly != 0);
        functions.SetParameterMapped(dsp::IGenerator::kMode, static_cast<float>(mPlayMode));
    }

    void ApplyOtherSettings()
    {
        mResetSource[kRandomType] = ListEntry(kRandomResetSource, mRandomSources);
        mResetSource[kSequencerType] = ListEntry(kSequencerResetSource, mSequencerSources);
        mResetSource[kEnvelopeType] = ListEntry(kEnvelopeResetSource, mEnvelopeSources);
        this->Unsubscribe();
        switch (mType)
        {
        case kSequencerType:
        {
            const uint32_t source = mResetSource[kSequencerType];
            ApplyResetSource(source);
            // Source 0 follows the host's song position; the others run free.
            SeqPhaseHelper& clock = GetSequencer().GetStepClock();
            const bool follow = source == 0;
            SetMappedIfDifferent(clock, dsp::IGenerator::kMode, follow ? 2.0f : 1.0f);
            SetMappedIfDifferent(clock, dsp::IGenerator::kSppHardFollow, follow ? 1.0f : 0.0f);
            break;
        }
        case kRandomType:
        case kEnvelopeType:
            ApplyResetSource(mResetSource[mType]);
            SetClonerPoly(mType);
            break;
        case kVoiceModulatorType:
            ApplyResetSource(mResetSource[kVoiceModulatorType]);
            break;
        default:
            break;
        }
    }

    void SetClonerPoly(uint32_t type)
    {
        const bool poly = mPoly != 0;
        if (type == kFunctionType)
            GetFunctions().SetPolyphonic(poly);
        else if (type == kRandomType)
            GetRandoms().SetPolyphonic(poly);
        else if (type == kEnvelopeType)
            GetEnvelopes().SetPolyphonic(poly);
    }

    template <typename M>
    static void SetMappedIfDifferent(M& module, uint32_t id, float value)
    {
        if (module.GetParameterMapped(id) != value)
            module.SetParameterMapped(id, value);
    }

    // A retrigger: the gate written 0 then 1 before the next block.
    template <typename M>
    static void Pulse(M& module, uint32_t gate)
    {
        module.SetParameter(gate, 0.0f);
        module.SetParameter(gate, 1.0f);
    }

    void SetGate(uint32_t voice, float value, bool perVoice)
    {
        switch (mType)
        {
        case kSequencerType:
            GetSequencer().SetParameter(Sequencer::kStepClockGateIn, value);
            break;
        case kFunctionType:
            GetFunctions().GetCopy(perVoice ? voice : 0).SetParameter(dsp::IGenerator::kGateIn, value);
            break;
        case kRandomType:
            GetRandoms().GetCopy(perVoice ? voice : 0).SetParameter(dsp::IGenerator::kGateIn, value);
            break;
        case kEnvelopeType:
            GetEnvelopes().GetCopy(perVoice ? voice : 0).SetParameter(dsp::DADSR::kDADSRGate, value);
            break;
        case kVoiceModulatorType:
            GetVoiceModulator().SetParameter(0, value);
            break;
        default:
            break;
        }
    }

    const std::vector<uint32_t>& SlotVoices() const
    {
        static const std::vector<uint32_t> kNone;
        return mSlotVoices != nullptr ? *mSlotVoices : kNone;
    }

    uint32_t MasterCopy() const { return mPoly && mMasterVoice < V ? mMasterVoice : 0; }

    // A copy of the context over inputs [first, first + count) and outputs
    // [firstOutput, firstOutput + outputCount).
    static ProcessContext Slice(const ProcessContext& context, uint32_t first, uint32_t count, uint32_t firstOutput,
                                uint32_t outputCount)
    {
        return dsp::MakeChildContext(context, context.mInputs != nullptr ? context.mInputs + first : nullptr, count,
                                     context.mOutputs != nullptr ? context.mOutputs + firstOutput : nullptr,
                                     outputCount);
    }

    // The matrix buffers a copy writes hold one value per block, so a copy set
    // to per-sample output is put back to control rate before it runs.
    template <typename Cloner>
    static void KeepControlRate(Cloner& cloner, uint32_t controlRate)
    {
        for (uint32_t voice = 0; voice < V; ++voice)
            if (!(cloner.GetCopy(voice).GetParameterNormalized(controlRate) > 0.5f))
            {
                cloner.SetParameter(controlRate, 1.0f);
                return;
            }
    }

    // Each listed voice's copy on its own input group and output, or copy 0
    // alone on the last group and the global output.
    template <typename Cloner>
    bool ProcessClones(Cloner& cloner, ProcessContext& context)
    {
        const uint32_t perCopy = cloner.GetCopy(0).GetInputCount();
        if (!cloner.IsPolyphonic())
        {
            ProcessContext copy = Slice(context, perCopy * V, perCopy, V, 1);
            return cloner.GetCopy(0).RunBlock(copy);
        }
        if (context.mNumInputs != cloner.GetInputCount() || context.mNumOutputs != kSlices)
            return false;
        bool result = true;
        for (const uint32_t voice : SlotVoices())
        {
            if (voice >= V)
                continue;
            ProcessContext copy = Slice(context, perCopy * voice, perCopy, voice, 1);
            result = cloner.GetCopy(voice).RunBlock(copy) && result;
        }
        return result;
    }

    template <typename Cloner>
    void SendGates(Cloner& cloner, uint32_t gateOut)
    {
        if (mPoly)
        {
            for (const uint32_t voice : SlotVoices())
                if (voice < V)
                    this->BroadcastVoice(voice, cloner.GetCopy(voice).GetParameterNormalized(gateOut));
            return;
        }
        this->Broadcast(cloner.GetCopy(0).GetParameterNormalized(gateOut));
    }

    static float EnvelopeEvent(dsp::DADSR& envelope)
    {
        return envelope.GetDelayState() == dsp::DADSR::kEnvelopeRunning &&
                       envelope.GetParameterMapped(dsp::ADSR::kOutState) != static_cast<float>(dsp::ADSR::kReleaseStage)
                   ? 1.0f
                   : 0.0f;
    }

    void PublishEnvelopeFeedback()
    {
        dsp::DADSR& master = GetEnvelopes().GetCopy(MasterCopy());
        const int32_t stage = master.GetDelayState();
        if (stage < dsp::DADSR::kEnvelopeRunning)
        {
            this->SetParameterMapped(OwnId(kEnvelopeFeedbackNextPoint), static_cast<float>(stage));
            this->SetParameter(OwnId(kEnvelopeFeedbackPosition), master.GetDelayPosition());
            return;
        }
        this->SetParameterMapped(OwnId(kEnvelopeFeedbackNextPoint),
                                 master.GetParameterMapped(dsp::ADSR::kOutState) + 1.0f);
        this->SetParameter(OwnId(kEnvelopeFeedbackPosition), master.GetParameterNormalized(dsp::ADSR::kOutStatePhase));
    }

    void SendEnvelopeEvents()
    {
        EnvelopeCloner& envelopes = GetEnvelopes();
        if (mPoly)
        {
            for (const uint32_t voice : SlotVoices())
                if (voice < V)
                    this->BroadcastVoice(voice, EnvelopeEvent(envelopes.GetCopy(voice)));
            return;
        }
        this->Broadcast(EnvelopeEvent(envelopes.GetCopy(0)));
    }

    // The listed voices' outputs and the global one get 0; nothing else moves.
    void WriteSilence(ProcessContext& context)
    {
        if (context.mOutputs == nullptr)
            return;
        for (const uint32_t voice : SlotVoices())
            if (voice < context.mNumOutputs && context.mOutputs[voice] != nullptr)
                context.mOutputs[voice][0] = 0.0f;
        if (V < context.mNumOutputs && context.mOutputs[V] != nullptr)
            context.mOutputs[V][0] = 0.0f;
    }

    SourceList mFunctionSources;
    SourceList mRandomSources;
    SourceList mSequencerSources;
    SourceList mEnvelopeSources;
    uint32_t mType = kSequencerType;
    uint8_t mPoly = 0;
    uint32_t mMasterVoice = 0;
    uint32_t mSlotIndex = 0;
    uint32_t mSourceIndex = 0;
    uint32_t mFirstDestination = 0;
    Matrix* mMatrix = nullptr;
    ModulatorSlotListener* mListener = nullptr;
    const std::vector<uint32_t>* mSlotVoices = nullptr;
    std::array<uint32_t, kTypeCount> mResetSource{0, 0, 1, 1, 1};
    uint32_t mPlayMode = 1;
    uint32_t mHeldVoices = 0;
    VoiceMark mLastVoice;
    VoiceMark mFirstVoice;
    std::array<uint32_t, kTypeCount> mAvailableTypes{};
    uint32_t mAvailableTypeCount = 0;
    std::array<uint8_t, S> mSourcePoly{};
};

} // namespace Orvanta::engine
