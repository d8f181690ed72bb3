#pragma once
// A scripted-note harness: a voice manager owner that plays timed MIDI
// (notes, sustain, pitch bend, pressure, MPE per-channel messages) block by
// block through the voice manager, the aftertouch and MPE manager, the glide
// and the voice killers, with a stand-in amplitude envelope per voice that
// ends a fixed number of blocks after its release. It records the voice hooks
// it receives and each voice's killer output. With a modulation matrix it
// writes each note's keyboard, velocity and release-velocity sources through
// the remap curves, as the product does.

#include "engine/CpuUsageLimiter.h"
#include "engine/Glider.h"
#include "engine/IAftertouchAndMPEManager.h"
#include "engine/IVoiceManager.h"
#include "engine/MidiRemapCurves.h"
#include "engine/ModuleCloner.h"
#include "engine/VoiceKiller.h"
#include "modulation/ModulationsManager.h"
#include "support/SignalBuffers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ProcessorTest
{

struct ScriptEvent
{
    uint32_t mOffset;
    uint8_t mStatus;
    uint8_t mData1;
    uint8_t mData2;
};

inline ScriptEvent NoteOnAt(uint32_t offset, uint8_t note, uint8_t velocity = 100, uint8_t channel = 0)
{
    return {offset, static_cast<uint8_t>(0x90 | channel), note, velocity};
}
inline ScriptEvent NoteOffAt(uint32_t offset, uint8_t note, uint8_t velocity = 0, uint8_t channel = 0)
{
    return {offset, static_cast<uint8_t>(0x80 | channel), note, velocity};
}
inline ScriptEvent SustainAt(uint32_t offset, bool down, uint8_t channel = 0)
{
    return {offset, static_cast<uint8_t>(0xB0 | channel), 64, static_cast<uint8_t>(down ? 127 : 0)};
}
// value -1..1 of the bend range.
inline ScriptEvent PitchBendAt(uint32_t offset, float value, uint8_t channel = 0)
{
    const int raw = std::clamp(static_cast<int>(8192.0f + value * 8192.0f), 0, 16383);
    return {offset, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(raw & 0x7F),
            static_cast<uint8_t>(raw >> 7)};
}
inline ScriptEvent ChannelPressureAt(uint32_t offset, uint8_t value, uint8_t channel = 0)
{
    return {offset, static_cast<uint8_t>(0xD0 | channel), value, 0};
}
inline ScriptEvent PolyPressureAt(uint32_t offset, uint8_t note, uint8_t value, uint8_t channel = 0)
{
    return {offset, static_cast<uint8_t>(0xA0 | channel), note, value};
}
// MPE brightness (controller 74).
inline ScriptEvent SlideAt(uint32_t offset, uint8_t value, uint8_t channel)
{
    return {offset, static_cast<uint8_t>(0xB0 | channel), 74, value};
}

// Elapsed times per column set by the test.
class FixedClock : public Orvanta::engine::CpuUsageLimiter::Clock
{
public:
    void Start(uint32_t column) override { mStarted[column] = true; }
    int64_t Elapsed(uint32_t column) override { return mStarted[column] ? mElapsed[column] : 0; }

    std::array<int64_t, 3> mElapsed{};
    std::array<bool, 3> mStarted{};
};

using HarnessVoiceManager =
    Orvanta::engine::IVoiceManager<16, Orvanta::engine::VoiceInfoT<Orvanta::engine::NoteInfo>, 1>;
using KillerCloner = Orvanta::engine::ModuleCloner<Orvanta::engine::VoiceKiller, 17, 0, 0>;
using HarnessGlider = Orvanta::engine::Glider<16, Orvanta::dsp::SmootherSRL>;

class VoiceHarness : public HarnessVoiceManager, public Orvanta::engine::IAftertouchAndMPEManager
{
public:
    using NoteInfo = Orvanta::engine::NoteInfo;
    using VoiceKiller = Orvanta::engine::VoiceKiller;
    using CpuUsageLimiter = Orvanta::engine::CpuUsageLimiter;
    using ModulationsManager = Orvanta::Processor::ModulationsManager;

    static constexpr uint32_t kReleaseBlocks = 4;
    static constexpr uint32_t kSlices = 17;

    explicit VoiceHarness(uint32_t blockSize = 32, float sampleRate = 48000.0f)
        : mBlockSize(blockSize)
        , mKillers("", "VoiceKiller")
        , mGlider("Glider")
        , mVoiceAudio(2 * kSlices, blockSize)
        , mGlideInput(1, blockSize)
    {
        mKillers.Prepare(sampleRate, blockSize);
        mGlider.Prepare(sampleRate, blockSize);
        mRemap.Prepare(sampleRate, blockSize);
        mGlider.SetParameterMapped(HarnessGlider::kOn, 1.0f);
        SetRampTiming(sampleRate, blockSize);
        GetCpuLimiter().SetClock(&mClock);
        GetCpuLimiter().SetBlockTiming(sampleRate, blockSize);
        mRenderList.reserve(kSlices);
    }

    // --- Script ---

    void Schedule(std::vector<ScriptEvent> events)
    {
        // In time order, events of one offset in the order given.
        for (const ScriptEvent& event : events)
            mScript.insert(std::upper_bound(mScript.begin() + static_cast<std::ptrdiff_t>(mNextEvent), mScript.end(),
                                            event,
                                            [](const ScriptEvent& a, const ScriptEvent& b) { return a.mOffset < b.mOffset; }),
                           event);
    }

    void RunBlocks(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            RunBlock();
    }

    // Runs blocks until the block holding offset has run.
    void RunThrough(uint32_t offset)
    {
        while (mBlockIndex * mBlockSize <= offset)
            RunBlock();
    }

    void RunBlock()
    {
        const uint32_t start = mBlockIndex * mBlockSize;
        const uint32_t end = start + mBlockSize;
        mEvents.Clear();
        for (; mNextEvent < mScript.size() && mScript[mNextEvent].mOffset < end; ++mNextEvent)
        {
            const ScriptEvent& event = mScript[mNextEvent];
            mEvents.Append({Orvanta::Processor::EngineEvent::kShortMidi, event.mOffset - std::min(event.mOffset, start),
                            event.mStatus, event.mData1, event.mData2, {}});
        }

        CpuUsageLimiter& limiter = GetCpuLimiter();
        limiter.BeginBlock();
        BeginBlock();
        HandlePolyPressure(mEvents);
        for (uint32_t i = 0; i < mEvents.mCount; ++i)
            Dispatch(mEvents.mEvents[i]);
        UpdateVoices();
        UpdateChannels(mActiveVoices.data(), static_cast<uint32_t>(mActiveVoices.size()));

        float* glideInputs[1] = {mGlideInput[0]};
        auto glideContext = MakeContext(nullptr, nullptr, mBlockSize);
        glideContext.mInputs = glideInputs;
        glideContext.mNumInputs = 1;
        mGlider.RunBlock(glideContext);

        if (mMatrix != nullptr)
        {
            auto matrixContext = MakeContext(nullptr, nullptr, mBlockSize);
            mMatrix->RunBlock(matrixContext);
        }
        limiter.StartMeasure(CpuUsageLimiter::kVoicesProcess);
        Render();
        limiter.Measure(CpuUsageLimiter::kVoicesProcess);
        limiter.Measure(CpuUsageLimiter::kFullProcess);
        StealVoices(limiter.GetVoicesToShed());
        ++mBlockIndex;
    }

    // --- Voice hooks ---

    void OnStartVoice(uint32_t voice, NoteInfo note, bool legato) override
    {
        GetCpuLimiter().BeginVoiceStart();
        CpuUsageLimiter::MeasureScope measure(GetCpuLimiter(), CpuUsageLimiter::kStartVoice);
        if (mRecord)
            Journal("start " + std::to_string(voice) + " " + std::to_string(note.note) + (legato ? " legato" : ""));
        mGlider.GlideNoteOn(voice, note.note, GetTuningClient(), note.channel);
        const uint32_t channel = note.channel;
        ChannelValues values;
        values.mChannelBend = mChannelBend[channel];
        values.mChannelPressure = mChannelPressure[channel];
        values.mChannelSlide = mChannelSlide[channel];
        values.mGlobalBend = mGlobalBend;
        values.mGlobalSlide = 0.0f;
        StartChannelVoice(channel, voice, legato, values);
        if (mMatrix != nullptr)
        {
            mMatrix->AddActiveVoice(voice);
            mMatrix->SetReferenceVoice(static_cast<int32_t>(voice));
            WriteSource(voice, ModulationsManager::kVelocity, mRemap.VelocitySource(note.velocity));
            WriteSource(voice, ModulationsManager::kKeyboardTracking, mRemap.KeyboardSource(note.note));
            WriteSource(voice, ModulationsManager::kReleaseVelocity, 0.0f);
        }
        if (!legato)
        {
            mKillers.GetCopy(voice).ResetState(false);
            mGate[voice] = true;
            mLevel[voice] = 1.0f;
            mReleaseLeft[voice] = 0;
        }
    }

    bool IsVoiceFinished(uint32_t voice) override
    {
        VoiceKiller& killer = mKillers.GetCopy(voice);
        if (killer.GetParameterMapped(VoiceKiller::kState) == 2.0f && GetVoice(voice).stolen)
            return true;
        return !mGate[voice] && mLevel[voice] == 0.0f;
    }

    void OnReleaseVoice(uint32_t voice) override
    {
        if (mRecord)
            Journal("release " + std::to_string(voice));
        mGate[voice] = false;
        mReleaseLeft[voice] = kReleaseBlocks;
        if (mMatrix != nullptr)
            WriteSource(voice, ModulationsManager::kReleaseVelocity,
                        mRemap.ReleaseVelocitySource(GetVoice(voice).note.velocity));
    }

    Orvanta::tuning::MtsEspClient* GetTuningClient() override { return mTuningClient; }

    void OnFadeOutVoice(uint32_t voice) override
    {
        if (mRecord)
            Journal("fade " + std::to_string(voice));
        mKillers.GetCopy(voice).SetParameterMapped(VoiceKiller::kState, 1.0f);
    }

    void OnVoiceEnded(uint32_t voice) override
    {
        if (mRecord)
            Journal("end " + std::to_string(voice));
        if (IsMpe())
            RemoveVoice(voice);
    }

    uint32_t GetStoppingVoiceCount() override
    {
        uint32_t count = 0;
        for (uint32_t v = 0; v < HarnessVoiceManager::kVoiceCount; ++v)
            if (mKillers.GetCopy(v).GetParameterMapped(VoiceKiller::kState) == 1.0f)
                ++count;
        return count;
    }

    // --- Aftertouch and MPE hooks ---

    void OnPressurePending(bool pending) override { mPressurePendingSeen = pending; }
    void FindNoteVoices(uint8_t note, uint8_t channel, Orvanta::engine::VoiceIndexList& out) override
    {
        for (const uint32_t voice : mActiveVoices)
            if (GetVoice(voice).note.note == note && GetVoice(voice).note.channel == channel)
                out.Append(static_cast<uint8_t>(voice));
    }
    void SetVoicePressure(uint32_t voice, float value) override { mVoicePressure[voice] = value; }
    void SetChannelPressure(float value) override { mChannelPressureOut = value; }
    void SetVoiceSlide(uint32_t voice, float value) override { mVoiceSlide[voice] = value; }

    // --- Observation ---

    std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> journal;
        journal.swap(mJournal);
        return journal;
    }
    std::vector<uint32_t> ActiveVoices() const { return mActiveVoices; }
    // The voice's killer output (channel 0) since tracing began, one value per sample.
    const std::vector<float>& Trace(uint32_t voice) const { return mTrace[voice]; }
    uint32_t GetBlockIndex() const { return mBlockIndex; }
    uint32_t GetBlockSize() const { return mBlockSize; }

    KillerCloner& Killers() { return mKillers; }
    HarnessGlider& Glide() { return mGlider; }
    Orvanta::engine::MidiRemapCurves<6, 1>& Remap() { return mRemap; }
    FixedClock& Clock() { return mClock; }

    bool mRecord = true;
    Orvanta::tuning::MtsEspClient* mTuningClient = nullptr;
    Orvanta::Processor::ModulationsManager* mMatrix = nullptr;
    float mBendRange = 2.0f;
    float mMpeBendRange = 48.0f;
    float mGlobalBend = 0.0f;
    std::array<float, 16> mChannelBend{};
    std::array<float, 16> mChannelPressure{};
    std::array<float, 16> mChannelSlide{};
    std::array<float, 16> mVoicePressure{};
    std::array<float, 16> mVoiceSlide{};
    float mChannelPressureOut = 0.0f;
    bool mPressurePendingSeen = false;

private:
    void WriteSource(uint32_t voice, uint32_t source, float value)
    {
        mMatrix->GetVoiceSourceBuffer(voice, source).mData[0] = value;
        mMatrix->MarkSourceDirty(source);
    }

    // Only while recording: building the entry allocates.
    void Journal(std::string entry) { mJournal.push_back(std::move(entry)); }

    void Dispatch(const Orvanta::Processor::EngineEvent& event)
    {
        const uint8_t kind = event.mStatus & 0xF0;
        const uint8_t channel = event.mStatus & 0x0F;
        switch (kind)
        {
        case 0x80:
        case 0x90:
            HandleNoteEvent(event.mStatus, event.mData1, event.mData2);
            break;
        case 0xB0:
            if (event.mData1 == 64)
                SetSustain(event.mData2 >= 64);
            else if (event.mData1 == 74 && IsMpe())
            {
                mChannelSlide[channel] = event.mData2 / 127.0f;
                SetChannelSlideTarget(channel, mChannelSlide[channel]);
            }
            break;
        case 0xE0:
        {
            const float value = std::clamp((((event.mData2 << 7) | event.mData1) - 8192) / 8192.0f, -1.0f, 1.0f);
            if (IsMpe() && channel != 0)
            {
                mChannelBend[channel] = value * mMpeBendRange;
                SetChannelBendTarget(channel, mChannelBend[channel]);
            }
            else
            {
                mGlobalBend = value * mBendRange;
                SetGlobalBendTarget(mGlobalBend);
            }
            break;
        }
        case 0xD0:
            if (IsMpe())
            {
                mChannelPressure[channel] = event.mData1 / 127.0f;
                SetChannelPressureMpe(channel, mChannelPressure[channel]);
            }
            else
                SetChannelPressureTarget(event.mData1 / 127.0f);
            break;
        default:
            break;
        }
    }

    void Render()
    {
        mRenderList.assign(mActiveVoices.begin(), mActiveVoices.end());
        mRenderList.push_back(16);
        std::array<float*, 2 * kSlices> pointers{};
        for (uint32_t slice = 0; slice < kSlices; ++slice)
        {
            pointers[2 * slice] = mVoiceAudio[2 * slice];
            pointers[2 * slice + 1] = mVoiceAudio[2 * slice + 1];
        }
        for (const uint32_t voice : mRenderList)
        {
            std::fill_n(mVoiceAudio[2 * voice], mBlockSize, 1.0f);
            std::fill_n(mVoiceAudio[2 * voice + 1], mBlockSize, 1.0f);
        }
        auto context = MakeContext(nullptr, nullptr, mBlockSize);
        context.mInputs = pointers.data();
        context.mNumInputs = 2 * kSlices;
        context.mOutputs = pointers.data();
        context.mNumOutputs = 2 * kSlices;
        mKillers.ProcessVoices(context, mRenderList);
        for (const uint32_t voice : mRenderList)
        {
            if (voice >= HarnessVoiceManager::kVoiceCount)
                continue;
            if (mRecord)
                mTrace[voice].insert(mTrace[voice].end(), mVoiceAudio[2 * voice], mVoiceAudio[2 * voice] + mBlockSize);
            if (!mGate[voice] && mReleaseLeft[voice] > 0 && --mReleaseLeft[voice] == 0)
                mLevel[voice] = 0.0f;
        }
    }

    uint32_t mBlockSize;
    KillerCloner mKillers;
    HarnessGlider mGlider;
    Orvanta::engine::MidiRemapCurves<6, 1> mRemap;
    SignalBuffers mVoiceAudio;
    SignalBuffers mGlideInput;
    FixedClock mClock;
    std::vector<ScriptEvent> mScript;
    size_t mNextEvent = 0;
    uint32_t mBlockIndex = 0;
    Orvanta::Processor::EngineEventList mEvents;
    std::vector<uint32_t> mRenderList;
    std::array<bool, 16> mGate{};
    std::array<float, 16> mLevel{};
    std::array<uint32_t, 16> mReleaseLeft{};
    std::array<std::vector<float>, 16> mTrace;
    std::vector<std::string> mJournal;
};

} // namespace ProcessorTest
